// vk-devserver under load, measured against the real program in its own process (clients here,
// the server there, as a phone's requests would reach it):
//  - requests per second of the land list (token check, one joined query, 4 lands x 5 parcels)
//    and of the version endpoint (no token, no database) at 8 and 64 keep-alive connections,
//    and their ratio (goal: land list >= 0.8 x the trivial endpoint at 64), and the same at 64
//    from a server that keeps no list built (--list-cache 0: every list read anew);
//  - what one login costs (a right password, a wrong one for a known and an unknown phone);
//  - starvation: a normal client's latency, unloaded and while 1,000 idle keep-alive
//    connections and 200 connections trickling their heads a byte a second are open (goal:
//    p99 under 50 ms), and 256 keep-alive clients' time to their first reply (goal: under 1 s);
//  - the connection cap held by slow heads that renew themselves: a normal client's answered
//    share and p99, and whether a keep-alive client that was there first keeps its connection.
// Set VK_DEVSERVER to measure another build of the program.
#include "tests/devserver/RawClient.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using vkdev::test::RawClient;
using vkdev::test::RawReply;
using Clock = std::chrono::steady_clock;

constexpr const char* kTrivial = "/dz/bteu/fit/fit/getVersion?type=android";
constexpr const char* kLandList = "/dz/bteu/village/acre/getVillageMemberAcre";
constexpr const char* kLogin = "/dz/bteu/member/account/pwdPhoneLogin";
constexpr const char* kPhone = "13800000000";
constexpr const char* kPassword = "bench-pass";

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

struct Program {
  pid_t pid = -1;
  int port = -1;
};

// Reads the port from the program's first line.
int readPort(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  close(fd);
  size_t colon = line.rfind(':');
  if (line.rfind("listening on ", 0) == 0 && colon != std::string::npos) return std::atoi(line.c_str() + colon + 1);
  return -1;
}

