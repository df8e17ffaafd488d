// The web server's checks on their own: which Host names the server
// answers to, which Origin is the page's own, the session cookie among
// others, the login form's field, and the password file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "platform/real/web.h"

namespace qvx::real {
namespace {

TEST(WebAccess, HostMustNameTheServerAndItsPort) {
  struct Case {
    const char* host;
    bool loopback;  // the server listens on a loopback address
    int port;
    bool tls;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:8073", true, 8073, false, true},
      {"localhost:8073", true, 8073, false, true},
      {"LocalHost:8073", true, 8073, false, true},
      {"[::1]:8073", true, 8073, false, true},
      {"127.1.2.3:8073", true, 8073, false, true},
      {"127.0.0.1:8074", true, 8073, false, false},
      {"127.0.0.1", true, 8073, false, false},
      {"127.0.0.1", true, 80, false, true},
      {"localhost", true, 443, true, true},
      {"localhost", true, 443, false, false},
      {"127.0.0.1:08073", true, 8073, false, false},
      // A name of another site that leads to 127.0.0.1 (DNS rebinding).
      {"evil.example:8073", true, 8073, false, false},
      {"localhost.evil.example:8073", true, 8073, false, false},
      {"127.0.0.1.evil.example:8073", true, 8073, false, false},
      {"128.0.0.1:8073", true, 8073, false, false},
      {"127.0.0.256:8073", true, 8073, false, false},
      {"[::2]:8073", true, 8073, false, false},
      {"", true, 8073, false, false},
      // Beyond loopback the password keeps others out; any plain name of
      // this machine will do, on the right port.
      {"radio.example:8073", false, 8073, false, true},
      {"192.168.1.20:8073", false, 8073, false, true},
      {"[fe80::1]:8073", false, 8073, false, true},
      {"radio.example:80", false, 8073, false, false},
      {"radio example:8073", false, 8073, false, false},
      {"radio.example/x:8073", false, 8073, false, false},
      {"[fe80::1:8073", false, 8073, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host_allowed(c.host, c.loopback, c.port, c.tls), c.allowed)
        << c.host << (c.loopback ? " on loopback" : " beyond") << " port " << c.port << (c.tls ? " tls" : "");
}

TEST(WebAccess, OriginMustBeThePagesOwn) {
  struct Case {
    const char* origin;
    const char* host;
    bool tls;
    bool same;
  } cases[] = {
      {"http://127.0.0.1:8073", "127.0.0.1:8073", false, true},
      {"http://LOCALHOST:8073", "localhost:8073", false, true},
      {"https://radio.example:8443", "radio.example:8443", true, true},
      {"http://radio.example:8443", "radio.example:8443", true, false},
      {"https://127.0.0.1:8073", "127.0.0.1:8073", false, false},
      {"http://127.0.0.1:8074", "127.0.0.1:8073", false, false},
      {"http://localhost:8073", "127.0.0.1:8073", false, false},
      {"http://127.0.0.1:8073/", "127.0.0.1:8073", false, false},
      {"http://127.0.0.1:80733", "127.0.0.1:8073", false, false},
      {"null", "127.0.0.1:8073", false, false},
      {"", "127.0.0.1:8073", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(origin_matches(c.origin, c.host, c.tls), c.same) << c.origin << " " << c.host;
}

// The name has to start a cookie and be followed directly by "=", so neither a longer name on
// either side nor the same text inside another cookie's value counts. Spaces around a pair are not
// part of the value.
TEST(WebAccess, TheSessionCookieIsFoundByItsWholeName) {
  struct Case {
    const char* header;
    const char* value;  // null: not found
  } cases[] = {
      {"qvx_session=abc", "abc"},
      {"theme=dark; qvx_session=abc; other=1", "abc"},
      {"theme=dark;qvx_session=abc", "abc"},
      {"qvx_session=abc ; other=1", "abc"},
      {"x_qvx_session=abc", nullptr},
      {"qvx_session_old=abc", nullptr},
      {"qvx_sessio=abc", nullptr},
      {"theme=qvx_session=abc", nullptr},
      {"qvx_session", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    // Starts as an empty string, so if a cookie is wrongly not found the comparison below still
    // reads terminated text.
    char out[40] = "";
    bool found = cookie_value(c.header, "qvx_session", out, sizeof out);
    EXPECT_EQ(found, c.value != nullptr) << c.header;
    if (c.value) {
      EXPECT_STREQ(out, c.value) << c.header;
    }
  }
  // The value abcdef needs seven bytes with its terminator. With four the call must fail, since a
  // value cut to abc would pass for a different cookie.
  char small[4];
  EXPECT_FALSE(cookie_value("qvx_session=abcdef", "qvx_session", small, sizeof small)) << "does not fit";
}

// The body is split at "&" before it is decoded, so %26 ends up as a "&" inside the password and
// does not end the field. A broken escape such as %2 or %zz refuses the whole field.
TEST(WebAccess, TheLoginFormsPasswordIsDecoded) {
  struct Case {
    std::string body;
    std::string password;  // "" with `found` false: refused
    bool found;
  } cases[] = {
      {"password=secret123", "secret123", true},
      {"password=two+words%21", "two words!", true},
      {"user=x&password=p%26ss%3D1", "p&ss=1", true},
      {"password=caf%C3%A9", "caf\xc3\xa9", true},
      {"password=", "", true},
      {"xpassword=secret123", "", false},
      {"pass=secret123", "", false},
      {"password=bad%2", "", false},
      {"password=bad%zz", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    char out[64];
    int n = form_value(c.body.data(), static_cast<int>(c.body.size()), "password", out, sizeof out);
    // The result is a length, and a negative one means refused. An empty password gives 0 and so
    // counts as found.
    EXPECT_EQ(n >= 0, c.found) << c.body;
    if (n >= 0) {
      EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.password) << c.body;
    }
  }
  // 65 characters are one more than the buffer holds, and the answer is -1, not the first 64.
  std::string long_body = "password=" + std::string(65, 'x');
  char out[64];
  EXPECT_EQ(form_value(long_body.data(), static_cast<int>(long_body.size()), "password", out, sizeof out),
            -1);
}

// The process id in the path keeps test programs running side by side off each other's file, and
// TearDown removes it even when an ASSERT ended the test early.
class PasswordFile : public ::testing::Test {
 protected:
  std::string path = ::testing::TempDir() + "web-password-" + std::to_string(getpid());
  void TearDown() override { std::remove(path.c_str()); }
  void write(const std::string& text, mode_t mode) {
    // The stream is a temporary, closed and flushed at the end of this statement, before the mode
    // is set. chmod then sets the exact bits, which the umask would otherwise trim.
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
  }
};

// Group may read (0640), but any read or write bit for others refuses the file. The minimum counts
// characters, not bytes: "caf" and five two-byte letters make 8 characters in 13 bytes and pass,
// while four such letters are 8 bytes but only 4 characters and fail.
TEST_F(PasswordFile, OnlyTheOneLineOfAFileOthersCannotRead) {
  struct Case {
    std::string text;
    mode_t mode;
    const char* why;  // part of the reason; null: taken
    std::string password;
  } cases[] = {
      {"correct horse\n", 0600, nullptr, "correct horse"},
      {"correct horse", 0400, nullptr, "correct horse"},
      {"correct horse\r\n", 0640, nullptr, "correct horse"},
      {"caf\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n", 0600, nullptr,
       "caf\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
      {"correct horse\n", 0644, "others may read or change it (mode 0644)", ""},
      {"correct horse\n", 0602, "others may read or change it (mode 0602)", ""},
      {"short\n", 0600, "fewer than 8 characters", ""},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n", 0600, "fewer than 8 characters", ""},
      {"", 0600, "fewer than 8 characters", ""},
      {"correct horse\nsecond line\n", 0600, "one line", ""},
      {std::string(WEB_PASSWORD_BYTES + 1, 'x'), 0600, "one line of at most 256 bytes", ""},
  };
  for (const Case& c : cases) {
    write(c.text, c.mode);
    WebPassword p{};
    char why[200] = "";
    bool taken = web_read_password(path.c_str(), p, why, sizeof why);
    EXPECT_EQ(taken, c.why == nullptr) << c.text << ": " << why;
    if (c.why) {
      EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
      // A refused file must not leave a password that could then be matched.
      EXPECT_FALSE(p.set);
      continue;
    }
    EXPECT_TRUE(p.set);
    EXPECT_TRUE(password_matches(p, c.password.data(), static_cast<int>(c.password.size()))) << c.text;
    // One byte more and one byte fewer must both fail, so a match covers the full length and not
    // just a common beginning.
    std::string other = c.password + "x";
    EXPECT_FALSE(password_matches(p, other.data(), static_cast<int>(other.size())));
    EXPECT_FALSE(password_matches(p, c.password.data(), static_cast<int>(c.password.size()) - 1));
  }
  WebPassword p{};
  char why[200] = "";
  EXPECT_FALSE(web_read_password("/nonexistent/password", p, why, sizeof why));
  EXPECT_STREQ(why, "No such file or directory");
  // A directory is refused as well; the wording of the reason is left open here.
  EXPECT_FALSE(web_read_password("/tmp", p, why, sizeof why));
}

// The same password read twice gets a salt of its own each time: what is
// kept says nothing of whether two servers have one password.
TEST_F(PasswordFile, EachReadingIsSaltedAnew) {
  write("correct horse\n", 0600);
  WebPassword a{}, b{};
  char why[200];
  // ASSERT, because after a failed reading the comparisons below would say nothing about salting.
  ASSERT_TRUE(web_read_password(path.c_str(), a, why, sizeof why));
  ASSERT_TRUE(web_read_password(path.c_str(), b, why, sizeof why));
  // Salt and digest are raw bytes that may contain zeros, so they are compared over their full
  // size and not as C strings. The digests differ for one password only because the salt goes into
  // them.
  EXPECT_NE(std::string(a.salt, a.salt + sizeof a.salt), std::string(b.salt, b.salt + sizeof b.salt));
  EXPECT_NE(std::string(a.digest, a.digest + sizeof a.digest),
            std::string(b.digest, b.digest + sizeof b.digest));
}

TEST(WebSessions, KnownUntilTheyAreTheOldestOfTooMany) {
  // Sessions are shared by the whole process, so one left by another test would push the first one
  // out sooner than counted here.
  sessions_forget();
  char first[WEB_SESSION_TEXT + 1], id[WEB_SESSION_TEXT + 1];
  session_open(first);
  EXPECT_EQ(std::strlen(first), static_cast<size_t>(WEB_SESSION_TEXT));
  EXPECT_TRUE(session_known(first));
  std::string changed = first;
  // Picks a letter that is sure to differ from the one already there.
  changed[5] = changed[5] == 'a' ? 'b' : 'a';
  EXPECT_FALSE(session_known(changed.c_str()));
  EXPECT_FALSE(session_known(std::string(first).substr(0, 31).c_str()));
  EXPECT_FALSE(session_known(""));
  // Counts from 1 because the first session already holds a place: these fill the table to exactly
  // WEB_SESSIONS, and the first is still known.
  for (int i = 1; i < WEB_SESSIONS; ++i) {
    session_open(id);
    EXPECT_STRNE(id, first);
  }
  EXPECT_TRUE(session_known(first));
  // One more than the table holds. The first was looked up just before and still goes, so age
  // counts from opening and not from last use.
  session_open(id);
  EXPECT_FALSE(session_known(first)) << "the oldest made room";
  EXPECT_TRUE(session_known(id));
  sessions_forget();
  EXPECT_FALSE(session_known(id));
}

}  // namespace
}  // namespace qvx::real
