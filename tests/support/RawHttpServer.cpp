/*
 * Runs a scripted HTTP exchange on one thread over plain sockets. start() opens a wake pipe and a
 * listening socket, then launches run(), which stays in serveConnection() until that connection
 * ends before it accepts the next. Waits for input and pauses between bytes poll the pipe's read
 * end too, so the one byte stop() writes interrupts them. The mutex guards the script, the
 * recorded requests and the sent count; the descriptors change only while no serving thread runs.
 */
#include "tests/support/RawHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace vktest {

RawHttpServer::~RawHttpServer() { stop(); }

std::string RawHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

bool RawHttpServer::start() {
  if (listenFd_ >= 0) return true;
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) return false;
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 64) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    stop();
    return false;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { run(); });
  return true;
}

// The order matters: wake, join, then close, since the thread may still be polling these
// descriptors until it is joined. Setting them to -1 makes a second call harmless and lets start()
// run again.
void RawHttpServer::stop() {
  if (wakePipe_[1] >= 0) {
    char byte = 'x';
    (void)!::write(wakePipe_[1], &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
  for (int* fd : {&listenFd_, &wakePipe_[0], &wakePipe_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void RawHttpServer::setReply(const std::string& bytes, After after) { setReplies({Reply{bytes, after, {}}}); }

void RawHttpServer::setReplies(std::vector<Reply> replies) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_ = std::move(replies);
}

std::vector<RawRequest> RawHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t RawHttpServer::requestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

size_t RawHttpServer::repliesSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return repliesSent_;
}

bool RawHttpServer::pause(std::chrono::milliseconds interval) {
  pollfd wake = {wakePipe_[0], POLLIN, 0};
  // The deadline is fixed once, so a poll cut short by a signal goes on with the time left rather
  // than the full interval.
  const auto until = std::chrono::steady_clock::now() + interval;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    int n = ::poll(&wake, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    return n == 0;
  }
}

bool RawHttpServer::waitReadable(int fd) {
  // The wake byte is never consumed: once stopping, every wait returns false at once.
  pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {fd, POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds, fd >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    // A wake byte wins even when `fd` is readable as well.
    return n > 0 && fds[0].revents == 0;
  }
}

void RawHttpServer::run() {
  for (;;) {
    if (!waitReadable(listenFd_)) return;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serveConnection(fd);
    ::close(fd);
  }
}

void RawHttpServer::serveConnection(int fd) {
  std::string data;
  char buffer[16 * 1024];
  auto readMore = [&]() -> bool {
    if (!waitReadable(fd)) return false;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
    return true;
  };
  for (;;) {
    size_t headEnd;
    // Searches before reading: `data` may already hold the next request, received together with
    // the previous one.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
      if (!readMore()) return;
    }
    RawRequest request;
    size_t contentLength = 0;
    size_t lineStart = 0;
    bool first = true;
    while (lineStart < headEnd) {
      size_t lineEnd = data.find("\r\n", lineStart);
      std::string line = data.substr(lineStart, lineEnd - lineStart);
      if (first) {
        request.requestLine = line;
        first = false;
      } else {
        if (strncasecmp(line.c_str(), "content-length:", 15) == 0) {
          contentLength = std::strtoul(line.c_str() + 15, nullptr, 10);
        }
        request.headerLines.push_back(line);
      }
      // In "GET / HTTP/1.1\r\nA:1\r\n\r\n" headEnd is 19; the last line ends there too, so
      // lineStart becomes 21 and the loop stops.
      lineStart = lineEnd + 2;
    }
    size_t bodyStart = headEnd + 4;
    while (data.size() < bodyStart + contentLength) {
      if (!readMore()) return;
    }
    request.body = data.substr(bodyStart, contentLength);
    data.erase(0, bodyStart + contentLength);

    Reply reply{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", After::Close, {}};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The size before the push is this request's number. With two replies, request 0 gets
      // replies[0], and request 5 gets min(5, 1), the last. Recording comes before sending, so a
      // client holding its answer finds its request in requests().
      if (!replies_.empty()) reply = replies_[std::min(requests_.size(), replies_.size() - 1)];
      requests_.push_back(request);
    }
    const bool trickle = reply.byteInterval.count() > 0;
    size_t sent = 0;
    while (sent < reply.bytes.size()) {
      if (trickle && !pause(reply.byteInterval)) return;
      const size_t chunk = trickle ? 1 : reply.bytes.size() - sent;
      ssize_t n = ::send(fd, reply.bytes.data() + sent, chunk, MSG_NOSIGNAL);
      // MSG_NOSIGNAL turns a write to a closed connection into an error here instead of a SIGPIPE
      // that would end the process.
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++repliesSent_;
    }
    if (reply.after == After::Hold) waitReadable(-1);  // only stop() ends the wait
    if (reply.after != After::KeepAlive) return;
  }
}

}  // namespace vktest
