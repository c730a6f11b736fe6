/*
 * Runs a small HTTP proxy over raw sockets, so that it can also reset a connection or never reply,
 * which a well-behaved server library would not do. An accept thread starts one thread per
 * connection; each reads a request, has the reply chosen, writes it and goes on to the next. A
 * reply is canned, or fetched from the upstream through httplib and, if the request is armed,
 * spoilt with cJSON. The mutex guards the armed state, the counters, the request list and the
 * thread list. One byte in a pipe that every poll watches ends all the threads.
 */
#include "tests/e2e/HostileBackend.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vktest {

namespace {

// cJSON_ReplaceItemViaPointer leaves the new item without a name: give it the old one's.
void replaceKeepingName(cJSON* parent, cJSON* old, cJSON* replacement) {
  // Array elements have no name and skip this. The name must be copied before the replacement,
  // which frees the old item together with its string; the new item then owns the copy.
  if (old->string) {
    const size_t size = std::strlen(old->string) + 1;
    replacement->string = static_cast<char*>(std::malloc(size));
    std::memcpy(replacement->string, old->string, size);
  }
  cJSON_ReplaceItemViaPointer(parent, old, replacement);
}

// Stands for a number cJSON cannot print (it prints infinity as null); replaced in the text.
constexpr const char* kNonFiniteMark = "@@non-finite@@";

// Changes the tree in place; nulls stay as they are. A parsed number carries no valuestring, so it
// becomes "12" whatever its value: {"a":"x","b":[5,true],"c":null} turns into
// {"a":7,"b":["12","true"],"c":null}.
void twistTypes(cJSON* item) {
  cJSON* child = item->child;
  while (child) {
    // Read before any replacement, because replacing the child frees it and its next pointer.
    cJSON* next = child->next;
    cJSON* replacement = nullptr;
    if (cJSON_IsString(child)) {
      replacement = cJSON_CreateNumber(7);
    } else if (cJSON_IsNumber(child)) {
      replacement = cJSON_CreateString(child->valuestring ? child->valuestring : "12");
    } else if (cJSON_IsBool(child)) {
      replacement = cJSON_CreateString(cJSON_IsTrue(child) ? "true" : "false");
    } else if (cJSON_IsArray(child) || cJSON_IsObject(child)) {
      twistTypes(child);
    }
    if (replacement) replaceKeepingName(item, child, replacement);
    child = next;
  }
}

// The same walk as twistTypes, but only numbers change, each into the marker text that spoil()
// swaps for a bare 1e999 after printing.
void markNumbers(cJSON* item) {
  cJSON* child = item->child;
  while (child) {
    cJSON* next = child->next;
    if (cJSON_IsNumber(child)) {
      replaceKeepingName(item, child, cJSON_CreateString(kNonFiniteMark));
    } else if (cJSON_IsArray(child) || cJSON_IsObject(child)) {
      markNumbers(child);
    }
    child = next;
  }
}

// The upstream body with its "data" changed as `mode` says; unchanged when it is not a JSON
// object or when it has no data to change.
std::string spoil(const std::string& body, HostileBackend::Mode mode) {
  cJSON* root = cJSON_Parse(body.c_str());
  if (!root) return body;
  cJSON* data = cJSON_GetObjectItemCaseSensitive(root, "data");
  if (mode == HostileBackend::Mode::NullData) {
    // Only a success (code 0) is touched: an error reply passes as it came, and a success without
    // "data" gains a null one.
    const cJSON* code = cJSON_GetObjectItemCaseSensitive(root, "code");
    if (cJSON_IsNumber(code) && code->valueint == 0) {
      if (data) replaceKeepingName(root, data, cJSON_CreateNull());
      else cJSON_AddNullToObject(root, "data");
    }
  } else if (data && (cJSON_IsObject(data) || cJSON_IsArray(data))) {
    if (mode == HostileBackend::Mode::WrongTypesInData) twistTypes(data);
    if (mode == HostileBackend::Mode::NonFiniteInData) markNumbers(data);
  }
  char* printed = cJSON_PrintUnformatted(root);
  std::string out = printed ? printed : body;
  cJSON_free(printed);
  cJSON_Delete(root);
  // The quotes belong to the search, so the result is a number and not a text:
  // "points":"@@non-finite@@" becomes "points":1e999, valid JSON grammar but beyond the range of a
  // double.
  const std::string quotedMark = std::string("\"") + kNonFiniteMark + "\"";
  for (size_t at = 0; (at = out.find(quotedMark, at)) != std::string::npos;) out.replace(at, quotedMark.size(), "1e999");
  return out;
}

// The length is computed from the body actually sent, since spoiling may change its size; a wrong
// one would break the framing of the next reply on the same connection.
std::string httpReply(int status, const std::string& body, const std::string& contentType) {
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Other") +
         "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: keep-alive\r\n\r\n" + body;
}

}  // namespace

