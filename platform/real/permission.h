// Why a serial device refused to open with a permission error, in words
// that say what to do: join the device's group, log in again after joining
// it, or that only root may open it.
#pragma once

#include <cstddef>

namespace qvx::real {

struct PermissionFacts {
  bool known = false;        // the device could be looked at
  bool root_only = false;    // owned by root, no access for a group or others
  char group[64] = {};       // the group that may open it; empty: none
  bool listed = false;       // the user is a member of that group in the group database
  bool process_has = false;  // this process holds that group now
};

// What the device at `path` and the user's groups say.
PermissionFacts permission_facts(const char* path);

// "permission denied - ..." for the notice line, into `out`.
const char* permission_reason(const PermissionFacts& facts, char* out, size_t size);

// Both in one: the reason for `path`, in a buffer of this file's own.
const char* permission_reason(const char* path);

}  // namespace qvx::real
