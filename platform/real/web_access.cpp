// The text checks of the web server's requests: Host, Origin, the session
// cookie and the login form. No lws here, so the tests take them on their
// own, case by case.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/real/web.h"

namespace qvx::real {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Reads n bytes of both texts and looks for no terminator, so callers check the lengths first.
bool same_letters(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// "127.x.y.z": four numbers 0-255, the first 127.
bool loopback_ipv4(const char* s, size_t n) {
  int parts = 0;
  size_t i = 0;
  while (i < n) {
    int value = 0, digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9' && digits < 4) value = value * 10 + (s[i++] - '0'), ++digits;
    // The scan stops after a fourth digit, which is refused here, so value never passes 9999 and
    // cannot overflow.
    if (digits == 0 || digits > 3 || value > 255) return false;
    if (parts == 0 && value != 127) return false;
    ++parts;
    if (i < n && s[i++] != '.') return false;
    // The dot was just stepped over, so "127.0.0.1." would otherwise leave the loop with four
    // parts and pass.
    if (i == n && s[n - 1] == '.') return false;
  }
  return parts == 4;
}

bool loopback_name(const char* s, size_t n) {
  return (n == 9 && same_letters(s, "localhost", 9)) || (n == 5 && std::memcmp(s, "[::1]", 5) == 0) ||
         loopback_ipv4(s, n);
}

bool plain_name(const char* s, size_t n) {
  if (n == 0) return false;
  if (s[0] == '[') {
    if (n < 3 || s[n - 1] != ']') return false;
    for (size_t i = 1; i + 1 < n; ++i)
      if (!std::strchr("0123456789abcdefABCDEF:.", s[i])) return false;
    return true;
  }
  for (size_t i = 0; i < n; ++i)
    if (!name_char(s[i])) return false;
  return true;
}

// Where the port begins (its ':'), or the end when there is none.
size_t port_at(const char* host, size_t n) {
  // The colons inside a bracketed IPv6 address are not the port's. Without a closing bracket the
  // whole text counts as the name, which both name checks then refuse.
  if (host[0] == '[') {
    const char* close = static_cast<const char*>(std::memchr(host, ']', n));
    return close ? static_cast<size_t>(close - host) + 1 : n;
  }
  const char* colon = static_cast<const char*>(std::memchr(host, ':', n));
  return colon ? static_cast<size_t>(colon - host) : n;
}

bool port_matches(const char* text, size_t n, int port, bool tls) {
  if (n == 0) return port == (tls ? 443 : 80);
  // A colon and one to five digits, so value stays at 99999 or less.
  if (text[0] != ':' || n < 2 || n > 6) return false;
  int value = 0;
  for (size_t i = 1; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  // A leading zero is refused: ":080" would otherwise equal port 80.
  return value == port && text[1] != '0';
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

bool host_allowed(const char* host, bool loopback, int port, bool tls) {
  if (!host) return false;
  size_t n = std::strlen(host);
  if (n == 0 || n > 255) return false;
  // "localhost:8080" splits at 9, leaving ":8080" for port_matches. port_at reads host[0], so the
  // empty text has to be refused before this.
  size_t name_end = port_at(host, n);
  if (!port_matches(host + name_end, n - name_end, port, tls)) return false;
  // On loopback the text itself must be a loopback name or address; another name is refused even
  // if it resolves to 127.0.0.1.
  return loopback ? loopback_name(host, name_end) : plain_name(host, name_end);
}

bool origin_matches(const char* origin, const char* host, bool tls) {
  if (!origin || !host) return false;
  const char* scheme = tls ? "https://" : "http://";
  size_t s = std::strlen(scheme), h = std::strlen(host);
  return std::strlen(origin) == s + h && std::memcmp(origin, scheme, s) == 0 &&
         same_letters(origin + s, host, h);
}

bool cookie_value(const char* header, const char* name, char* out, int size) {
  size_t name_len = std::strlen(name);
  for (const char* p = header; p && *p;) {
    while (*p == ' ' || *p == ';') ++p;
    const char* end = std::strchr(p, ';');
    if (!end) end = p + std::strlen(p);
    // The search ends at this cookie's end, so a later cookie's '=' is not taken for its own.
    const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
    if (eq && static_cast<size_t>(eq - p) == name_len && std::memcmp(p, name, name_len) == 0) {
      int length = static_cast<int>(end - eq - 1);
      while (length > 0 && eq[length] == ' ') --length;  // spaces before the next ';'
      // Leaves room for the terminator. The first cookie of that name decides: too long a value
      // fails without a look at later ones.
      if (length >= size) return false;
      std::memcpy(out, eq + 1, static_cast<size_t>(length));
      out[length] = '\0';
      return true;
    }
    p = end;
  }
  return false;
}

// Returns the decoded length, 0 for an empty value, or -1 when the field is missing, malformed or
// too long. No terminator is written, since %00 decodes to a zero byte.
int form_value(const char* body, int length, const char* name, char* out, int size) {
  size_t name_len = std::strlen(name);
  const char* end = body + length;
  for (const char* p = body; p < end;) {
    const char* field_end = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(end - p)));
    if (!field_end) field_end = end;
    // The field must be longer than the name, so p[name_len] still lies within it.
    if (static_cast<size_t>(field_end - p) > name_len && std::memcmp(p, name, name_len) == 0 &&
        p[name_len] == '=') {
      int n = 0;
      for (const char* v = p + name_len + 1; v < field_end; ++v) {
        char c = *v;
        if (c == '+') {
          c = ' ';
        } else if (c == '%') {
          // The count includes the '%' itself. "%41" gives 4 * 16 + 1 = 65, an 'A'.
          if (field_end - v < 3 || hex(v[1]) < 0 || hex(v[2]) < 0) return -1;
          c = static_cast<char>(hex(v[1]) * 16 + hex(v[2]));
          v += 2;
        }
        if (n >= size) return -1;
        out[n++] = c;
      }
      return n;
    }
    p = field_end + 1;
  }
  return -1;
}

}  // namespace qvx::real
