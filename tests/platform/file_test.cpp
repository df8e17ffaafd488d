// The real file face: appending, the empty-file flag, a full device, paths
// that are not files, and a file moved away under an open handle.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "tests/support/scratch.h"

namespace qvx {
namespace {

// Exercises the append-file calls on real files in a scratch directory: opening yields a handle,
// or -1 with the system's reason in `why`, and the handle then serves for appending, for asking
// whether the path still names the same file, and for closing. The tests check both the calls'
// results and, by reading back, what reached the disk.
class RealFile : public ::testing::Test {
 protected:
  const scratch::Dir scratch{"file-test"};
  // Initialised from `scratch`, so it must stay declared after it: members are built in
  // declaration order.
  const std::string dir = scratch.path;
};

TEST_F(RealFile, AppendsAndTellsWhetherTheFileWasEmpty) {
  std::string path = dir + "/log";
  const char* why = nullptr;
  bool empty = false;
  int h = file_open_append(path.c_str(), &empty, &why);
  ASSERT_GE(h, 0) << why;
  EXPECT_TRUE(empty);
  ASSERT_TRUE(file_append(h, "one\n", 4, &why)) << why;
  EXPECT_FALSE(file_moved(h, path.c_str()));
  file_close(h);
  // `empty` is true from the first opening, so the check below also proves that opening writes the
  // flag when the file has content.
  h = file_open_append(path.c_str(), &empty, &why);
  ASSERT_GE(h, 0) << why;
  EXPECT_FALSE(empty);
  ASSERT_TRUE(file_append(h, "two\n", 4, &why)) << why;
  file_close(h);
  EXPECT_EQ(scratch::read_file(path), "one\ntwo\n");
}

TEST_F(RealFile, AMovedOrRemovedFileIsNoticed) {
  std::string path = dir + "/log";
  const char* why = nullptr;
  bool empty = false;
  int h = file_open_append(path.c_str(), &empty, &why);
  ASSERT_GE(h, 0) << why;
  ASSERT_EQ(std::rename(path.c_str(), (path + ".1").c_str()), 0);
  EXPECT_TRUE(file_moved(h, path.c_str()));
  // The temporary stream closes at the end of this statement, so a new file stands at the path
  // while the handle still refers to the renamed one. A test for mere existence of the path would
  // miss this.
  std::ofstream(path) << "new\n";
  EXPECT_TRUE(file_moved(h, path.c_str())) << "another file by that name";
  std::filesystem::remove(path);
  EXPECT_TRUE(file_moved(h, path.c_str()));
  file_close(h);
}

TEST_F(RealFile, AFullDeviceFailsWithTheSystemsReason) {
  const char* why = nullptr;
  bool empty = false;
  // On Linux this device opens normally and fails each write with ENOSPC, so the error has to
  // surface from the append.
  int h = file_open_append("/dev/full", &empty, &why);
  ASSERT_GE(h, 0) << why;
  EXPECT_FALSE(file_append(h, "x\n", 2, &why));
  EXPECT_STREQ(why, "No space left on device");
  file_close(h);
}

TEST_F(RealFile, WhatCannotBeAppendedToIsRefusedAtOpening) {
  const char* why = nullptr;
  bool empty = false;
  EXPECT_EQ(file_open_append((dir + "/missing/log").c_str(), &empty, &why), -1);
  EXPECT_STREQ(why, "No such file or directory");
  EXPECT_EQ(file_open_append(dir.c_str(), &empty, &why), -1);
  EXPECT_STREQ(why, "Is a directory");
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(file_open_append(fifo.c_str(), &empty, &why), -1) << "no reader: refused, not waited on";
}

}  // namespace
}  // namespace qvx
