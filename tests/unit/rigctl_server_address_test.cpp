// The server's place on the command line: "[ADDRESS:]PORT".
#include <gtest/gtest.h>

#include <string>

#include "rigctl/server_address.h"

namespace qvx::rigctl {
namespace {

// Feeds texts to parse_server_address and checks the host and port it fills in, or that it refuses
// and gives a reason. A bare port takes the host 127.0.0.1. An IPv6 host needs brackets, since its
// own colons can't be told from the one before the port.
struct Case {
  const char* text;
  const char* host;  // nullptr: refused
  int port;
};

TEST(ServerAddress, FormsAndRefusals) {
  const Case cases[] = {
      {"4532", "127.0.0.1", 4532},
      {"0", "127.0.0.1", 0},
      {"65535", "127.0.0.1", 65535},
      {"0.0.0.0:4533", "0.0.0.0", 4533},
      {"localhost:4532", "localhost", 4532},
      {"[::1]:4532", "::1", 4532},
      {"[::]:1", "::", 1},
      {"[fe80::1%eth0]:4532", "fe80::1%eth0", 4532},
      {"", nullptr, 0},
      {"65536", nullptr, 0},
      {"99999999999999999999", nullptr, 0},
      {"-1", nullptr, 0},
      {"45x", nullptr, 0},
      {"127.0.0.1:", nullptr, 0},
      {":4532", nullptr, 0},
      {"::1:4532", nullptr, 0},
      {"[::1]", nullptr, 0},
      {"[::1]4532", nullptr, 0},
      {"[]:4532", nullptr, 0},
      {"[::1:4532", nullptr, 0},
      {"host:+80", nullptr, 0},
  };
  for (const Case& c : cases) {
    ServerAddress at{};
    const char* why = nullptr;
    bool ok = parse_server_address(c.text, at, &why);
    if (!c.host) {
      EXPECT_FALSE(ok) << c.text;
      // A refusal must come with a non-empty reason.
      EXPECT_TRUE(why && *why) << c.text;
      continue;
    }
    ASSERT_TRUE(ok) << c.text << ": " << (why ? why : "");
    EXPECT_EQ(std::string(at.host), c.host) << c.text;
    EXPECT_EQ(at.port, c.port) << c.text;
  }
}

// Tests both sides of the limit: ADDRESS_MAX characters are kept whole, and one more is refused,
// as a shortened name could mean another host.
TEST(ServerAddress, TooLongAHostIsRefusedNotCut) {
  std::string text(ADDRESS_MAX + 1, 'a');
  text += ":4532";
  ServerAddress at{};
  const char* why = nullptr;
  EXPECT_FALSE(parse_server_address(text.c_str(), at, &why));
  std::string fits(ADDRESS_MAX, 'a');
  EXPECT_TRUE(parse_server_address((fits + ":1").c_str(), at, &why));
  EXPECT_EQ(std::string(at.host), fits);
}

}  // namespace
}  // namespace qvx::rigctl
