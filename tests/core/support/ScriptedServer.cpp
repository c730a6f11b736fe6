/*
 * Answers HTTP requests on a background thread that starts in the constructor and is joined in the
 * destructor. The loop accepts one client at a time; for each, one request is read in full,
 * recorded, and answered with the oldest queued reply or, if none is queued, the default body. The
 * queue, the default body and the log are shared with the test's thread under one mutex. A
 * scripted reply has to be queued before its request arrives, since replies are matched by order
 * and not by target.
 */
#include "tests/core/support/ScriptedServer.h"

#include "tests/support/RefusingPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testing_support {

namespace {

// Returns an open descriptor that the caller must close, and stores the chosen port in `port`.
int bindLoopback(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, so servers running in parallel do not collide;
  // getsockname below reads back which one it was.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

// HTTP header names are case-insensitive. A line shorter than the prefix does not match, because
// the comparison meets its terminator first.
bool startsWithNoCase(const std::string& line, const char* prefix) {
  return ::strncasecmp(line.c_str(), prefix, std::strlen(prefix)) == 0;
}

const char* reasonFor(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    default:
      return "Status";
  }
}

}  // namespace

std::vector<std::string> RecordedRequest::clientHeaders() const {
  std::vector<std::string> lines;
  for (const std::string& line : headers) {
    // The colon is part of each prefix, so "Accept:" does not also drop a line such as
    // "Accept-Language: de".
    if (startsWithNoCase(line, "Host:") || startsWithNoCase(line, "Accept:") ||
        startsWithNoCase(line, "Content-Length:") || startsWithNoCase(line, "Accept-Encoding:") ||
        startsWithNoCase(line, "Expect:"))
      continue;
    lines.push_back(line);
  }
  return lines;
}

ScriptedServer::ScriptedServer() {
  listener_ = bindLoopback(&port_);
  // Listening starts before the constructor returns, so a client may connect at once and wait in
  // the backlog until the thread accepts it.
  if (::listen(listener_, 16) != 0) throw std::runtime_error("listen failed");
  // Started in the body, when every member, including those declared after the thread, is already
  // initialised.
  thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
  // The loop sees the flag after its current poll or client. The listener is closed only after the
  // join, so the thread never polls a closed descriptor.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string ScriptedServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void ScriptedServer::enqueue(ScriptedReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_.push_back(std::move(reply));
}

void ScriptedServer::setDefaultBody(const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  defaultBody_ = body;
}

// Returns a copy made under the lock, so a test can walk it while the server goes on recording.
std::vector<RecordedRequest> ScriptedServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t ScriptedServer::requestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

std::string ScriptedServer::refusingUrl() {
  return "http://127.0.0.1:" + std::to_string(vktest::refusingPort());
}

void ScriptedServer::run() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 20 ms timeout is what brings an idle loop back to check the stop flag.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    serve(client);
    ::close(client);
  }
}

void ScriptedServer::serve(int client) {
  std::string raw;
  size_t headerEnd = std::string::npos;
  size_t contentLength = 0;
  char buffer[4096];
  // Read until the blank line and then the announced body; give up on a silent peer.
  while (true) {
    // The 4 is the length of the blank-line separator: an 80-byte head with a 20-byte body is
    // complete at 104 bytes. Without a Content-Length the body counts as empty.
    if (headerEnd != std::string::npos && raw.size() >= headerEnd + 4 + contentLength) break;
    pollfd readable{client, POLLIN, 0};
    if (::poll(&readable, 1, 5000) <= 0) return;
    ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    raw.append(buffer, static_cast<size_t>(got));
    // Searches all the bytes so far, so a separator split between two reads is still found. The
    // head is parsed once, when it first becomes complete.
    if (headerEnd == std::string::npos && (headerEnd = raw.find("\r\n\r\n")) != std::string::npos) {
      size_t at = 0;
      std::string head = raw.substr(0, headerEnd);
      while (at <= head.size()) {
        size_t end = head.find("\r\n", at);
        std::string line = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // 15 is the length of "Content-Length:"; strtoul skips the space after it.
        if (startsWithNoCase(line, "Content-Length:")) contentLength = std::strtoul(line.c_str() + 15, nullptr, 10);
        if (end == std::string::npos) break;
        at = end + 2;
      }
    }
  }

  RecordedRequest request;
  std::string head = raw.substr(0, headerEnd);
  size_t lineEnd = head.find("\r\n");
  std::string requestLine = head.substr(0, lineEnd);
  size_t firstSpace = requestLine.find(' ');
  size_t secondSpace = requestLine.find(' ', firstSpace + 1);
  request.method = requestLine.substr(0, firstSpace);
  // For "POST /a?b=1 HTTP/1.1" the spaces are at 4 and 11, so the target is the 6 characters from
  // index 5.
  request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (at < head.size()) {
    size_t end = head.find("\r\n", at);
    if (end == std::string::npos) end = head.size();
    request.headers.push_back(head.substr(at, end - at));
    at = end + 2;
  }
  request.body = raw.substr(headerEnd + 4, contentLength);

  ScriptedReply reply;
  {
    // The request is logged before any answer is sent, so a client that has its reply can rely on
    // finding the request in the log.
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    if (!script_.empty()) {
      reply = script_.front();
      script_.pop_front();
    } else {
      reply.body = defaultBody_;
    }
  }
  std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonFor(reply.status) +
                       "\r\nContent-Type: " + reply.contentType + "\r\nContent-Length: " +
                       std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
  size_t sent = 0;
  while (sent < answer.size()) {
    // A send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return; otherwise SIGPIPE could end the whole test process.
    ssize_t wrote = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    sent += static_cast<size_t>(wrote);
  }
}

}  // namespace testing_support
