// Test face of the network: clients that live in the test process. The
// program sees them through the same calls as real sockets; the test
// speaks for them.
#include <map>
#include <string>

#include "platform/fake/fake.h"
#include "platform/platform.h"

namespace qvx {
namespace {

struct FakeClient {
  std::string inbox;   // sent by the test, not yet read by the program
  std::string taken;   // sent by the program, not yet taken by the test
  std::string unsent;  // owed while the client does not read
  int writes = 0;
  bool reading = true;
  bool accepted = false;
  bool sending_ended = false;     // it shut its side: it sends no more, but reads
  bool closed_by_client = false;  // gone: it neither sends nor reads
  bool connected = true;          // the program has it
};

struct Net {
  std::map<int, FakeClient> clients;
  int last_handle = 0;
  bool loopback_only = true;
  int hurries = 0;  // net_more_to_serve() calls
};

Net& net() {
  static Net n;
  return n;
}

FakeClient* program_side(int handle) {
  auto it = net().clients.find(handle);
  if (it == net().clients.end() || !it->second.accepted || !it->second.connected) return nullptr;
  return &it->second;
}

}  // namespace

namespace fake {

void net_reset() { net() = Net{}; }

int net_hurries() { return net().hurries; }

int net_connect() {
  int h = ++net().last_handle;
  net().clients[h] = FakeClient{};
  return h;
}

void net_client_send(int client, const std::string& bytes) { net().clients[client].inbox += bytes; }

std::string net_client_take(int client) {
  std::string s;
  s.swap(net().clients[client].taken);
  return s;
}

int net_client_writes(int client) { return net().clients[client].writes; }
void net_client_stop_reading(int client) { net().clients[client].reading = false; }
void net_client_shut_write(int client) { net().clients[client].sending_ended = true; }
void net_client_close(int client) {
  net().clients[client].sending_ended = true;
  net().clients[client].closed_by_client = true;
}
void net_set_loopback_only(bool only) { net().loopback_only = only; }
bool net_client_connected(int client) { return net().clients[client].connected; }

}  // namespace fake

int net_listen(const char*, int port, char*, size_t) { return port; }

bool net_loopback_only() { return net().loopback_only; }

int net_accept() {
  int held = 0;
  for (auto& [handle, c] : net().clients) held += c.accepted && c.connected;
  for (auto& [handle, c] : net().clients)
    if (!c.accepted) {
      c.accepted = true;
      if (held <= NET_MAX_CLIENTS) return handle;  // the one place more of the real face too
      c.connected = false;
      return NET_REFUSED;
    }
  return 0;
}

int net_read(int client, char* buf, int size) {
  FakeClient* c = program_side(client);
  if (!c) return NET_GONE;
  if (c->inbox.empty()) return c->sending_ended ? NET_ENDED : 0;
  int n = static_cast<int>(c->inbox.size()) < size ? static_cast<int>(c->inbox.size()) : size;
  c->inbox.copy(buf, static_cast<size_t>(n));
  c->inbox.erase(0, static_cast<size_t>(n));
  return n;
}

int net_send(int client, const char* data, int len) {
  FakeClient* c = program_side(client);
  if (!c || c->closed_by_client) {
    if (c) c->connected = false;
    return NET_GONE;
  }
  ++c->writes;
  if (c->reading) {
    c->taken.append(data, static_cast<size_t>(len));
    return NET_SENT;
  }
  if (c->unsent.size() + static_cast<size_t>(len) > static_cast<size_t>(NET_OUTPUT_BYTES)) {
    c->connected = false;
    return NET_OVERFLOW;
  }
  c->unsent.append(data, static_cast<size_t>(len));
  return NET_SENT;
}

void net_close(int client) {
  if (FakeClient* c = program_side(client)) c->connected = false;
}

const char* net_peer(int client) { return program_side(client) ? "127.0.0.1:40000" : ""; }

void net_stop() {
  for (auto& [handle, c] : net().clients) c.connected = false;
}

void net_more_to_serve() { ++net().hurries; }

}  // namespace qvx
