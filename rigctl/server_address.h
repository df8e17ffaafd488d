// Where the server listens, as the command line gives it: "[ADDRESS:]PORT",
// with an IPv6 address in brackets ("[::1]:4532"). Pure text handling.
#pragma once

#include <cstddef>

namespace qvx::rigctl {

constexpr char DEFAULT_ADDRESS[] = "127.0.0.1";  // other hosts only when asked for
constexpr int DEFAULT_PORT = 4532;               // rigctld's own
constexpr int ADDRESS_MAX = 255;

struct ServerAddress {
  char host[ADDRESS_MAX + 1];
  int port;
};

// Splits `text` into host and port (0..65535; 0 asks for any free port).
// A missing address is DEFAULT_ADDRESS. False, with the reason in `why`,
// for anything else.
bool parse_server_address(const char* text, ServerAddress& out, const char** why);

}  // namespace qvx::rigctl