HostileBackend::HostileBackend(std::string upstreamHost, int upstreamPort)
    : upstreamHost_(std::move(upstreamHost)), upstreamPort_(upstreamPort) {}

// A std::thread destroyed while still joinable ends the program, so the threads must be joined
// first.
HostileBackend::~HostileBackend() { stop(); }

// Meaningful only after start() has succeeded; until then the port is 0.
std::string HostileBackend::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Does nothing when already listening. After stop() it can be called again, with a new pipe and a
// newly chosen port.
bool HostileBackend::start() {
  if (listenFd_ >= 0) return true;
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) return false;
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the system picks a free one; getsockname() below reads back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 64) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Closes whatever was opened so far; no thread is running yet.
    stop();
    return false;
  }
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

// The order matters: wake the threads, join the accept thread so that no connection thread can be
// added, join those, and close the descriptors last because the threads poll them. A thread busy
// with an upstream call sees the wake byte only at its next wait. A second call finds nothing left
// to do.
void HostileBackend::stop() {
  if (wakePipe_[1] >= 0) {
    char byte = 'x';
    (void)!::write(wakePipe_[1], &byte, 1);
  }
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken out under the lock but joined without it: a connection thread may still need the mutex
    // in answer() and would otherwise never finish.
    threads.swap(connectionThreads_);
  }
  for (std::thread& thread : threads) thread.join();
  for (int* fd : {&listenFd_, &wakePipe_[0], &wakePipe_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

// Target, mode and counters change under one lock, so no request sees a new target with an old
// mode or count.
void HostileBackend::arm(const std::string& target, Mode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  armed_ = true;
  armedTarget_ = target;
  mode_ = mode;
  armedCopies_ = 0;
  armedReused_ = 0;
}

// The counters keep their values until the next arm(), so they can still be read afterwards.
void HostileBackend::disarm() {
  std::lock_guard<std::mutex> lock(mutex_);
  armed_ = false;
}

size_t HostileBackend::armedCopies() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return armedCopies_;
}

size_t HostileBackend::armedOnReusedConnection() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return armedReused_;
}

std::vector<std::string> HostileBackend::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void HostileBackend::acceptLoop() {
  pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    // The wake pipe is checked before the listener, so stopping wins over a client waiting to be
    // accepted.
    if (n <= 0 || fds[0].revents != 0) return;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    // The thread owns the socket and closes it however serve() ends. Finished threads stay in the
    // list until stop() joins them.
    connectionThreads_.emplace_back([this, fd] {
      serve(fd);
      ::close(fd);
    });
  }
}

