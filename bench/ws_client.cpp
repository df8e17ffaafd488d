/*
 * Connects to a loopback port, upgrades the connection to a WebSocket and hands out the text
 * messages that arrive one at a time. Bytes reach buffer_ through fill(), for the upgrade's answer
 * and for the frames alike. next() cuts whole frames from the front of buffer_ and leaves the rest
 * for the next call. send() writes a frame straight to the socket.
 */
#include "bench/ws_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <stdexcept>

#include "bench/processes.h"

namespace qvx::bench {

WsClient::WsClient(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("web panel: cannot connect to port " + std::to_string(port));
  // Without this, Nagle's algorithm could hold back a small frame until earlier data is
  // acknowledged.
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::string host = "127.0.0.1:" + std::to_string(port);
  std::string request = "GET /ws HTTP/1.1\r\nHost: " + host +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                        "Sec-WebSocket-Protocol: quorvix.v1\r\nOrigin: http://" +
                        host + "\r\n\r\n";
  if (write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
    throw std::runtime_error("web panel: the upgrade could not be sent");
  double deadline = now_s() + 5;
  size_t end;
  // The answer may come in pieces, so the whole buffer is searched again after each read.
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
    if (!fill(deadline)) throw std::runtime_error("web panel: no answer to the upgrade");
  if (buffer_.compare(0, 12, "HTTP/1.1 101") != 0)
    throw std::runtime_error("web panel: upgrade refused: " + buffer_.substr(0, buffer_.find('\r')));
  // The first frames may have come in the same read as the answer; they stay for next().
  buffer_.erase(0, end + 4);
}

WsClient::~WsClient() {
  if (fd_ >= 0) close(fd_);
}

bool WsClient::fill(double deadline) {
  double left = deadline - now_s();
  // poll() takes a negative timeout as no limit, so a passed deadline becomes 0: one look without
  // waiting.
  if (left < 0) left = 0;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(std::ceil(left * 1000))) <= 0) return false;
  char chunk[65536];
  ssize_t n = read(fd_, chunk, sizeof chunk);
  if (n <= 0) return false;
  buffer_.append(chunk, static_cast<size_t>(n));
  return true;
}

// The server's frames are not masked; its messages come whole.
bool WsClient::next(std::string& text, double& at, double timeout_s) {
  double deadline = now_s() + timeout_s;
  for (;;) {
    if (buffer_.size() >= 2) {
      auto b = [&](size_t i) { return static_cast<uint8_t>(buffer_[i]); };
      uint64_t length = b(1) & 0x7F;
      size_t head = 2;
      // Lengths of 126 and 127 say that the real one follows in 2 or 8 bytes, highest first: 0x7E
      // 0x01 0x00 gives 256 and a head of 4.
      if (length == 126 && buffer_.size() >= 4) {
        length = static_cast<uint64_t>(b(2)) << 8 | b(3);
        head = 4;
      } else if (length == 127 && buffer_.size() >= 10) {
        length = 0;
        for (size_t i = 2; i < 10; ++i) length = length << 8 | b(i);
        head = 10;
      }
      // A length still at 126 or 127 with a head of 2 means that its extra bytes have not come
      // yet.
      bool whole = (length < 126 || head > 2) && buffer_.size() >= head + length;
      if (whole) {
        int opcode = b(0) & 0x0F;
        text = buffer_.substr(head, length);
        buffer_.erase(0, head + length);
        at = now_s();
        if (opcode == 1) return true;
        if (opcode == 8) return false;  // closed
        continue;
      }
    }
    if (!fill(deadline)) return false;
  }
}

void WsClient::drain() {
  std::string text;
  double at;
  // With a timeout of 0 the loop ends once no whole frame is buffered and nothing waits on the
  // socket.
  while (next(text, at, 0)) {
  }
}

// A client's frame is masked; a zero mask leaves the payload as it is.
bool WsClient::send(const std::string& text) {
  std::string frame;
  frame += static_cast<char>(0x81);
  // Seven bits carry lengths to 125; longer ones take two bytes, high byte first: 300 is sent as
  // 0xFE 0x01 0x2C.
  if (text.size() < 126) {
    frame += static_cast<char>(0x80 | text.size());
  } else {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(text.size() >> 8);
    frame += static_cast<char>(text.size() & 0xFF);
  }
  frame.append(4, '\0');
  frame += text;
  return write(fd_, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
}

}  // namespace qvx::bench
