// The serial device named as the program's own terminal: refused with a
// notice, so no frame is written onto the screen and the keyboard's bytes
// are never taken as replies; Ctrl-X still ends the search.
#include <gtest/gtest.h>

#include "support/quorvix.h"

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

}  // namespace
}  // namespace e2e
