// The real whole-file face: reading a regular file at once and refusing
// what is not one (a FIFO without blocking), and replacing a file
// atomically with its permissions kept, where a failure (a full disk, a
// read-only folder) leaves the old file and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/scratch.h"

namespace qvx {
namespace {

namespace fs = std::filesystem;

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `step` in a child process and gives back the text it returns. With
// `unprivileged`, a child of root runs as the user nobody, for whom the
// permission bits count as they do for any user (root passes them by).
// Limits set in the child stay there.
std::string in_child(bool unprivileged, const std::function<std::string()>& step) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    std::string out = step();
    ssize_t ignored = ::write(pipe_fds[1], out.data(), out.size());
    (void)ignored;
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "child failed";
}

// What file_open_read and file_read give: the bytes, or "refused: WHY".
std::string read_whole(const std::string& path) {
  const char* why = nullptr;
  int64_t size = -1;
  int h = file_open_read(path.c_str(), &size, &why);
  if (h < 0) return std::string("refused: ") + why;
  std::string text(static_cast<size_t>(size), '\0');
  bool ok = file_read(h, text.data(), size, &why);
  file_close(h);
  return ok ? text : std::string("failed: ") + why;
}

std::string replace(const std::string& path, const std::string& text) {
  const char* why = nullptr;
  return file_replace(path.c_str(), text.data(), static_cast<int64_t>(text.size()), &why) ? "replaced"
                                                                                          : std::string(why);
}

class WholeFile : public ::testing::Test {
 protected:
  void SetUp() override { fs::permissions(dir, fs::perms(0755)); }
  const scratch::Dir scratch{"whole-file-test"};
  const std::string dir = scratch.path;
  const std::string list = dir + "/list.csv";
};

TEST_F(WholeFile, ReadsARegularFileWhole) {
  std::string text("Location,Name\r\n1,\0x\n", 18);
  write(list, text);
  EXPECT_EQ(read_whole(list), text);
  write(list, "");
  EXPECT_EQ(read_whole(list), "");
}

TEST_F(WholeFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // With no writer, a blocking open of the FIFO would wait here for ever.
  EXPECT_EQ(read_whole(fifo), "refused: a FIFO (named pipe), not a file");
  EXPECT_EQ(read_whole(dir), "refused: a directory, not a file");
  EXPECT_EQ(read_whole("/dev/null"), "refused: a device, not a file");
  EXPECT_EQ(read_whole(dir + "/missing.csv"), "refused: No such file or directory");
}

TEST_F(WholeFile, AnUnreadableFileGivesTheSystemsReason) {
  write(list, "x");
  fs::permissions(list, fs::perms::none);
  EXPECT_EQ(in_child(true, [&] { return read_whole(list); }), "refused: Permission denied");
}

TEST_F(WholeFile, AFileThatChangesSizeWhileReadIsNoticed) {
  write(list, "12345");
  for (const char* change : {"1234567", "123"}) {
    const char* why = nullptr;
    int64_t size = 0;
    int h = file_open_read(list.c_str(), &size, &why);
    ASSERT_GE(h, 0) << why;
    ASSERT_EQ(size, 5);
    // Rewritten in place, as an editor that does not rename would.
    std::ofstream(list, std::ios::binary | std::ios::in | std::ios::trunc) << change;
    char buf[8];
    EXPECT_FALSE(file_read(h, buf, size, &why)) << change;
    EXPECT_STREQ(why, "the file changed while it was read");
    file_close(h);
    write(list, "12345");
  }
}

TEST_F(WholeFile, ReplacesAtomicallyAndKeepsThePermissions) {
  write(list, "old");
  fs::permissions(list, fs::perms(0640));
  // A reader that opened the old file still reads the old bytes: the new
  // file took the name, nothing was written into the old one.
  std::ifstream reader(list);
  ASSERT_EQ(replace(list, "new text"), "replaced");
  EXPECT_EQ(scratch::read_file(list), "new text");
  EXPECT_EQ(fs::status(list).permissions(), fs::perms(0640));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "old");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"list.csv"}) << "no temporary file left";
}

TEST_F(WholeFile, AFileReachedThroughALinkIsReplacedAndTheLinkStays) {
  std::string real = dir + "/real.csv", link = dir + "/link.csv";
  write(real, "old");
  fs::create_symlink("real.csv", link);
  ASSERT_EQ(replace(link, "new"), "replaced");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(scratch::read_file(real), "new");
}

TEST_F(WholeFile, AMissingFileIsMadeWithTheUmasksPermissions) {
  mode_t old_mask = umask(027);
  EXPECT_EQ(replace(list, "made"), "replaced");
  umask(old_mask);
  EXPECT_EQ(scratch::read_file(list), "made");
  EXPECT_EQ(fs::status(list).permissions(), fs::perms(0640));
}

TEST_F(WholeFile, AFailedReplaceLeavesTheOldFileAndNoTemporaryFile) {
  write(list, "old");
  // A read-only folder: no temporary file can be made in it.
  fs::permissions(dir, fs::perms(0555));
  EXPECT_EQ(in_child(true, [&] { return replace(list, "new"); }), "Permission denied");
  fs::permissions(dir, fs::perms(0755));
  EXPECT_EQ(scratch::read_file(list), "old");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"list.csv"});

  // A disk that fills up half-way through the write: a file size limit
  // makes the write fail the same way, at 16 bytes.
  std::string answer = in_child(false, [&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    return replace(list, std::string(1000, 'x'));
  });
  EXPECT_EQ(answer, "File too large");
  EXPECT_EQ(scratch::read_file(list), "old");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"list.csv"});

  EXPECT_EQ(replace(dir, "x"), "a directory, not a file");
}

}  // namespace
}  // namespace qvx
