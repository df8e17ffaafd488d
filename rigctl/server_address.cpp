/*
 * Turns a listening address given as text into a host and a port. The first character and the last
 * colon decide between a bracketed host, a plain host and a bare port. The host is stored before
 * the port is read, so a false result can leave `out` with a new host and an old port.
 */
#include "rigctl/server_address.h"

#include <cstring>

namespace qvx::rigctl {
namespace {

bool parse_port(const char* s, int& port) {
  if (!*s) return false;
  long value = 0;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
    value = value * 10 + (*s - '0');
    // Testing after each digit ends a long number before `value` can overflow: at most 65535 is
    // multiplied again.
    if (value > 65535) return false;
  }
  port = static_cast<int>(value);
  return true;
}

bool copy_host(const char* from, size_t len, ServerAddress& out, const char** why) {
  if (len == 0) *why = "no address before the port";
  if (len > ADDRESS_MAX) *why = "the address is too long";
  if (len == 0 || len > ADDRESS_MAX) return false;
  std::memcpy(out.host, from, len);
  out.host[len] = 0;
  return true;
}

}  // namespace

bool parse_server_address(const char* text, ServerAddress& out, const char** why) {
  const char* bad_port = "the port is a number from 0 to 65535";
  if (text[0] == '[') {
    const char* close = std::strchr(text, ']');
    if (!close || close[1] != ':') {
      *why = "an address in brackets is followed by ':PORT'";
      return false;
    }
    if (!copy_host(text + 1, static_cast<size_t>(close - text - 1), out, why)) return false;
    if (!parse_port(close + 2, out.port)) {
      *why = bad_port;
      return false;
    }
    return true;
  }
  const char* colon = std::strrchr(text, ':');
  if (!colon) {
    std::strcpy(out.host, DEFAULT_ADDRESS);
    if (parse_port(text, out.port)) return true;
    *why = bad_port;
    return false;
  }
  // Without brackets an earlier colon makes the split unclear: "::1:4532" could be all address.
  if (std::memchr(text, ':', static_cast<size_t>(colon - text))) {
    *why = "an IPv6 address goes in brackets, as in [::1]:4532";
    return false;
  }
  if (!copy_host(text, static_cast<size_t>(colon - text), out, why)) return false;
  if (!parse_port(colon + 1, out.port)) {
    *why = bad_port;
    return false;
  }
  return true;
}

}  // namespace qvx::rigctl
