// The web panel's password and the sessions of those who gave it.
//
// The password is read from a file, never from the command line (where
// every user of the machine sees it in the process list), and only from a
// file that others cannot read: the program refuses one that could have
// leaked, as ssh does a private key. What the server keeps is a salted
// SHA-256 digest; a login's password is digested the same way and compared
// in constant time. A session is 128 random bits in a cookie, known until
// the program ends or WEB_SESSIONS newer ones have been opened.
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/real/web.h"

namespace qvx {
namespace real {
namespace {

struct Session {
  bool open;
  char id[WEB_SESSION_TEXT + 1];
};
Session sessions[WEB_SESSIONS];
int next_session = 0;

bool random_bytes(uint8_t* out, size_t n) {
  while (n > 0) {
    ssize_t got = getrandom(out, n, 0);
    if (got < 0 && errno != EINTR) return false;
    if (got > 0) out += got, n -= static_cast<size_t>(got);
  }
  return true;
}

bool digest(const uint8_t* salt, const char* text, int length, uint8_t* out) {
  uint8_t salted[sizeof(WebPassword::salt) + WEB_PASSWORD_BYTES];
  if (length < 0 || length > WEB_PASSWORD_BYTES) return false;
  std::memcpy(salted, salt, sizeof(WebPassword::salt));
  std::memcpy(salted + sizeof(WebPassword::salt), text, static_cast<size_t>(length));
  unsigned int size = 0;
  bool ok = EVP_Digest(salted, sizeof(WebPassword::salt) + static_cast<size_t>(length), out, &size,
                       EVP_sha256(), nullptr) == 1 &&
            size == sizeof(WebPassword::digest);
  OPENSSL_cleanse(salted, sizeof salted);
  return ok;
}

bool refuse(char* why, size_t size, const char* text) {
  std::snprintf(why, size, "%s", text);
  return false;
}

// UTF-8 characters: the bytes that do not continue one.
int characters(const char* text, int length) {
  int n = 0;
  for (int i = 0; i < length; ++i) n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return n;
}

// The file's one line, without its end, into `line`; -1 with the reason.
int read_line(int fd, char* line, char* why, size_t why_size) {
  char text[WEB_PASSWORD_BYTES + 3];  // the line, its end, and one byte to find more
  int length = 0;
  for (ssize_t n; length < static_cast<int>(sizeof text); length += static_cast<int>(n)) {
    n = read(fd, text + length, sizeof text - static_cast<size_t>(length));
    if (n < 0 && errno == EINTR) {
      n = 0;
    } else if (n < 0) {
      refuse(why, why_size, std::strerror(errno));
      return -1;
    } else if (n == 0) {
      break;
    }
  }
  int end = 0;
  while (end < length && text[end] != '\n') ++end;
  int after = end < length ? end + 1 : end;
  int line_length = end > 0 && text[end - 1] == '\r' ? end - 1 : end;
  bool more = after < length;
  std::memcpy(line, text, static_cast<size_t>(line_length > 0 ? line_length : 0));
  OPENSSL_cleanse(text, sizeof text);
  if (more || line_length > WEB_PASSWORD_BYTES) {
    std::snprintf(why, why_size, "the password is one line of at most %d bytes",
                  WEB_PASSWORD_BYTES);
    return -1;
  }
  if (characters(line, line_length) < WEB_PASSWORD_MIN) {
    std::snprintf(why, why_size, "the password has fewer than %d characters",
                  WEB_PASSWORD_MIN);
    return -1;
  }
  return line_length;
}

}  // namespace

bool password_matches(const WebPassword& password, const char* text, int length) {
  uint8_t attempt[sizeof(WebPassword::digest)];
  if (!password.set || !digest(password.salt, text, length, attempt)) return false;
  return CRYPTO_memcmp(attempt, password.digest, sizeof attempt) == 0;
}

void session_open(char* out) {
  uint8_t bits[WEB_SESSION_TEXT / 2] = {};
  random_bytes(bits, sizeof bits);
  Session& s = sessions[next_session];
  next_session = (next_session + 1) % WEB_SESSIONS;
  for (size_t i = 0; i < sizeof bits; ++i) std::snprintf(s.id + 2 * i, 3, "%02x", bits[i]);
  s.open = true;
  std::memcpy(out, s.id, sizeof s.id);
}

bool session_known(const char* id) {
  if (std::strlen(id) != WEB_SESSION_TEXT) return false;
  bool known = false;
  for (const Session& s : sessions) known |= s.open && CRYPTO_memcmp(s.id, id, WEB_SESSION_TEXT) == 0;
  return known;
}

void sessions_forget() {
  for (Session& s : sessions) s = Session{};
  next_session = 0;
}

}  // namespace real

bool web_read_password(const char* path, WebPassword& out, char* why, size_t why_size) {
  using namespace real;
  out = WebPassword{};
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return refuse(why, why_size, std::strerror(errno));
  struct stat st;
  char line[WEB_PASSWORD_BYTES + 2];
  int length = -1;
  if (fstat(fd, &st) != 0) {
    refuse(why, why_size, std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    refuse(why, why_size, "not a regular file");
  } else if (st.st_mode & (S_IROTH | S_IWOTH)) {
    std::snprintf(why, why_size,
                  "others may read or change it (mode %04o): make it yours alone with chmod o-rw",
                  static_cast<unsigned>(st.st_mode & 07777));
  } else {
    length = read_line(fd, line, why, why_size);
  }
  close(fd);
  if (length < 0) return false;
  bool ok = random_bytes(out.salt, sizeof out.salt) && digest(out.salt, line, length, out.digest);
  OPENSSL_cleanse(line, sizeof line);
  if (!ok) return refuse(why, why_size, "no random numbers or no SHA-256 here");
  out.set = true;
  return true;
}

}  // namespace qvx
