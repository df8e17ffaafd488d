// The real file face: appending, the head that only an empty file gets
// (also with several programs appending at once, and after the file was
// emptied in place), a full device and a file over the size limit, paths
// that are not files, a file moved away under an open handle, and links:
// followed when the user running the program or root made them, refused
// when another user planted them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "tests/support/scratch.h"

namespace qvx {
namespace {

constexpr uid_t OTHER_USER = 1000;

class RealFile : public ::testing::Test {
 protected:
  // Opens, appends `data` after a head of `head_size` bytes and closes;
  // "" or the reason it failed.
  static std::string append(const std::string& path, const std::string& data, int head_size = 0) {
    const char* why = nullptr;
    int h = file_open_append(path.c_str(), &why);
    if (h < 0) return why;
    bool ok = file_append(h, data.data(), static_cast<int>(data.size()), head_size, &why);
    file_close(h);
    return ok ? "" : why;
  }

  const scratch::Dir scratch{"file-test"};
  // Initialised from `scratch`, so it must stay declared after it: members are built in
  // declaration order.
  const std::string dir = scratch.path;
};

TEST_F(RealFile, TheHeadGoesOnlyIntoAnEmptyFile) {
  std::string path = dir + "/log";
  EXPECT_EQ(append(path, "H\none\n", 2), "");
  EXPECT_EQ(append(path, "H\ntwo\n", 2), "");
  EXPECT_EQ(scratch::read_file(path), "H\none\ntwo\n");

  // Opened by two before either writes, as by two programs started at
  // once: the first write finds the file empty, the second does not.
  std::string shared = dir + "/shared";
  const char* why = nullptr;
  int a = file_open_append(shared.c_str(), &why);
  int b = file_open_append(shared.c_str(), &why);
  ASSERT_GE(a, 0) << why;
  ASSERT_GE(b, 0) << why;
  ASSERT_TRUE(file_append(b, "H\nb\n", 4, 2, &why)) << why;
  ASSERT_TRUE(file_append(a, "H\na\n", 4, 2, &why)) << why;
  EXPECT_EQ(scratch::read_file(shared), "H\nb\na\n");

  // Emptied in place under the handle, as logrotate's copytruncate does.
  ASSERT_EQ(truncate(shared.c_str(), 0), 0);
  EXPECT_FALSE(file_moved(a, shared.c_str()));
  ASSERT_TRUE(file_append(a, "H\nc\n", 4, 2, &why)) << why;
  EXPECT_EQ(scratch::read_file(shared), "H\nc\n");
  file_close(a);
  file_close(b);
}

// Programs started together, each appending its head and a line to a new
// file at the same moment: one head, at the top, and every line. Many
// times over, since the race is the point.
TEST_F(RealFile, OfProgramsAppendingAtOnceOnlyTheFirstWritesTheHead) {
  constexpr int PROGRAMS = 4;
  for (int trial = 0; trial < 25; ++trial) {
    std::string path = dir + "/race" + std::to_string(trial);
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t children[PROGRAMS];
    for (pid_t& child : children) {
      child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(start[1]);
        const char* why = nullptr;
        int h = file_open_append(path.c_str(), &why);
        char go;
        (void)!read(start[0], &go, 1);  // returns when the parent closes the pipe
        _exit(h >= 0 && file_append(h, "HEAD\nline\n", 10, 5, &why) ? 0 : 1);
      }
    }
    close(start[0]);
    close(start[1]);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string want = "HEAD\n";
    for (int i = 0; i < PROGRAMS; ++i) want += "line\n";
    ASSERT_EQ(scratch::read_file(path), want) << "trial " << trial;
  }
}

// A program that keeps the lock (one that can write the file) delays a
// write but does not stop it.
TEST_F(RealFile, ALockKeptByAnotherProgramDoesNotStopTheWrite) {
  std::string path = dir + "/log";
  std::ofstream(path) << "H\n";
  int held[2], release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t keeper = fork();
  ASSERT_GE(keeper, 0);
  if (keeper == 0) {
    close(held[0]);
    close(release[1]);
    int fd = open(path.c_str(), O_WRONLY);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    bool ok = fd >= 0 && fcntl(fd, F_OFD_SETLK, &whole) == 0;
    (void)!write(held[1], ok ? "y" : "n", 1);
    char done;
    (void)!read(release[0], &done, 1);
    _exit(0);
  }
  close(held[1]);
  close(release[0]);
  char ok = 0;
  ASSERT_EQ(read(held[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  EXPECT_EQ(append(path, "H\nline\n", 2), "");
  close(release[1]);
  close(held[0]);
  waitpid(keeper, nullptr, 0);
  EXPECT_EQ(scratch::read_file(path), "H\nline\n");
}

TEST_F(RealFile, AMovedOrRemovedFileIsNoticed) {
  std::string path = dir + "/log";
  const char* why = nullptr;
  int h = file_open_append(path.c_str(), &why);
  ASSERT_GE(h, 0) << why;
  ASSERT_EQ(std::rename(path.c_str(), (path + ".1").c_str()), 0);
  EXPECT_TRUE(file_moved(h, path.c_str()));
  std::ofstream(path) << "new\n";
  EXPECT_TRUE(file_moved(h, path.c_str())) << "another file by that name";
  std::filesystem::remove(path);
  EXPECT_TRUE(file_moved(h, path.c_str()));
  file_close(h);
}

TEST_F(RealFile, AFullDeviceFailsWithTheSystemsReason) {
  EXPECT_EQ(append("/dev/full", "x\n"), "No space left on device");
}

// The file-size limit (ulimit -f): SIGXFSZ ignored, as the program has it,
// a write past the limit fails with EFBIG, said as such, not as a full
// disk, and leaves the file as it was.
TEST_F(RealFile, AWritePastTheFileSizeLimitFailsAndSaysSo) {
  const std::string line(100, 'x');
  const struct {
    const char* name;
    size_t before;  // the file's size; the limit is 1000 bytes
  } cases[] = {{"already over the limit", 1500}, {"reaching past it", 950}};
  struct sigaction ignore {
  }, before_signal{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before_signal), 0);
  rlimit before_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before_limit), 0);
  for (const auto& c : cases) {
    std::string path = dir + "/log";
    std::ofstream(path, std::ios::trunc) << std::string(c.before, '#');
    rlimit limit{1000, before_limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string why = append(path, line + "\n");
    setrlimit(RLIMIT_FSIZE, &before_limit);
    EXPECT_EQ(why, "File too large (over the limit of ulimit -f)") << c.name;
    EXPECT_EQ(std::filesystem::file_size(path), c.before) << c.name;
  }
  sigaction(SIGXFSZ, &before_signal, nullptr);
}

TEST_F(RealFile, WhatCannotBeAppendedToIsRefusedAtOpening) {
  const char* why = nullptr;
  EXPECT_EQ(file_open_append((dir + "/missing/log").c_str(), &why), -1);
  EXPECT_STREQ(why, "No such file or directory");
  EXPECT_EQ(file_open_append(dir.c_str(), &why), -1);
  EXPECT_STREQ(why, "Is a directory");
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(file_open_append(fifo.c_str(), &why), -1) << "no reader: refused, not waited on";
}

// In a shared folder (sticky and writable by all, as /tmp): a link is
// followed when the user running the program or root owns it, and refused
// when another user does, whether it leads to a file, to a name where a
// file is still to be made, or on to another link. Relative link text is
// read from the link's folder.
class RealFileLinks : public RealFile {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a link owned by another user can only be made as root";
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
  }
  // A link at `name` to `text`, owned by `owner`.
  void link(const std::string& name, const std::string& text, uid_t owner) {
    ASSERT_EQ(symlink(text.c_str(), (dir + "/" + name).c_str()), 0);
    ASSERT_EQ(lchown((dir + "/" + name).c_str(), owner, owner), 0);
  }
};

TEST_F(RealFileLinks, FollowedWhenOursRefusedWhenAnotherUsersPlantedThem) {
  const std::string refused = "symbolic link owned by uid 1000, not followed";
  struct Case {
    const char* name;
    const char* text;  // where the link at log.csv leads, from the folder
    uid_t owner;
    const char* target;  // the file behind it, in the folder
    bool exists;         // the target is there before
    const char* why;     // "": followed
  };
  const Case cases[] = {
      {"ours, to a file", "data/a.csv", 0, "data/a.csv", true, ""},
      {"ours, to a name still free", "data/b.csv", 0, "data/b.csv", false, ""},
      {"ours, by its full path", "", 0, "data/c.csv", true, ""},
      {"another user's, to a file", "data/d.csv", OTHER_USER, "data/d.csv", true, refused.c_str()},
      {"another user's, to a name still free", "data/e.csv", OTHER_USER, "data/e.csv", false,
       refused.c_str()},
      {"ours, on to another user's", "hop", 0, "data/f.csv", true, refused.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = dir + "/log.csv", target = dir + "/" + c.target;
    std::filesystem::remove(name);
    std::filesystem::remove(dir + "/hop");
    if (c.exists) std::ofstream(target) << "before\n";
    std::string text = *c.text ? c.text : target;
    if (text == "hop") link("hop", c.target, OTHER_USER);
    link("log.csv", text, c.owner);
    EXPECT_EQ(append(name, "line\n"), c.why);
    std::string want = std::string(c.exists ? "before\n" : "") + (*c.why ? "" : "line\n");
    EXPECT_EQ(scratch::read_file(target), want);
    EXPECT_EQ(std::filesystem::exists(target), c.exists || !*c.why) << "made through a refused link";
  }
}

// Rotated away, the file is made again by its name; a link that another
// user planted there meanwhile is refused, as at the start.
TEST_F(RealFileLinks, ALinkPlantedAfterARotationIsRefused) {
  const std::string name = dir + "/log.csv", victim = dir + "/data/victim";
  std::ofstream(victim) << "precious\n";
  const char* why = nullptr;
  int h = file_open_append(name.c_str(), &why);
  ASSERT_GE(h, 0) << why;
  ASSERT_EQ(std::rename(name.c_str(), (name + ".1").c_str()), 0);
  link("log.csv", victim, OTHER_USER);
  EXPECT_TRUE(file_moved(h, name.c_str()));
  file_close(h);
  EXPECT_EQ(append(name, "line\n"), "symbolic link owned by uid 1000, not followed");
  EXPECT_EQ(scratch::read_file(victim), "precious\n");
  EXPECT_EQ(scratch::read_file(name + ".1"), "");
}

}  // namespace
}  // namespace qvx