void HostileBackend::serve(int fd) {
  // The wake byte is never consumed: once stopping, every wait returns false at once.
  auto waitReadable = [this, fd] {
    pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {fd, POLLIN, 0}};
    for (;;) {
      int n = ::poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      // Also true when the client hung up; the recv() that follows then reports the end.
      return n > 0 && fds[0].revents == 0;
    }
  };
  // Outlives a single request: bytes read beyond the current one stay here as the start of the
  // next.
  std::string data;
  char buffer[16 * 1024];
  auto readMore = [&]() -> bool {
    if (!waitReadable()) return false;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
    return true;
  };
  size_t served = 0;
  for (;;) {
    size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
      if (!readMore()) return;
    }
    std::string requestLine;
    std::vector<std::pair<std::string, std::string>> headers;
    size_t contentLength = 0;
    // The last header line ends exactly at headEnd. For "GET /a HTTP/1.1", "Host: x" and the blank
    // line, headEnd is 24: the lines start at 0 and 17, and the next start, 26, ends the loop.
    for (size_t lineStart = 0; lineStart < headEnd;) {
      size_t lineEnd = data.find("\r\n", lineStart);
      std::string line = data.substr(lineStart, lineEnd - lineStart);
      lineStart = lineEnd + 2;
      if (requestLine.empty()) {
        requestLine = line;
        continue;
      }
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      // Without this header the body counts as empty.
      if (strcasecmp(name.c_str(), "content-length") == 0) contentLength = std::strtoul(value.c_str(), nullptr, 10);
      headers.emplace_back(std::move(name), std::move(value));
    }
    const size_t bodyStart = headEnd + 4;
    while (data.size() < bodyStart + contentLength) {
      if (!readMore()) return;
    }
    std::string body = data.substr(bodyStart, contentLength);
    data.erase(0, bodyStart + contentLength);
    const size_t methodEnd = requestLine.find(' ');
    const size_t targetEnd = requestLine.rfind(' ');
    // Two separate spaces are needed. In "GET /a HTTP/1.1" they are at 3 and 6, which gives the
    // target "/a"; a line with fewer ends the connection.
    if (methodEnd == std::string::npos || targetEnd <= methodEnd) return;
    const std::string method = requestLine.substr(0, methodEnd);
    const std::string target = requestLine.substr(methodEnd + 1, targetEnd - methodEnd - 1);

    bool reset = false, silent = false;
    // False for the first request on this connection and true for later ones, which is what counts
    // as reused.
    std::string reply = answer(method, target, headers, body, served > 0, reset, silent);
    ++served;
    if (reset) {
      // A zero linger turns the close into a reset: the client reads no byte of an answer.
      linger hard{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      return;
    }
    if (silent) {
      // Until the client gives up and closes, or the server stops; whatever else it sends is
      // read and dropped.
      while (waitReadable() && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      return;
    }
    // send() may take only part of the reply. MSG_NOSIGNAL makes a vanished client an error here
    // instead of a SIGPIPE that would kill the test process.
    for (size_t sent = 0; sent < reply.size();) {
      ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
}

// Records the request and copies the mode under the lock, then releases it before the upstream
// call, so a slow upstream does not block other connections or the test's own calls.
std::string HostileBackend::answer(const std::string& method, const std::string& target,
                                   const std::vector<std::pair<std::string, std::string>>& headers,
                                   const std::string& body, bool reused, bool& reset, bool& silent) {
  bool hostile = false;
  Mode mode = Mode::NullData;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(method + " " + target);
    if (armed_ && target == armedTarget_) {
      hostile = true;
      mode = mode_;
      ++armedCopies_;
      if (reused) ++armedReused_;
    }
  }
  const std::string json = "application/json";
  if (hostile) {
    switch (mode) {
      case Mode::NoMessage:
        return httpReply(200, R"({"code":500,"data":null})", json);
      case Mode::NullMessage:
        return httpReply(200, R"({"code":500,"message":null,"data":null})", json);
      case Mode::WrongTypesInEnvelope:
        return httpReply(200, R"({"code":"500","message":500,"data":null})", json);
      case Mode::NonFiniteInEnvelope:
        return httpReply(200, R"({"code":1e999,"data":null})", json);
      case Mode::Reset:
        reset = true;
        return {};
      case Mode::Silence:
        silent = true;
        return {};
      // These three need a real reply to spoil, so they go on to the upstream.
      case Mode::NullData:
      case Mode::WrongTypesInData:
      case Mode::NonFiniteInData:
        break;
    }
  }
  // A client per request, so connection threads share no upstream connection.
  httplib::Client upstream(upstreamHost_, upstreamPort_);
  upstream.set_read_timeout(30, 0);
  httplib::Headers forwarded;
  std::string contentType = json;
  for (const auto& [name, value] : headers) {
    // Handed to Post() as its own argument, so it must not be among the forwarded headers too.
    if (strcasecmp(name.c_str(), "content-type") == 0) {
      contentType = value;
      continue;
    }
    // These describe the client's connection to this proxy; httplib sets its own for the upstream.
    if (strcasecmp(name.c_str(), "host") == 0 || strcasecmp(name.c_str(), "content-length") == 0 ||
        strcasecmp(name.c_str(), "connection") == 0)
      continue;
    forwarded.emplace(name, value);
  }
  if (method != "POST" && method != "GET") return httpReply(405, "", "text/plain");
  httplib::Result result = method == "POST" ? upstream.Post(target.c_str(), forwarded, body, contentType.c_str())
                                            : upstream.Get(target.c_str(), forwarded);
  if (!result) return httpReply(502, "upstream unreachable", "text/plain");
  std::string replyBody = result->body;
  if (hostile) replyBody = spoil(replyBody, mode);
  std::string replyType = result->get_header_value("Content-Type");
  // The upstream's status and content type are kept; its other headers are dropped.
  return httpReply(result->status, replyBody, replyType.empty() ? json : replyType);
}

}  // namespace vktest
