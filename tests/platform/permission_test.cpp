// The permission notice: what the device's owner, group and mode and the
// user's groups say to do.
#include "platform/real/permission.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace qvx::real {
namespace {

PermissionFacts facts(bool root_only, const char* group, bool listed, bool has) {
  PermissionFacts f;
  f.known = true;
  f.root_only = root_only;
  std::snprintf(f.group, sizeof f.group, "%s", group);
  f.listed = listed;
  f.process_has = has;
  return f;
}

TEST(PermissionNotice, SaysWhatToDo) {
  struct Case {
    PermissionFacts facts;
    const char* text;
  };
  const Case cases[] = {
      {facts(false, "dialout", false, false), "permission denied - add your user to the dialout group"},
      {facts(false, "uucp", true, false), "permission denied - log in again to use your uucp group"},
      {facts(true, "", false, false), "permission denied - only root may open it"},
      {facts(false, "dialout", true, true), "permission denied"},  // the group is no help
      {facts(false, "", false, false), "permission denied"},       // a user's own device
      {PermissionFacts{}, "permission denied - add your user to the dialout group"},
  };
  char out[128];
  for (const Case& c : cases) EXPECT_STREQ(permission_reason(c.facts, out, sizeof out), c.text);
}

// A scratch file in /tmp standing for the device node.
struct Node {
  Node() {
    char name[] = "/tmp/qvx-permission-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
  }
  ~Node() { unlink(path.c_str()); }
  std::string path;
};

TEST(PermissionNotice, ReadsOwnerGroupAndModeOfTheDevice) {
  Node node;
  ASSERT_EQ(chmod(node.path.c_str(), 0600), 0);
  if (getuid() == 0) {
    ASSERT_EQ(chown(node.path.c_str(), 0, 0), 0);
    EXPECT_TRUE(permission_facts(node.path.c_str()).root_only);
  }
  // A group the process does not hold, that may read and write it.
  group* other = nullptr;
  setgrent();
  while ((other = getgrent()) && (other->gr_gid == 0 || other->gr_gid == getegid())) {
  }
  endgrent();
  if (!other || getuid() != 0) GTEST_SKIP() << "needs root and a second group to hand the node to";
  std::string name = other->gr_name;
  gid_t gid = other->gr_gid;
  ASSERT_EQ(chown(node.path.c_str(), 0, gid), 0);
  ASSERT_EQ(chmod(node.path.c_str(), 0660), 0);
  PermissionFacts f = permission_facts(node.path.c_str());
  EXPECT_TRUE(f.known);
  EXPECT_FALSE(f.root_only);
  EXPECT_EQ(std::string(f.group), name);
  gid_t groups[256];
  int n = getgroups(256, groups);
  bool has = false;
  for (int i = 0; i < n; ++i) has = has || groups[i] == gid;
  EXPECT_EQ(f.process_has, has);
}

}  // namespace
}  // namespace qvx::real