// Starts the program with its open files limited to `files` (soft and hard), so it takes a
// connection cap of its own from the limit (any build does: the cap needs no flag of its own).
Program startLimitedServer(const std::string& binary, const std::vector<std::string>& args, rlim_t files) {
  Program program;
  int fds[2];
  if (pipe(fds) != 0) return program;
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  program.pid = fork();
  if (program.pid == 0) {
    rlimit limit{files, files};
    setrlimit(RLIMIT_NOFILE, &limit);
    dup2(fds[1], STDOUT_FILENO);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  if (program.pid < 0) {
    close(fds[0]);
    return program;
  }
  program.port = readPort(fds[0]);
  return program;
}

// Starts the program with standard error discarded; reads the port from its first line.
Program startServer(const std::string& binary, const std::vector<std::string>& args) {
  Program program;
  int fds[2];
  if (pipe(fds) != 0) return program;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int rc = posix_spawn(&program.pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    program.pid = -1;
    return program;
  }
  program.port = readPort(fds[0]);
  return program;
}

int runOnce(const std::string& binary, const std::vector<std::string>& args) {
  pid_t pid = -1;
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) return -1;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The phones of the 32 players of the login burst.
std::string playerPhone(int i) { return "138000001" + std::to_string(10 + i); }

std::string loginBody(const char* phone, const char* password) {
  return std::string("{\"phone\":\"") + phone + "\",\"pwd\":\"" + password + "\",\"deviceInfo\":\"\"}";
}

// One request on a fresh connection; its reply (status -1 when none within the timeout).
RawReply oneShot(int port, const std::string& request, int timeoutMs, double* ms = nullptr,
                 const std::string& from = "") {
  auto start = Clock::now();
  RawClient client;
  RawReply reply;
  if (client.connect(port, from) && client.send(request)) reply = client.read(timeoutMs);
  if (ms) *ms = msSince(start);
  return reply;
}

// Requests per second over `connections` keep-alive connections for about `seconds`.
double rate(int port, const std::string& request, int connections, double seconds) {
  std::atomic<long> done{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < connections; ++i) {
    threads.emplace_back([&] {
      RawClient client;
      if (!client.connect(port)) {
        failed = true;
        return;
      }
      while (!stop.load(std::memory_order_relaxed)) {
        if (!client.send(request) || client.read(10000).status != 200) {
          failed = true;
          return;
        }
        done.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  long count = done.load();
  double elapsed = msSince(start) / 1000;
  for (std::thread& t : threads) t.join();
  if (failed) std::printf("  (some requests failed)\n");
  return static_cast<double>(count) / elapsed;
}

double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

// The land list from a server of the same database that keeps no list built: every list is
// read and written anew (what a player's first list after a change costs), against the same
// server's trivial endpoint.
void uncachedThroughput(int port, const std::string& token) {
  std::string trivial = RawClient::get(kTrivial);
  std::string list = RawClient::get(kLandList, token);
  std::vector<double> trivialRates, listRates;
  for (int round = 0; round < 5; ++round) {
    trivialRates.push_back(rate(port, trivial, 64, 0.6));
    listRates.push_back(rate(port, list, 64, 0.6));
  }
  const double t = median(trivialRates), l = median(listRates);
  std::printf("64 connections, no list kept: trivial %8.0f req/s, land list %8.0f req/s, land list / trivial %.2f\n", t,
              l, l / t);
  std::printf("devserver trivial / uncached land list, 64 connections: %.2f (goal <= 1.25)\n", t / l);
}

void throughput(int port, const std::string& token) {
  std::string trivial = RawClient::get(kTrivial);
  std::string list = RawClient::get(kLandList, token);
  for (int connections : {8, 64}) {
    std::vector<double> trivialRates, listRates;
    for (int round = 0; round < 5; ++round) {  // interleaved medians: the machine is shared and noisy
      trivialRates.push_back(rate(port, trivial, connections, 0.6));
      listRates.push_back(rate(port, list, connections, 0.6));
    }
    double t = median(trivialRates), l = median(listRates);
    std::printf("%2d connections: trivial %8.0f req/s, land list %8.0f req/s, land list / trivial %.2f\n",
                connections, t, l, l / t);
    // The goal line in the form the benchmark summary collects: land list >= 0.8 x trivial.
    if (connections == 64) std::printf("devserver trivial / land list, 64 connections: %.2f (goal <= 1.25)\n", t / l);
  }
}

// A memory figure of the server from /proc, in MiB: "VmHWM" (peak resident so far) or
// "VmRSS" (resident now); -1 when unknown.
double memoryMiB(pid_t pid, const char* field = "VmHWM") {
  FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!status) return -1;
  char line[256];
  double kib = -1;
  while (std::fgets(line, sizeof line, status)) {
    std::string prefix = std::string(field) + ": %lf kB";
    if (std::sscanf(line, prefix.c_str(), &kib) == 1) break;
  }
  std::fclose(status);
  return kib < 0 ? -1 : kib / 1024;
}

void loginCost(int port, pid_t pid) {
  auto timed = [&](const char* phone, const char* password, int* code) {
    double ms = 0;
    RawReply reply = oneShot(port, RawClient::post(kLogin, loginBody(phone, password)), 30000, &ms);
    *code = reply.body.find("\"code\":0") != std::string::npos ? 0 : 1;
    return ms;
  };
  std::vector<double> right, wrongKnown, wrongUnknown;
  int code = 0;
  for (int i = 0; i < 5; ++i) {
    right.push_back(timed(kPhone, kPassword, &code));
    wrongKnown.push_back(timed(kPhone, "wrong", &code));
    wrongUnknown.push_back(timed("13999999999", "wrong", &code));
  }
  std::printf("login: right password %.1f ms, wrong password %.1f ms (known phone) / %.1f ms (unknown phone), "
              "unknown / known %.2f (no goal; near 1 tells nothing)\n",
              median(right), median(wrongKnown), median(wrongUnknown), median(wrongUnknown) / median(wrongKnown));
  // 32 players logging in at once, each from an address of its own as players would: the
  // hashing is bounded, so this takes about 32 / pool x one login. (Logins of one phone, or of
  // one address, at once are counted as attempts before they are checked: a crowd of them
  // meets the login throttle, which is not what this measures.)
  std::vector<std::thread> threads;
  std::atomic<int> ok{0}, busy{0};
  auto start = Clock::now();
  for (int i = 0; i < 32; ++i) {
    threads.emplace_back([&, i] {
      std::string phone = playerPhone(i);
      RawReply reply = oneShot(port, RawClient::post(kLogin, loginBody(phone.c_str(), kPassword)), 60000, nullptr,
                               "127.0.1." + std::to_string(10 + i));
      if (reply.body.find("\"code\":0") != std::string::npos) {
        ++ok;
      } else {
        ++busy;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::printf("32 logins at once: %.0f ms, %d succeeded, %d refused or failed; server peak memory %.0f MiB\n",
              msSince(start), ok.load(), busy.load(), memoryMiB(pid));
}

constexpr double kUnanswered = 2000;  // ms a normal client waits for one reply

// Latencies of `count` requests, each on a fresh connection (so the accept path counts too);
// an unanswered one counts as kUnanswered, and after five of those the rest are not tried.
std::vector<double> normalClient(int port, int count) {
  std::vector<double> latencies;
  std::string request = RawClient::get(kTrivial);
  int unanswered = 0;
  for (int i = 0; i < count; ++i) {
    double ms = 0;
    RawReply reply = unanswered >= 5 ? RawReply() : oneShot(port, request, static_cast<int>(kUnanswered), &ms);
    if (reply.status != 200) ++unanswered;
    latencies.push_back(reply.status == 200 ? ms : kUnanswered);
  }
  return latencies;
}

void starvation(int port, pid_t pid) {
  std::vector<double> quiet = normalClient(port, 200);
  std::printf("normal client, unloaded: p50 %.2f ms, p99 %.2f ms\n", percentile(quiet, 0.5), percentile(quiet, 0.99));

  // 1,000 keep-alive connections that made one request and then stay quiet.
  std::vector<RawClient> idle(1000);
  int idleOpen = 0;
  for (RawClient& client : idle) {
    if (client.connect(port)) client.send(RawClient::get(kTrivial));
  }
  auto idleDeadline = Clock::now() + std::chrono::seconds(3);
  for (RawClient& client : idle) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(idleDeadline - Clock::now()).count());
    if (client.isOpen() && client.read(std::max(left, 1)).status == 200) ++idleOpen;
  }
  // 200 connections sending a head a byte a second (reconnecting when the server drops them).
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    const std::string head = "GET /dz/bteu/fit/fit/getVersion?type=android HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "User-Agent: a-very-slow-client/1.0\r\nAccept: */*\r\n\r\n";
    std::vector<RawClient> slow(200);
    std::vector<size_t> sent(200, 0);
    while (!stop) {
      for (size_t i = 0; i < slow.size(); ++i) {
        if (!slow[i].isOpen() || sent[i] >= head.size()) {
          slow[i].connect(port);
          sent[i] = 0;
        }
        if (!slow[i].send(head.substr(sent[i]++, 1))) slow[i].close();
      }
      for (int tenth = 0; tenth < 10 && !stop; ++tenth) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(3));  // let the trickle take hold
  std::vector<double> loaded = normalClient(port, 200);
  int failures = static_cast<int>(std::count(loaded.begin(), loaded.end(), kUnanswered));
  std::printf("devserver normal client with 1000 idle (%d answered) + 200 trickling connections: p50 %.2f ms, "
              "p99 %.2f ms (goal <= 50 ms), %d of 200 unanswered within 2 s\n",
              idleOpen, percentile(loaded, 0.5), percentile(loaded, 0.99), failures);
  std::printf("server resident memory with that crowd open: %.0f MiB\n", memoryMiB(pid, "VmRSS"));
  stop = true;
  trickle.join();
  idle.clear();

  // 256 keep-alive clients each asking in a loop; when does the last one get its first reply?
  constexpr int kClients = 256;
  std::vector<double> first(kClients, -1);
  std::atomic<bool> done{false};
  std::vector<std::thread> clients;
  auto start = Clock::now();
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      RawClient client;
      if (!client.connect(port)) return;
      std::string request = RawClient::get(kTrivial);
      auto deadline = Clock::now() + std::chrono::seconds(3);
      while (!done && Clock::now() < deadline) {
        if (!client.send(request)) return;
        RawReply reply = client.read(3000);
        if (reply.status != 200) return;
        if (first[i] < 0) first[i] = msSince(start);
      }
    });
  }
  for (std::thread& t : clients) t.join();
  int missing = static_cast<int>(std::count(first.begin(), first.end(), -1.0));
  for (double& ms : first) {
    if (ms < 0) ms = 1e9;
  }
  std::printf("devserver 256 keep-alive clients: last first reply after %.0f ms (goal <= 1000 ms), %d never answered "
              "in 3 s\n",
              missing ? 3000.0 : *std::max_element(first.begin(), first.end()), missing);
}

// The connection cap held by slow heads: a server limited to 1,024 connections (its file
// limit), 1,100 connections from another loopback address sending a head that never ends, a
// byte every 200 ms, and reconnecting as soon as the server drops them (at the 2 s head
// timeout or to make room). Meanwhile a normal client makes requests on fresh connections and
// a keep-alive client that was there first asks every 100 ms on its own connection.
void capHeldBySlowHeads(const std::string& binary, const std::string& db) {
  constexpr rlim_t kFiles = 1024 + 128;  // the server keeps 128 descriptors for itself
  constexpr size_t kSlow = 1100;
  Program server = startLimitedServer(binary, {"--port", "0", "--db", db, "--head-timeout", "2"}, kFiles);
  if (server.port <= 0) {
    std::printf("cap held by slow heads: the server did not start\n");
    return;
  }
  const int port = server.port;
  const std::string request = RawClient::get(kTrivial);
  RawClient first;
  first.connect(port);
  first.send(request);
  first.read(2000);

  std::atomic<bool> stop{false};
  std::atomic<long> reconnects{0};
  std::thread trickle([&] {
    std::vector<RawClient> slow(kSlow);
    while (!stop) {
      for (RawClient& client : slow) {
        if (stop) break;
        if (!client.isOpen() || client.waitClosed(0)) {
          client.close();
          if (client.connect(port, "127.0.0.2")) client.send("GET /dz/bteu/fit/fit/getVersion HTTP/1.1\r\nX-Slow: ");
          ++reconnects;
        } else if (!client.send("a")) {
          client.close();
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the cap is full and the heads renew
  long renewedBefore = reconnects.load();

  int firstAsked = 0, firstAnswered = 0, firstClosed = 0;
  std::thread established([&] {
    auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      ++firstAsked;
      RawReply reply = first.send(request) ? first.read(static_cast<int>(kUnanswered)) : RawReply();
      if (reply.status == 200) ++firstAnswered;
      if (reply.status != 200 || reply.closed) {  // closed under it: it comes back as a newcomer
        ++firstClosed;
        first.close();
        first.connect(port);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::vector<double> latencies;
  auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end) {
    double ms = 0;
    RawReply reply = oneShot(port, request, static_cast<int>(kUnanswered), &ms);
    latencies.push_back(reply.status == 200 ? ms : kUnanswered);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  established.join();
  long renewed = reconnects.load() - renewedBefore;
  stop = true;
  trickle.join();
  int unanswered = static_cast<int>(std::count(latencies.begin(), latencies.end(), kUnanswered));
  double share = latencies.empty() ? 0 : 1.0 - static_cast<double>(unanswered) / static_cast<double>(latencies.size());
  std::printf("cap of 1024 held by %zu slow heads (%ld renewed in 10 s): normal client answered %.2f of %zu "
              "(unanswered share %.2f, goal <= 0.02), p50 %.2f ms, p99 %.2f ms (goal <= 50 ms)\n",
              kSlow, renewed, share, latencies.size(), 1.0 - share, percentile(latencies, 0.5),
              percentile(latencies, 0.99));
  std::printf("cap held by slow heads: the keep-alive client there first answered %d of %d, its connection closed "
              "%d times (goal <= 0)\n",
              firstAnswered, firstAsked, firstClosed);
  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  const char* override = std::getenv("VK_DEVSERVER");
  std::string binary = override ? override : VK_DEVSERVER_BINARY;
  fs::path dir = fs::temp_directory_path() / ("vk-bench-devserver-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string db = (dir / "devserver.db").string();
  for (int i = -1; i < 32; ++i) {
    std::string phone = i < 0 ? kPhone : playerPhone(i);
    if (runOnce(binary, {"add-user", phone, kPassword, "--db", db}) != 0) {
      std::fprintf(stderr, "bench_devserver: add-user failed\n");
      return 1;
    }
  }
  Program server = startServer(binary, {"--port", "0", "--db", db});
  if (server.port <= 0) {
    std::fprintf(stderr, "bench_devserver: %s did not start\n", binary.c_str());
    return 1;
  }
  std::printf("server: %s (pid %d, port %d), %u cores here\n", binary.c_str(), server.pid, server.port,
              std::thread::hardware_concurrency());
  RawReply login = oneShot(server.port, RawClient::post(kLogin, loginBody(kPhone, kPassword)), 30000);
  size_t at = login.body.find("\"token\":\"");
  if (at == std::string::npos) {
    std::fprintf(stderr, "bench_devserver: login failed: %s\n", login.body.c_str());
    kill(server.pid, SIGTERM);
    return 1;
  }
  std::string token = login.body.substr(at + 9, 64);
  // Open a land and plant one parcel so the list carries every parcel state.
  oneShot(server.port, RawClient::get("/dz/bteu/village/acre/villageReclamation?villageAcreGradeEnum=FOODSTUFF_LAND", token), 10000);
  oneShot(server.port, RawClient::post("/dz/bteu/village/acre/exchangeVillageAcre", "{\"grade\":1,\"sort\":1}", token), 10000);

  // The same database served without the kept lists, for the uncached figure; the cached
  // server is stopped meanwhile so the two do not share the cores.
  kill(server.pid, SIGSTOP);
  Program uncached = startServer(binary, {"--port", "0", "--db", db, "--list-cache", "0"});
  if (uncached.port > 0) {
    uncachedThroughput(uncached.port, token);
    kill(uncached.pid, SIGTERM);
    waitpid(uncached.pid, nullptr, 0);
  } else {
    std::printf("  (the server without kept lists did not start)\n");
  }
  kill(server.pid, SIGCONT);
  throughput(server.port, token);
  loginCost(server.port, server.pid);
  starvation(server.port, server.pid);

  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
  capHeldBySlowHeads(binary, db);
  fs::remove_all(dir);
  return 0;
}
