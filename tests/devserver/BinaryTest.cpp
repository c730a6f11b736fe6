// Runs the real vk-devserver program: add-user, start on port 0, a request, SIGTERM.
#include "devserver/Json.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace vkdev {
namespace {

namespace fs = std::filesystem;

// Ties a process to the read end of its output pipe. exitCode() takes both back: it reaps the pid
// and closes the stream.
struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;  // the child's standard output
};

// Starts the program with its standard output on a pipe and standard error in errorFile
// (discarded when empty).
Child spawn(const std::vector<std::string>& args, const std::string& errorFile = "") {
  std::vector<std::string> command{VK_DEVSERVER_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  command = vktest::programCommand(command);
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  Child child;
  if (pipe(fds) != 0) return child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    FILE* error = std::fopen(errorFile.empty() ? "/dev/null" : errorFile.c_str(), "w");
    if (error) dup2(fileno(error), STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  child.out = fdopen(fds[0], "r");
  return child;
}

// Gives one line without its newline, or an empty string at end of file. Longer lines come back in
// pieces of 255 characters.
std::string readLine(FILE* in) {
  char buffer[256];
  if (!std::fgets(buffer, sizeof buffer, in)) return std::string();
  std::string line(buffer);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// Gives -1 when a signal ended the child, which keeps that apart from a real exit code. The stream
// is closed here, so read from it first.
int exitCode(Child& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  if (child.out) std::fclose(child.out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run(const std::vector<std::string>& args, std::string* firstLine = nullptr, const std::string& errorFile = "") {
  Child child = spawn(args, errorFile);
  std::string line = readLine(child.out);
  if (firstLine) *firstLine = line;
  return exitCode(child);
}

class BinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own: the same test may run at once in another build tree.
    dir_ = fs::path(temp_.path());
    db_ = (dir_ / "devserver.db").string();
  }
  vktest::TempDir temp_;
  fs::path dir_;
  std::string db_;
};

TEST_F(BinaryTest, ServesOnAFreePortAndEndsCleanlyOnSigterm) {
  std::string line;
  ASSERT_EQ(run({"add-user", "13800000000", "demo-pass", "--nickname", "阿花", "--db", db_}, &line), 0);
  EXPECT_NE(line.find("created account"), std::string::npos) << line;
  ASSERT_EQ(run({"add-user", "13800000000", "other", "--db", db_}, &line), 0) << "idempotent";
  EXPECT_NE(line.find("account exists"), std::string::npos) << line;

  Child server = spawn({"--port", "0", "--db", db_, "--grow-seconds", "5"});
  // Blocks until the server prints its address, so the test learns the port and knows when to
  // connect without sleeping.
  line = readLine(server.out);
  const std::string prefix = "listening on http://127.0.0.1:";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  int port = std::stoi(line.substr(prefix.size()));
  ASSERT_GT(port, 0);

  httplib::Client client("127.0.0.1", port);
  auto reply = client.Post("/dz/bteu/member/account/pwdPhoneLogin",
                           "{\"phone\":\"13800000000\",\"pwd\":\"demo-pass\",\"deviceInfo\":\"\"}", "application/json");
  ASSERT_TRUE(reply);
  Json envelope = parseObject(reply->body);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(cJSON_GetObjectItem(envelope.get(), "code")->valueint, 0) << reply->body;

  // SIGTERM's default action would make exitCode() return -1, so the 0 below shows that the
  // program catches the signal and exits by itself.
  ASSERT_EQ(kill(server.pid, SIGTERM), 0);
  EXPECT_EQ(exitCode(server), 0);
  EXPECT_EQ(readLine(spawn({"--help"}).out).rfind("usage:", 0), 0u);
}

// The token is printed once, on the line after the one scripts parse, and works; a token
// file's token is not printed at all.
TEST_F(BinaryTest, AdminPrintsItsTokenAfterTheListeningLine) {
  const std::string tokenFile = (dir_ / "admin-token").string();
  { std::ofstream(tokenFile) << "a-token-from-a-file-0123\n"; }
  struct Case {
    std::vector<std::string> flags;
    std::string token;  // the token that must work
    bool printed;
  };
  for (const Case& c : {Case{{"--admin"}, "", true}, Case{{"--admin-token-file", tokenFile}, "a-token-from-a-file-0123", false}}) {
    std::vector<std::string> args{"--port", "0", "--db", db_};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    Child server = spawn(args);
    std::string line = readLine(server.out);
    const std::string prefix = "listening on http://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    int port = std::stoi(line.substr(prefix.size()));
    std::string admin = readLine(server.out);
    const std::string consoleAt = "admin console on http://127.0.0.1:" + std::to_string(port) + "/admin/ token ";
    ASSERT_EQ(admin.rfind(consoleAt, 0), 0u) << admin;
    std::string token = c.printed ? admin.substr(consoleAt.size()) : c.token;
    if (c.printed) {
      EXPECT_EQ(token.size(), 64u);
    } else {
      EXPECT_EQ(admin.find(c.token), std::string::npos) << "a token kept in a file is not printed";
    }
    httplib::Client client("127.0.0.1", port);
    EXPECT_EQ(client.Get("/admin/api/accounts", {{"X-Admin-Token", token}})->status, 200);
    EXPECT_EQ(client.Get("/admin/api/accounts", {{"X-Admin-Token", token + "0"}})->status, 401);
    ASSERT_EQ(kill(server.pid, SIGTERM), 0);
    EXPECT_EQ(exitCode(server), 0);
  }
  { std::ofstream(tokenFile) << "short\n"; }
  EXPECT_EQ(run({"--port", "0", "--db", db_, "--admin-token-file", tokenFile}), 2);
  EXPECT_EQ(run({"--port", "0", "--db", db_, "--admin-token-file", (dir_ / "none").string()}), 2);
}

TEST_F(BinaryTest, ExitCodesSayWhatWentWrong) {
  EXPECT_EQ(run({"--bogus"}), 2);
  EXPECT_EQ(run({"--port", "seventy"}), 2);
  EXPECT_EQ(run({"add-user", "not-a-phone", "pw", "--db", db_}), 2);
  EXPECT_EQ(run({"--help"}), 0);
  // The command line is valid here but the database's parent folder does not exist, which gives 1
  // where a bad argument gives 2.
  EXPECT_EQ(run({"--db", (dir_ / "missing" / "x.db").string()}), 1);
}

// Two real servers on one database, as the tests and a room of testers run them: a token
// server 1 remembers, revoked by logins on server 2, is refused by server 1 within a second or
// so (before, it lived on there until its expiry). The wait is bounded by 15 s.
TEST_F(BinaryTest, ATokenRevokedOnOneServerIsRefusedByTheOther) {
  ASSERT_EQ(run({"add-user", "13800000000", "demo-pass", "--db", db_}), 0);
  Child servers[2] = {spawn({"--port", "0", "--db", db_}), spawn({"--port", "0", "--db", db_})};
  int ports[2];
  for (int i = 0; i < 2; ++i) {
    std::string line = readLine(servers[i].out);
    ASSERT_EQ(line.rfind("listening on http://127.0.0.1:", 0), 0u) << line;
    ports[i] = std::stoi(line.substr(line.rfind(':') + 1));
  }
  auto login = [](int port) {
    httplib::Client client("127.0.0.1", port);
    auto reply = client.Post("/dz/bteu/member/account/pwdPhoneLogin",
                             "{\"phone\":\"13800000000\",\"pwd\":\"demo-pass\",\"deviceInfo\":\"\"}",
                             "application/json");
    Json envelope = reply ? parseObject(reply->body) : nullptr;
    const cJSON* token = envelope ? cJSON_GetObjectItem(cJSON_GetObjectItem(envelope.get(), "data"), "token") : nullptr;
    return cJSON_IsString(token) ? std::string(token->valuestring) : std::string();
  };
  httplib::Client first("127.0.0.1", ports[0]);
  auto profileCode = [&first](const std::string& token) {
    auto reply = first.Get("/dz/bteu/member/member/getPersonalInfo", httplib::Headers{{"f-token", token}});
    Json envelope = reply ? parseObject(reply->body) : nullptr;
    return envelope ? cJSON_GetObjectItem(envelope.get(), "code")->valueint : -1;
  };
  std::string token = login(ports[0]);
  ASSERT_FALSE(token.empty());
  ASSERT_EQ(profileCode(token), 0);  // server 1 remembers it now
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(login(ports[1]).empty());  // the sixth revokes the first
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  int code = profileCode(token);
  // A poll for the other server's revocation to reach this one, not a wait for a set time.
  while (code == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    code = profileCode(token);
  }
  EXPECT_EQ(code, 1002) << "the revoked token is refused by the server that remembered it";
  for (Child& server : servers) {
    kill(server.pid, SIGTERM);
    EXPECT_EQ(exitCode(server), 0);
  }
}

// A nickname is printed into every profile reply, which must stay JSON text: bytes that are
// not UTF-8 are refused like a nickname that is too long, and nothing is stored.
TEST_F(BinaryTest, AddUserRefusesANicknameThatIsNotUtf8) {
  const struct {
    const char* what;
    std::string nickname;
  } cases[] = {
      {"ff fe", "\xff\xfe"},
      {"an overlong slash", "a\xc0\xaf"},
      {"a lone surrogate", "\xed\xa0\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80"},
      {"a cut sequence", "\xe6\x9d"},
      {"too long", std::string(65, 'n')},
  };
  std::string errors = (dir_ / "errors.txt").string();
  for (const auto& c : cases) {
    EXPECT_EQ(run({"add-user", "13800000000", "pw", "--nickname", c.nickname, "--db", db_}, nullptr, errors), 2)
        << c.what;
    std::ifstream file(errors);
    std::string message((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find("vk-devserver: add-user: nickname must be"), std::string::npos) << c.what << ": " << message;
  }
  std::string line;
  ASSERT_EQ(run({"add-user", "13800000000", "pw", "--nickname", "稻\xf0\x9f\x8c\xbe\xf4\x8f\xbf\xbf", "--db", db_}, &line), 0);
  EXPECT_NE(line.find("created account"), std::string::npos) << "the first account made it: nothing before was stored";
}

}  // namespace
}  // namespace vkdev
