#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <cstdlib>

namespace vktest {

namespace {

// Calls `act(fd, connected)` for each IPv4 socket of this process whose local end is `port`:
// the listening socket (connected=false) and the connections accepted on it. A client's
// sockets in this process have that port as their peer, not as their local end.
template <class Act>
void forEachSocketOnPort(int port, Act act) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(dir)) continue;
    sockaddr_in local{}, peer{};
    socklen_t length = sizeof local;
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        length != sizeof local || local.sin_family != AF_INET || ntohs(local.sin_port) != port)
      continue;
    length = sizeof peer;
    bool connected = getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) == 0;
    act(static_cast<int>(fd), connected);
  }
  closedir(dir);
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
  }
  return "";
}

bool RecordedRequest::hasHeader(const std::string& name) const {
  for (const auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

LoopbackServer::LoopbackServer() : LoopbackServer(Options{}) {}
LoopbackServer::LoopbackServer(Options options) : options_(options) {}
LoopbackServer::~LoopbackServer() { stop(); }

std::string LoopbackServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

bool LoopbackServer::start() {
  if (server_) return true;
  server_ = std::make_unique<httplib::Server>();
  int threads = options_.threads;
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(options_.keepAliveTimeoutSeconds);
  auto route = [this](const httplib::Request& request, httplib::Response& response) { serve(request, response); };
  server_->Get(".*", route);
  server_->Post(".*", route);
  server_->Put(".*", route);
  server_->Delete(".*", route);
  server_->Patch(".*", route);
  server_->Options(".*", route);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    server_.reset();
    port_ = 0;
    return false;
  }
  // cpp-httplib listens with a backlog of 5: a burst of connects overflows it and the kernel
  // drops SYNs, which the client resends only after a second. Listening again on the same
  // socket raises the backlog.
  forEachSocketOnPort(port_, [](int fd, bool connected) {
    if (!connected) listen(fd, 1024);
  });
  httplib::Server* server = server_.get();
  thread_ = std::thread([server] { server->listen_after_bind(); });
  // stop() before the accept loop runs would be lost; the socket already listens meanwhile.
  while (!server_->is_running()) std::this_thread::yield();
  return true;
}

void LoopbackServer::stop() {
  if (!server_) return;
  server_->stop();
  // cpp-httplib's stop() waits for every serving thread, and one holding an idle keep-alive
  // connection only notices after its keep-alive timeout. Shutting the accepted sockets down
  // wakes them at once (shutdown, not close: cpp-httplib still owns and closes the fds).
  forEachSocketOnPort(port_, [](int fd, bool connected) {
    if (connected) shutdown(fd, SHUT_RDWR);
  });
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

void LoopbackServer::setReply(const std::string& method, const std::string& path, ScriptedReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[{method, path}] = std::move(reply);
}

void LoopbackServer::setHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t LoopbackServer::requestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

void LoopbackServer::clearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

void LoopbackServer::serve(const httplib::Request& request, httplib::Response& response) {
  RecordedRequest record;
  record.method = request.method;
  record.path = request.path;
  size_t q = request.target.find('?');
  if (q != std::string::npos) record.query = request.target.substr(q + 1);
  for (const auto& h : request.headers) {
    // cpp-httplib adds these itself; they were not on the wire.
    if (h.first == "REMOTE_ADDR" || h.first == "REMOTE_PORT" || h.first == "LOCAL_ADDR" ||
        h.first == "LOCAL_PORT")
      continue;
    record.headers.emplace_back(h.first, h.second);
  }
  record.body = request.body;
  record.remotePort = request.remote_port;

  Handler handler;
  ScriptedReply reply;
  bool scripted = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(record);
    auto it = replies_.find({request.method, request.path});
    if (it != replies_.end()) {
      reply = it->second;
      scripted = true;
    } else {
      handler = handler_;
    }
  }
  if (scripted) {
    response.status = reply.status;
    for (const auto& h : reply.headers) response.set_header(h.first.c_str(), h.second);
    response.set_content(reply.body, reply.contentType.c_str());
  } else if (handler) {
    handler(request, response);
  } else {
    response.status = 404;
  }
}

}  // namespace vktest
