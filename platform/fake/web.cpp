// Test face of the web server: browsers that live in the test process.
// The program sees them through the same calls as real ones: events in the
// order the test makes them, a queue that a browser not reading fills
// until it is dropped.
#include <cstdio>
#include <deque>
#include <map>
#include <string>

#include "platform/fake/fake.h"
#include "platform/platform.h"

namespace qvx {
namespace {

struct FakeBrowser {
  std::vector<std::string> taken;  // sent by the program, not yet taken by the test
  int unread = 0;                  // messages owed while it does not read
  bool reading = true;
  bool connected = true;  // the program has it
};

struct Web {
  bool listening = false;
  WebSetup setup{};
  std::string address, cert, key;
  WebPassword password{};
  bool loopback_only = true;
  std::map<int, FakeBrowser> browsers;
  std::deque<WebEvent> events;
  std::deque<std::string> texts;  // the texts of the events, kept while they may be read
  int last_handle = 0;
};

Web& web() {
  static Web w;
  return w;
}

FakeBrowser* program_side(int handle) {
  auto it = web().browsers.find(handle);
  return it == web().browsers.end() || !it->second.connected ? nullptr : &it->second;
}

void queue(WebEventKind kind, int browser, const std::string& text = "") {
  web().texts.push_back(text);
  web().events.push_back({kind, browser, nullptr, static_cast<int>(text.size())});
}

}  // namespace

namespace fake {

void web_reset() { web() = Web{}; }
bool web_listening() { return web().listening; }
const WebSetup& web_setup() { return web().setup; }

int web_connect() {
  int h = ++web().last_handle;
  web().browsers[h] = FakeBrowser{};
  queue(WebEventKind::connected, h);
  return h;
}

void web_browser_send(int browser, const std::string& text) { queue(WebEventKind::message, browser, text); }
void web_browser_refuse(int browser, const std::string& why) { queue(WebEventKind::refused, browser, why); }
void web_browser_close(int browser) { queue(WebEventKind::gone, browser); }

std::vector<std::string> web_browser_take(int browser) {
  std::vector<std::string> out;
  out.swap(web().browsers[browser].taken);
  return out;
}

void web_browser_stop_reading(int browser) { web().browsers[browser].reading = false; }
bool web_browser_connected(int browser) { return program_side(browser) != nullptr; }
void web_set_loopback_only(bool only) { web().loopback_only = only; }

}  // namespace fake

bool web_read_password(const char* path, WebPassword& out, char* why, size_t why_size) {
  std::string text = fake::file_text(path);
  if (text.empty()) {
    std::snprintf(why, why_size, "No such file or directory");
    return false;
  }
  out = WebPassword{};
  out.set = true;
  for (size_t i = 0; i < text.size(); ++i) out.digest[i % sizeof out.digest] ^= static_cast<uint8_t>(text[i]);
  return true;
}

int web_listen(const WebSetup& setup, char*, size_t) {
  Web& w = web();
  w.listening = true;
  w.setup = setup;
  w.address = setup.address ? setup.address : "";
  w.cert = setup.cert_file ? setup.cert_file : "";
  w.key = setup.key_file ? setup.key_file : "";
  w.setup.address = w.address.c_str();
  w.setup.cert_file = setup.cert_file ? w.cert.c_str() : nullptr;
  w.setup.key_file = setup.key_file ? w.key.c_str() : nullptr;
  if (setup.password) {
    w.password = *setup.password;
    w.setup.password = &w.password;
  }
  return setup.port;
}

bool web_loopback_only() { return web().loopback_only; }

WebEvent web_next_event() {
  Web& w = web();
  // The text of the event handed out last is no longer read.
  while (w.texts.size() > w.events.size()) w.texts.pop_front();
  while (!w.events.empty()) {
    WebEvent e = w.events.front();
    w.events.pop_front();
    FakeBrowser* b = program_side(e.browser);
    if (!b) {  // dropped by the program: its later events never come
      w.texts.pop_front();
      continue;
    }
    if (e.kind == WebEventKind::gone) b->connected = false;
    e.text = w.texts.front().c_str();
    return e;
  }
  return {WebEventKind::none, 0, nullptr, 0};
}

int web_send(int browser, const char* text, int length) {
  FakeBrowser* b = program_side(browser);
  if (!b) return WEB_GONE;
  if (length < 0 || length > WEB_MESSAGE_BYTES) return WEB_TOO_LONG;
  if (!b->reading) {
    if (b->unread == WEB_QUEUE_MESSAGES) {
      b->connected = false;
      return WEB_OVERFLOW;
    }
    ++b->unread;
    return WEB_SENT;
  }
  b->taken.emplace_back(text, static_cast<size_t>(length));
  return WEB_SENT;
}

void web_send_all(const char* text, int length) {
  // Only those whose connected event the program took: the fake knows by
  // the events still queued.
  for (auto& [handle, b] : web().browsers) {
    bool announced = true;
    for (const WebEvent& e : web().events)
      if (e.browser == handle && e.kind == WebEventKind::connected) announced = false;
    if (b.connected && announced) web_send(handle, text, length);
  }
}

void web_drop(int browser) {
  if (FakeBrowser* b = program_side(browser)) b->connected = false;
}

void web_stop() { web().listening = false; }

}  // namespace qvx
