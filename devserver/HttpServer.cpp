#include "devserver/HttpServer.h"

#include "devserver/ConnectionTable.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace vkdev {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr size_t kFirstReadBytes = 4096;
constexpr unsigned kMaxIoThreads = 8;
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);  // after EMFILE and the like
constexpr auto kDrainTime = std::chrono::seconds(1);
constexpr size_t kDrainBytes = 1024 * 1024;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  }
  return std::string();
}

bool HttpRequest::param(std::string_view name, std::string* value) const {
  std::string_view rest(query);
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    size_t equals = pair.find('=');
    if (percentDecode(pair.substr(0, equals)) != name) continue;
    *value = equals == std::string_view::npos ? std::string() : percentDecode(pair.substr(equals + 1));
    return true;
  }
  return false;
}

// One event loop per I/O thread, each with its own epoll and queue: connections are dealt out
// in turn and stay on their loop, so the threads share no lock on the hot path and a
// connection's handlers never run at once (no strands needed). The acceptor lives on loop 0.
struct HttpServer::Impl {
  using Loop = net::io_context;
  using Guard = net::executor_work_guard<Loop::executor_type>;

  Impl(HttpServer& owner, HttpLimits limits, HttpHandler handler, HttpRefusal refusal)
      : owner(owner),
        limits(limits),
        handler(std::move(handler)),
        refusal(std::move(refusal)),
        loops(makeLoops(limits.ioThreads)),
        acceptor(*loops[0]),
        acceptRetry(*loops[0]) {
    // Without work of its own a loop's run() would return at once.
    for (auto& loop : loops) guards.emplace_back(loop->get_executor());
  }

  static std::vector<std::unique_ptr<Loop>> makeLoops(unsigned count) {
    if (count == 0) count = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxIoThreads);
    std::vector<std::unique_ptr<Loop>> made;
    for (unsigned i = 0; i < count; ++i) made.push_back(std::make_unique<Loop>(1));
    return made;
  }

  void accept();

  HttpServer& owner;
  HttpLimits limits;
  HttpHandler handler;
  HttpRefusal refusal;
  ConnectionTable table;  // before the loops: connections they still hold leave it as they go
  std::vector<std::unique_ptr<Loop>> loops;
  std::vector<Guard> guards;
  size_t nextLoop = 0;   // used on loop 0 only
  tcp::acceptor acceptor;        // loop 0 only
  net::steady_timer acceptRetry;  // loop 0 only
  std::atomic<bool> stopped{false};
};

