#include "platform/real/permission.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace qvx::real {
namespace {

constexpr mode_t GROUP_RW = S_IRGRP | S_IWGRP;
constexpr mode_t OTHER_RW = S_IROTH | S_IWOTH;

bool process_in_group(gid_t gid) {
  if (getegid() == gid) return true;
  gid_t groups[256];
  int n = getgroups(256, groups);
  for (int i = 0; i < n; ++i)
    if (groups[i] == gid) return true;
  return false;
}

// The user's primary group or a membership in the group database: what a
// new login would give the process. Only asked after an open failed, so the
// lookups' cost does not matter.
bool user_listed(const group& g) {
  char buf[4096];
  passwd pw, *found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) != 0 || !found) return false;
  if (pw.pw_gid == g.gr_gid) return true;
  for (char** m = g.gr_mem; m && *m; ++m)
    if (std::strcmp(*m, pw.pw_name) == 0) return true;
  return false;
}

}  // namespace

PermissionFacts permission_facts(const char* path) {
  PermissionFacts f;
  struct stat st;
  if (stat(path, &st) != 0) return f;
  f.known = true;
  bool group_may = (st.st_mode & GROUP_RW) == GROUP_RW && st.st_gid != 0;
  f.root_only = st.st_uid == 0 && !group_may && (st.st_mode & OTHER_RW) != OTHER_RW;
  if (!group_may) return f;
  char buf[8192];
  group g, *found = nullptr;
  if (getgrgid_r(st.st_gid, &g, buf, sizeof buf, &found) != 0 || !found) return f;
  std::snprintf(f.group, sizeof f.group, "%s", g.gr_name);
  f.listed = user_listed(g);
  f.process_has = process_in_group(st.st_gid);
  return f;
}

const char* permission_reason(const PermissionFacts& f, char* out, size_t size) {
  // Serial devices belong to this group on Debian and its relatives.
  if (!f.known)
    std::snprintf(out, size, "permission denied - add your user to the dialout group");
  else if (f.root_only)
    std::snprintf(out, size, "permission denied - only root may open it");
  else if (!f.group[0] || f.process_has)
    std::snprintf(out, size, "permission denied");
  else if (f.listed)
    std::snprintf(out, size, "permission denied - log in again to use your %s group", f.group);
  else
    std::snprintf(out, size, "permission denied - add your user to the %s group", f.group);
  return out;
}

const char* permission_reason(const char* path) {
  static char text[128];
  return permission_reason(permission_facts(path), text, sizeof text);
}

}  // namespace qvx::real
