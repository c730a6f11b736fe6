#include "tests/devserver/RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vkdev::test {

namespace {

// The steady clock keeps deadlines right when the wall clock is adjusted.
int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Case-insensitive search for a header line's value in a head; empty when absent.
std::string headerValue(const std::string& head, const char* name) {
  size_t nameLength = std::strlen(name);
  // Starting at the first line break skips the status line. The head is passed without its closing
  // blank line, so the last header has no break after it and runs to the end of the string.
  size_t at = head.find("\r\n");
  while (at != std::string::npos && at + 2 < head.size()) {
    size_t start = at + 2;
    size_t end = head.find("\r\n", start);
    std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The colon must follow the name directly, so a longer header with the same beginning does not
    // match. For "Content-Length: 12" the colon is at index 14 and the value starts at 16.
    if (line.size() > nameLength && line[nameLength] == ':' && strncasecmp(line.c_str(), name, nameLength) == 0) {
      size_t value = line.find_first_not_of(' ', nameLength + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
    at = end;
  }
  return std::string();
}

}  // namespace

RawClient::~RawClient() { close(); }

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
RawClient::RawClient(RawClient&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)) {}

RawClient& RawClient::operator=(RawClient&& other) noexcept {
  // Without this test a self-move would close the very connection it is meant to keep.
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

bool RawClient::connect(int port, const std::string& from) {
  close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (!from.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
        (ntohl(local.sin_addr.s_addr) >> 24) != 127 ||  // loopback only, whatever the caller says
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close();
      return false;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close();
    return false;
  }
  return true;
}

bool RawClient::send(const std::string& bytes) {
  size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns writing to a
    // closed connection into an error return; otherwise SIGPIPE would end the test process.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return fd_ >= 0;
}

void RawClient::shutdownWrite() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void RawClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
}

RawReply RawClient::read(int timeoutMs) {
  RawReply reply;
  int64_t deadline = nowMs() + timeoutMs;
  size_t headEnd = std::string::npos;
  size_t need = std::string::npos;  // total bytes of head and body once the head is known
  char buffer[16384];
  while (fd_ >= 0) {
    if (headEnd == std::string::npos) {
      headEnd = pending_.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        reply.head = pending_.substr(0, headEnd);
        std::string length = headerValue(reply.head, "Content-Length");
        // The 4 is the blank line: a head of 80 bytes with a Content-Length of 20 needs 104 bytes
        // in all. Without the header the body counts as empty.
        need = headEnd + 4 + (length.empty() ? 0 : std::strtoull(length.c_str(), nullptr, 10));
      }
    }
    // Checked before polling, because a whole reply may already be waiting in pending_ and the
    // socket may have nothing more to deliver.
    if (need != std::string::npos && pending_.size() >= need) {
      reply.body = pending_.substr(headEnd + 4, need - headEnd - 4);
      pending_.erase(0, need);
      // In "HTTP/1.1 200 OK" the code starts at index 9 and ends at 11, so the head must be longer
      // than 12 for it to be there in full.
      if (reply.head.size() > 12) reply.status = std::atoi(reply.head.c_str() + 9);
      return reply;
    }
    int64_t left = deadline - nowMs();
    // On a timeout the head may already be filled in, but status is still -1. The received bytes
    // stay in pending_, so another read can finish the reply.
    if (left <= 0) return reply;
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return reply;
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reply.closed = true;
      return reply;
    }
    pending_.append(buffer, static_cast<size_t>(n));
  }
  return reply;
}

bool RawClient::waitClosed(int timeoutMs) {
  int64_t deadline = nowMs() + timeoutMs;
  char buffer[4096];
  while (fd_ >= 0) {
    int64_t left = deadline - nowMs();
    if (left < 0) return false;  // 0 still looks once
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ECONNRESET) reset_ = true;
    if (n <= 0) return true;
    pending_.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool RawClient::readUntil(const std::string& text, int timeoutMs) {
  int64_t deadline = nowMs() + timeoutMs;
  char buffer[16384];
  while (fd_ >= 0) {
    if (pending_.find(text) != std::string::npos) return true;
    int64_t left = deadline - nowMs();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
  }
  return false;
}

std::string RawClient::get(const std::string& path, const std::string& token) {
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!token.empty()) request += "f-token: " + token + "\r\n";
  return request + "\r\n";
}

std::string RawClient::post(const std::string& path, const std::string& body, const std::string& token) {
  std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  if (!token.empty()) request += "f-token: " + token + "\r\n";
  // size() counts bytes, as Content-Length requires, so Chinese text in a body is measured
  // correctly.
  return request + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace vkdev::test
