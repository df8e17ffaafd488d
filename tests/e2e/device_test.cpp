// Terminals named as the serial device: the program's own, and another
// session's (a login that got a pseudo-terminal number a receiver's link
// had before). Each is refused with a notice, so no frame is written onto
// a screen and no typing is taken as replies; the line is left as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/process.h"
#include "tests/support/quorvix.h"
#include "tests/support/session_terminal.h"

namespace e2e {
namespace {

TEST(Device, TheProgramsOwnTerminalIsRefusedWithANotice) {
  for (const char* path : {"/dev/tty", "/dev/stdin"}) {
    SCOPED_TRACE(path);
    auto t = start_program({{"QUORVIX_COM1", path}});
    ASSERT_TRUE(to_search(*t)) << t->dump();
    std::string notice = std::string("COM1 ") + path + ": this program's own terminal";
    EXPECT_TRUE(t->wait_for([&] { return t->row(11).find(notice) != std::string::npos; })) << t->dump();
    t->send("\x18");
    EXPECT_TRUE(t->wait_exit().has_value()) << "Ctrl-X reached the program";
    EXPECT_EQ(t->output().find(kIdentityQuery), std::string::npos) << "a frame went to the screen";
  }
}

// Before: twelve identity queries went to the login's screen and its line
// was left raw at 9600 baud, its typing eaten.
TEST(Device, AnotherSessionsTerminalIsRefusedUntouched) {
  session_terminal::SessionTerminal login;
  termios before = login.settings();
  Process p({QVX_PROGRAM, "--headless", "--rigctld=127.0.0.1:0", login.path()});
  const std::string notice = "quorvix: COM1 " + login.path() + ": the terminal of a login or a shell\n";
  EXPECT_TRUE(p.wait_err([&](const std::string& e) { return e.find(notice) != std::string::npos; }))
      << p.err();
  p.signal(SIGTERM);
  auto e = p.wait_exit();
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->exited && e->code == 0) << describe(*e);
  EXPECT_EQ(hex(login.written()), "") << "written to the login's terminal";
  EXPECT_TRUE(session_terminal::same_settings(login.settings(), before))
      << "the login's line settings changed";
}

}  // namespace
}  // namespace e2e