namespace {

// One client connection. Lives as long as an operation or a pending answer holds it.
class Connection : public ConnectionTable::Member, public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::string remoteAddress, const HttpLimits& limits, const HttpHandler& handler,
             const HttpRefusal& refusal, std::atomic<size_t>& count, ConnectionTable& table)
      : Member(std::move(remoteAddress)),
        stream_(std::move(socket)),
        limits_(limits),
        handler_(handler),
        refusal_(refusal),
        count_(count),
        table_(table),
        delay_(stream_.get_executor()) {}
  ~Connection() override {
    table_.leave(*this);
    count_.fetch_sub(1);
  }

  // Counts the connection for its address, in line among the fresh ones; then every
  // operation runs on its own loop, the first one too.
  void start() {
    table_.join(shared_from_this());
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->awaitRequest(); });
  }

  // From any thread: ends the connection on its own loop.
  void closeSoon() {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->close(); });
  }

  // Chosen by the table to make room for a newcomer.
  void evict() override { closeSoon(); }

 private:
  // An answered connection waits for its next request among the established ones.
  void becomeEstablished() { table_.establish(shared_from_this()); }

  // From a complete request until its answer is written the connection keeps its slot.
  void busy() { table_.hold(*this); }

  // Waits (idleTimeoutMs) for the first byte of the next request unless bytes are at hand.
  void awaitRequest() {
    if (buffer_.size() > 0) {  // a pipelined request: the next head is here already
      if (answered_) becomeEstablished();
      return readHead();
    }
    // A long head grew the buffer; a connection that now waits keeps only a small one.
    if (buffer_.capacity() > kFirstReadBytes) buffer_.shrink_to_fit();
    stream_.expires_after(std::chrono::milliseconds(limits_.idleTimeoutMs));
    if (answered_) becomeEstablished();
    // The request that follows stays evictable in its rank until it is complete (dispatch).
    stream_.async_read_some(buffer_.prepare(kFirstReadBytes),
                            [self = shared_from_this()](beast::error_code ec, size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              self->readHead();
                            });
  }

  void readHead() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.maxHeadBytes));
    parser_->body_limit(limits_.maxBodyBytes);
    // One deadline for the whole head: a trickle of bytes does not extend it.
    stream_.expires_after(std::chrono::milliseconds(limits_.headTimeoutMs));
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->onHead(ec); });
  }

  void onHead(beast::error_code ec) {
    if (ec) return refuseOrClose(ec);
    const auto& head = parser_->get();
    if (static_cast<size_t>(std::distance(head.begin(), head.end())) > limits_.maxHeaders) return refuse(431);
    if (parser_->is_done()) return dispatch();
    stream_.expires_after(std::chrono::milliseconds(limits_.bodyTimeoutMs));
    auto expect = head.find(http::field::expect);
    if (expect != head.end() && beast::iequals(expect->value(), "100-continue")) {
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      net::async_write(stream_, net::buffer(kContinue, sizeof kContinue - 1),
                       [self = shared_from_this()](beast::error_code ec, size_t) {
                         if (ec) return self->close();
                         self->readBody();
                       });
      return;
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->refuseOrClose(ec);
      self->dispatch();
    });
  }

  // A parse failure gets its status; a timeout, a reset or a client gone mid-request just ends.
  void refuseOrClose(beast::error_code ec) {
    if (ec == http::error::header_limit) return refuse(431);
    if (ec == http::error::body_limit) return refuse(413);
    bool parseError = ec.category() == beast::error_code(http::error::header_limit).category();
    if (parseError && ec != http::error::end_of_stream && ec != http::error::partial_message) return refuse(400);
    close();
  }

  void refuse(int status) {
    busy();
    keepAlive_ = false;
    write(refusal_(status, address()));
  }

  void dispatch() {
    busy();
    answered_ = true;
    auto& message = parser_->get();
    keepAlive_ = message.keep_alive();
    HttpRequest request;
    request.method = std::string(message.method_string());
    std::string_view target(message.target().data(), message.target().size());
    size_t question = target.find('?');
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
    for (const auto& field : message) {
      request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    request.body = std::move(message.body());
    request.remoteAddress = address();
    request.sequence = ++requests_;
    parser_.reset();
    // No read while the answer is pending: a half-closed client is not mistaken for a gone one.
    stream_.expires_never();
    auto self = shared_from_this();
    // dispatch: an answer given at once on this connection's loop is written at once; one
    // from another thread is queued to that loop.
    handler_(std::move(request), [self](HttpResponse response) {
      net::dispatch(self->stream_.get_executor(),
                    [self, response = std::move(response)]() mutable { self->write(std::move(response)); });
    });
  }

  void write(HttpResponse response) {
    if (response.delayMs > 0) {
      delay_.expires_after(std::chrono::milliseconds(response.delayMs));
      response.delayMs = 0;
      delay_.async_wait([self = shared_from_this(), response = std::move(response)](beast::error_code ec) mutable {
        if (ec) return self->close();
        self->write(std::move(response));
      });
      return;
    }
    switch (response.ending) {
      case HttpResponse::Ending::kReset: return reset();
      case HttpResponse::Ending::kSilence: return silence();
      case HttpResponse::Ending::kStream: return openStream(std::move(response));
      case HttpResponse::Ending::kReply: break;
    }
    auto reply = std::make_shared<http::response<http::string_body>>();
    reply->version(11);
    reply->result(static_cast<unsigned>(response.status));
    reply->set(http::field::content_type, response.contentType);
    for (const auto& [name, value] : response.headers) reply->set(name, value);
    reply->keep_alive(keepAlive_);
    reply->body() = std::move(response.body);
    reply->prepare_payload();
    stream_.expires_after(std::chrono::milliseconds(limits_.writeTimeoutMs));
    http::async_write(stream_, *reply, [self = shared_from_this(), reply](beast::error_code ec, size_t) {
      if (ec) return self->close();
      if (!self->keepAlive_) return self->drainAndClose();
      self->awaitRequest();
    });
  }

  // After a refusal the client may still be sending (a body over the limit); closing with
  // unread bytes would reset the connection and could destroy the reply before it is read.
  // So stop sending, read and drop a bounded amount for a short while, then close.
  void drainAndClose() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    buffer_.clear();
    stream_.expires_after(kDrainTime);
    drain();
  }

  void drain() {
    if (drained_ > kDrainBytes) return close();
    stream_.async_read_some(buffer_.prepare(kFirstReadBytes), [self = shared_from_this()](beast::error_code ec, size_t n) {
      if (ec) return self->close();
      self->drained_ += n;
      self->buffer_.clear();
      self->drain();
    });
  }

  // Linger with a zero timeout makes the close send RST instead of FIN.
  void reset() {
    beast::error_code ignored;
    stream_.socket().set_option(net::socket_base::linger(true, 0), ignored);
    stream_.close();
  }

  // Reads and drops whatever comes until the client closes or stays quiet for the idle time.
  void silence() {
    buffer_.clear();
    stream_.expires_after(std::chrono::milliseconds(limits_.idleTimeoutMs));
    stream_.async_read_some(buffer_.prepare(kFirstReadBytes), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();
      self->silence();
    });
  }

  // The head without a length (the body ends when the connection does), then the stream.
  void openStream(HttpResponse response) {
    keepAlive_ = false;
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       std::string(http::obsolete_reason(static_cast<http::status>(response.status))) +
                       "\r\nContent-Type: " + response.contentType + "\r\nCache-Control: no-store\r\nConnection: close\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    auto text = std::make_shared<std::string>(head + "\r\n" + response.body);
    stream_.expires_never();
    net::async_write(stream_, net::buffer(*text),
                     [self = shared_from_this(), text, opened = std::move(response.streamOpened)](beast::error_code ec,
                                                                                                   size_t) {
                       if (ec) return self->close();
                       self->watchStreamEnd();
                       if (opened) opened(self->streamWriter());
                     });
  }

  // A stream's client sends nothing more: any byte or the end of the connection closes it.
  void watchStreamEnd() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(kFirstReadBytes),
                            [self = shared_from_this()](beast::error_code, size_t) { self->close(); });
  }

  HttpStreamWriter streamWriter() {
    return [weak = weak_from_this()](std::string piece) {
      auto self = weak.lock();
      return self && self->pushStream(std::move(piece));
    };
  }

  // From any thread.
  bool pushStream(std::string piece) {
    std::lock_guard<std::mutex> lock(streamMutex_);
    if (streamClosed_) return false;
    if (streamBacklog_.size() + piece.size() > kMaxStreamBacklog) {
      streamClosed_ = true;
      closeSoon();
      return false;
    }
    streamBacklog_ += piece;
    if (!flushing_) {
      flushing_ = true;
      net::post(stream_.get_executor(), [self = shared_from_this()] { self->flushStream(); });
    }
    return true;
  }

  // On the loop; one write at a time, each taking everything that piled up meanwhile.
  void flushStream() {
    auto out = std::make_shared<std::string>();
    {
      std::lock_guard<std::mutex> lock(streamMutex_);
      if (streamClosed_ || streamBacklog_.empty()) {
        flushing_ = false;
        return;
      }
      out->swap(streamBacklog_);
    }
    net::async_write(stream_, net::buffer(*out), [self = shared_from_this(), out](beast::error_code ec, size_t) {
      if (ec) return self->close();
      self->flushStream();
    });
  }

  void close() {
    {
      std::lock_guard<std::mutex> lock(streamMutex_);
      streamClosed_ = true;
    }
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  const HttpLimits& limits_;
  const HttpHandler& handler_;
  const HttpRefusal& refusal_;
  std::atomic<size_t>& count_;
  ConnectionTable& table_;
  bool answered_ = false;  // a request of it has been dispatched
  bool keepAlive_ = true;
  size_t drained_ = 0;
  unsigned requests_ = 0;
  net::steady_timer delay_;
  std::mutex streamMutex_;
  std::string streamBacklog_;  // under streamMutex_, as the two flags
  bool flushing_ = false;
  bool streamClosed_ = false;
};

}  // namespace

