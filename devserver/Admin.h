// The admin interface of vk-devserver (--admin): the console page under /admin/ and its JSON
// API under /admin/api/, on the game's own port. Without --admin the server has no Admin and
// nothing under /admin/ answers but the game's 404.
//
// Safety: every API request needs the admin token in the X-Admin-Token header (compared in
// constant time; never logged); a state change is a POST with a JSON body that must come from
// the console's own origin when a browser sends it (Origin equal to http://Host, Sec-Fetch-Site
// same-origin), so another page in the tester's browser cannot drive it. The page itself (HTML,
// script, style: static text without any data) loads without the token and asks for it.
//
// It also sits on the game's path: takeFault() gives the fault armed for a game request and
// record() puts each request with its reply into the console's log.
#pragma once

#include "devserver/Accounts.h"
#include "devserver/AdminFaults.h"
#include "devserver/AdminLog.h"
#include "devserver/AdminStore.h"
#include "devserver/Farm.h"
#include "devserver/HttpServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vkdev {

class Admin {
 public:
  // Borrowed parts outlive the Admin. `endpoints` are the game's paths after "/dz/bteu/".
  Admin(std::string token, Database& db, Accounts& accounts, Farm& farm, std::vector<std::string> endpoints,
        std::function<int64_t()> nowMs);

  static bool owns(const std::string& path);
  // Answers a request under /admin (any thread; account creation hashes a password, so a
  // worker's). *logLine gets what the server's log says of it (never the token).
  void handle(const HttpRequest& request, HttpRespond respond, std::string* logLine);

  // The fault armed for a game request's path, counted as used.
  std::optional<Fault> takeFault(const std::string& path);
  void record(const HttpRequest& request, const HttpResponse& response, double ms, const std::optional<Fault>& fault);

 private:
  struct Reply {
    int status = 200;
    Json data;          // {"ok":true,"data":...}
    std::string error;  // {"ok":false,"error":...} when set
  };
  using Handler = std::function<Reply(const HttpRequest&, const cJSON* body)>;
  struct Route {
    const char* method;
    Handler run;
  };

  void addRoutes();
  bool tokenMatches(const std::string& given) const;
  static HttpResponse json(const Reply& reply);
  static Reply fail(int status, std::string error);
  static Reply done(Json data = nullptr);
  // The account a body names by "userId" or "phone"; 0 with *reply set when none.
  int64_t userIn(const cJSON* body, Reply* reply, bool optional = false);

  std::string token_;
  Accounts& accounts_;
  Farm& farm_;
  AdminStore store_;
  AdminLog log_;
  FaultTable faults_;
  std::vector<std::string> endpoints_;
  std::function<int64_t()> nowMs_;
  std::map<std::string, Route> routes_;
};

}  // namespace vkdev
