// UART set-up: the register writes that give 9600 baud 8N1 with no
// interrupts and the modem lines off.
#include <gtest/gtest.h>

#include <string>

#include "link/link.h"
#include "platform/platform.h"
#include "tests/unit/support.h"

namespace qvx {
namespace {

// Checks the exact register traffic of initialize_port. Each rate case resets the fakes, sets base
// and rate, runs the set-up and compares the recorded writes, rendered here as space-separated
// port=value pairs in hex, so order counts as well as content.
std::string writes() {
  std::string s;
  char buf[16];
  for (const fake::RegWrite& w : fake::register_writes()) {
    std::snprintf(buf, sizeof buf, "%s%d=%02X", s.empty() ? "" : " ", w.port, w.value);
    s += buf;
  }
  return s;
}

TEST(LinkUart, RegisterWritesPerRate) {
  struct Case {
    int rate;
    const char* writes;
  };
  // Rates 0 to 4 put a divisor between 3=83 and 3=03, low byte on port 0, high byte on port 1:
  // rate 4 gives 0x0180, or 384. Rates 5 and -1 leave the divisor alone.
  const Case cases[] = {
      {0, "3=83 0=0C 1=00 3=03 1=00 4=00"}, {1, "3=83 0=18 1=00 3=03 1=00 4=00"},
      {2, "3=83 0=30 1=00 3=03 1=00 4=00"}, {3, "3=83 0=60 1=00 3=03 1=00 4=00"},
      {4, "3=83 0=80 1=01 3=03 1=00 4=00"}, {5, "3=83 3=03 1=00 4=00"},
      {-1, "3=83 3=03 1=00 4=00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    test::reset_all();
    base = COM2;
    rate = c.rate;
    initialize_port();
    EXPECT_EQ(writes(), c.writes);
    EXPECT_EQ(fake::register_reads(UART_LSR), 1);
    EXPECT_EQ(fake::register_reads(UART_DATA), 0);
  }
}

TEST(LinkUart, DiscardsOneWaitingByte) {
  test::reset_all();
  fake::reply({0x41, 0x42});
  initialize_port();
  EXPECT_EQ(fake::register_reads(UART_DATA), 1);
  EXPECT_EQ(fake::rx_pending(), 1);
  EXPECT_TRUE(fake::transmitted().empty());
}

}  // namespace
}  // namespace qvx