void HttpServer::Impl::accept() {
  auto accepted = [this](beast::error_code ec, tcp::socket socket) {
    if (stopped) return;
    if (ec) {
      if (ec == net::error::operation_aborted) return;
      // Out of descriptors or the like: try again a little later rather than spin.
      acceptRetry.expires_after(kAcceptRetry);
      acceptRetry.async_wait([this](beast::error_code waited) {
        if (!waited && !stopped) accept();
      });
      return;
    }
    beast::error_code peerError;
    tcp::endpoint peer = socket.remote_endpoint(peerError);
    std::string address = peerError ? std::string() : peer.address().to_string();
    if (!table.makeRoom(address, owner.connections_.load(), limits.maxConnections, limits.maxPerAddress)) {
      beast::error_code ignored;
      socket.close(ignored);  // every connection is busy with a request: this one must wait
    } else {
      socket.set_option(tcp::no_delay(true), ec);
      owner.connections_.fetch_add(1);
      auto connection = std::make_shared<Connection>(std::move(socket), std::move(address), limits, handler, refusal,
                                                     owner.connections_, table);
      connection->start();
    }
    accept();
  };
  Loop& loop = *loops[nextLoop];
  nextLoop = (nextLoop + 1) % loops.size();
  acceptor.async_accept(loop, std::move(accepted));
}

HttpServer::HttpServer(HttpLimits limits, HttpHandler handler, HttpRefusal refusal)
    : impl_(std::make_unique<Impl>(*this, limits, std::move(handler), std::move(refusal))) {}

HttpServer::~HttpServer() {
  stop();
  // The loops go first (with every connection they still hold), then the counter. The
  // acceptor is closed by its destructor, on this thread, once no loop runs.
  impl_.reset();
}

bool HttpServer::listen(const std::string& host, int port, std::string* error) {
  beast::error_code ec;
  net::ip::address address = net::ip::make_address(host, ec);
  if (ec) {
    *error = "cannot listen on " + host + ": not an IP address";
    return false;
  }
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  tcp::acceptor& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  // A burst of new connections (32 players tapping at once) must not overflow the queue.
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
    return false;
  }
  port_ = acceptor.local_endpoint().port();
  impl_->accept();
  return true;
}

void HttpServer::run() {
  std::vector<std::thread> extra;
  for (size_t i = 1; i < impl_->loops.size(); ++i) extra.emplace_back([this, i] { impl_->loops[i]->run(); });
  impl_->loops[0]->run();
  for (std::thread& t : extra) t.join();
}

void HttpServer::stop() {
  if (!impl_ || impl_->stopped.exchange(true)) return;
  for (auto& loop : impl_->loops) loop->stop();
}

}  // namespace vkdev
