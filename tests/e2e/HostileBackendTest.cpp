// The real vk-play, headless, against the real vk-devserver, which answers one endpoint in a
// hostile way through its admin API's faults (devserver/README.md) and every other one as ever.
// One case per endpoint the player can trigger x each kind of bad (or slow) reply. Each case logs in and brings the
// village to the state just before the tap with good replies, then arms the hostile answer,
// taps, and checks:
// - what the player sees: a toast with a text, and none of the success texts (profile and land
//   list are loaded in the background and toast nothing: there the HUD must keep showing the
//   last good profile, never none or zeros);
// - the last good state: balances and lands as they were (the script's expect lines);
// - the backend got the tap's request exactly once (a reset came on a reused connection, where
//   a client is tempted to resend; a read that changes nothing may come twice);
// - after a tap, the loading indicator is down again.
// The session script is written by the test; it hands over with "echo arm" / "wait-file armed"
// so the hostile answer starts exactly after the good preparation, however loaded the machine,
// and with "echo ripen" / "wait-file ripe" for a crop made ripe through the admin API (crops
// never ripen with time here). The requests the backend received are read from its admin log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cjson/cJSON.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using vktest::ChildProcess;

// For the silent rows only, so a silent backend costs seconds (the client's own bound is 20 s);
// the other rows keep 20 s, so a loaded machine cannot make a good answer late.
constexpr const char* kSilenceTimeoutSeconds = "5";
// Real-time bound of every wait for a line from a program.
constexpr int kLineTimeoutMs = 90 * 1000;
// Crops ripen only when the test makes them ripe.
constexpr const char* kGrowSeconds = "3600";
constexpr const char* kAdminToken = "hostile-backend-test-admin-token";
constexpr const char* kPrefix = "/dz/bteu/";

enum class Fault { NullData, NoMessage, NullMessage, WrongTypes, NonFinite, Reset, Silence, Delay };
const char* faultName(Fault f) {
  switch (f) {
    case Fault::NullData: return "NullData";
    case Fault::NoMessage: return "NoMessage";
    case Fault::NullMessage: return "NullMessage";
    case Fault::WrongTypes: return "WrongTypes";
    case Fault::NonFinite: return "NonFinite";
    case Fault::Reset: return "Reset";
    case Fault::Silence: return "Silence";
    case Fault::Delay: return "Delay";
  }
  return "?";
}

// A new account: 100 points, 50 fertilizer. Reclaiming the first food land is free; rice costs
// 12.5 points, its harvest brings 20, an exchange of 2 brings 2 points.
const char* const kLogin = "login 13800000001 secret123\nwait-idle\nwait 0.5\nexpect-balance points 100\n";
const char* const kReclaim =
    "tap-node FOODSTUFF_LAND\nwait 0.5\ntap-node @OpenLandDilaog/@Button:2\nwait-idle\nwait 1\n"
    "expect-node FOODSTUFF_LAND1\n";
const char* const kPlant =
    "tap-node FOODSTUFF_LAND1\nwait 0.5\ntap-node @ParcelCultivateDialog/@Button:2\nwait-idle\nwait 1\n"
    "expect-node @CropNode\nexpect-balance points 87.5\n";
// The cultivation dialog offers the points of the profile in memory, the bar shows the host's.
// A failed land list is asked for again after 1 s of game time, the loading dialog up (taking
// every tap) until the answer.
const char* const kDialogPoints100 =
    "wait 1.5\nwait-idle\nwait 0.5\ntap-node FOODSTUFF_LAND1\nwait 0.5\nexpect-text 可用100.00\n";
// A login over a session starts a new one: when its profile fails to load, the former session's
// profile is not carried over (it might be another account's), so the dialog offers none.
const char* const kDialogNoProfile =
    "wait 1.5\nwait-idle\nwait 0.5\ntap-node FOODSTUFF_LAND1\nwait 0.5\nexpect-text 可用0.00\n";
// A crop planted a moment ago is known by its order number once the village is loaded again.
const char* const kReload = "relogin\nwait-idle\nwait 1\nexpect-node @CropNode\n";

struct Endpoint {
  const char* name;
  const char* target;     // path and query as sent
  bool dataRead;          // the client reads "data" of a success (else code 0 alone is success)
  bool numbersInData;     // the success's "data" holds numbers
  bool background;        // loaded without a tap of its own: toasts nothing
  bool pureRead;          // changes nothing on the backend
  std::string prepare;    // good replies: the state before the tap
  std::string tap;
  std::string kept;       // the last good state, after a failure
  std::string succeeded;  // the state after a success (rows where the spoilt part is not read)
  const char* successToast;  // or null
};

const std::vector<Endpoint>& endpoints() {
  static const std::vector<Endpoint> table = {
      {"Login", "/dz/bteu/member/account/pwdPhoneLogin", true, false, false, false,
       std::string(kLogin) + kReclaim, "login 13800000001 secret123\n",
       "expect-balance points 100\nexpect-balance fertilizer 50\nexpect-node FOODSTUFF_LAND1\n", "", nullptr},
      {"Profile", "/dz/bteu/member/member/getPersonalInfo", true, true, true, true, std::string(kLogin) + kReclaim,
       "login 13800000001 secret123\n", std::string("expect-node FOODSTUFF_LAND1\n") + kDialogNoProfile, "",
       nullptr},
      {"LandList", "/dz/bteu/village/acre/getVillageMemberAcre", true, true, true, true,
       std::string(kLogin) + kReclaim, "login 13800000001 secret123\n",
       std::string("expect-balance points 100\nexpect-node FOODSTUFF_LAND1\n") + kDialogPoints100, "", nullptr},
      {"Reclamation", "/dz/bteu/village/acre/villageReclamation?villageAcreGradeEnum=FOODSTUFF_LAND", true, true,
       false, false, kLogin, "tap-node FOODSTUFF_LAND\nwait 0.5\ntap-node @OpenLandDilaog/@Button:2\n",
       "expect-no-node FOODSTUFF_LAND1\nexpect-balance points 100\n"
       "if-no-node @OpenLandDilaog tap-node FOODSTUFF_LAND\nwait 0.5\nexpect-node @OpenLandDilaog\n"
       "expect-text 粮食用地\n",
       "", nullptr},
      {"Cultivation", "/dz/bteu/village/acre/exchangeVillageAcre", false, false, false, false,
       std::string(kLogin) + kReclaim, "tap-node FOODSTUFF_LAND1\nwait 0.5\ntap-node @ParcelCultivateDialog/@Button:2\n",
       "expect-no-node @CropNode\nexpect-balance points 100\n", "expect-node @CropNode\nexpect-balance points 87.5\n",
       nullptr},
      {"Harvest", "/dz/bteu/village/acre/harvestOperation", false, false, false, false,
       std::string(kLogin) + kReclaim + kPlant + "echo ripen\nwait-file ripe\n" + kReload, "tap-node @CropNode\n",
       "expect-node @CropNode\nexpect-balance points 87.5\n", "", "收获成功"},
      {"PointExchange", "/dz/bteu/village/acre/fruitingOperate", false, false, false, false,
       std::string(kLogin) + kReclaim + kPlant + kReload, "tap-node @CropNode\nwait 0.5\nconfirm 2\n",
       "expect-balance points 87.5\nexpect-dialog none\n", "expect-balance points 89.5\n", "兑换成功"},
      {"Manure", "/dz/bteu/village/manure/spreadManure", false, false, false, false,
       std::string(kLogin) + "drag 270 60 60 60 10\ndrag 270 60 60 60 10\nwait 0.5\n",
       "tap-node @TMXTiledMap/>@Button\nwait 0.5\nconfirm 5\n", "expect-balance fertilizer 50\n",
       "expect-balance fertilizer 45\n", "施肥成功"},
  };
  return table;
}

// The fault the backend's admin API arms for the tap's endpoint (faults/arm without the
// endpoint), and whether the player should see the tap fail: a success whose spoilt "data" the
// client does not read is still a success, and a slow answer is an answer.
struct Plan {
  std::string fault;
  bool fails;
};
Plan planFor(const Endpoint& e, Fault f) {
  switch (f) {
    // The action runs; a success's "data" is null.
    case Fault::NullData: return {R"("kind":"null-data")", e.dataRead};
    // Not run: {"code":500,"data":null} and {"code":500,"message":null,"data":null}.
    case Fault::NoMessage: return {R"("kind":"no-message","apply":false)", true};
    case Fault::NullMessage: return {R"("kind":"null-message","apply":false)", true};
    // In "data" every text becomes a number and every number a text; where the client reads no
    // data, the envelope's code and message instead ({"code":"500","message":12345}).
    case Fault::WrongTypes:
      return {e.dataRead ? R"("kind":"wrong-type","field":"*")" : R"("kind":"wrong-type","field":"code,message","apply":false)",
              true};
    // Every number in "data" becomes 1e999, or the envelope's code where data holds none.
    case Fault::NonFinite:
      return {e.numbersInData ? R"("kind":"out-of-range","field":"*")"
                              : R"("kind":"out-of-range","field":"code","apply":false)",
              true};
    // Read, not run: the connection is reset without a byte, or never answered.
    case Fault::Reset: return {R"("kind":"reset")", true};
    case Fault::Silence: return {R"("kind":"silence")", true};
    // Run, and answered 1.5 s late: well inside the client's 20 s.
    case Fault::Delay: return {R"("kind":"delay","delayMs":1500)", false};
  }
  return {"", false};
}

// The backend's admin API: faults, ripe crops and the request log.
class Admin {
 public:
  explicit Admin(int port) : client_("127.0.0.1", port) {}

  bool post(const std::string& call, const std::string& body) {
    auto reply = client_.Post("/admin/api/" + call, {{"X-Admin-Token", kAdminToken}}, body, "application/json");
    return reply && reply->status == 200;
  }
  // The game requests logged after the one with id `since` ("since" 0: all), oldest first.
  std::unique_ptr<cJSON, void (*)(cJSON*)> log(int64_t since) {
    auto reply = client_.Get("/admin/api/log?limit=1000&since=" + std::to_string(since), {{"X-Admin-Token", kAdminToken}});
    cJSON* body = reply && reply->status == 200 ? cJSON_Parse(reply->body.c_str()) : nullptr;
    cJSON* data = body ? cJSON_DetachItemFromObjectCaseSensitive(body, "data") : nullptr;
    cJSON_Delete(body);  // the envelope; its data lives on in the returned handle
    return {data, [](cJSON* item) { cJSON_Delete(item); }};
  }
  int64_t lastId() {
    auto entries = log(0);
    const cJSON* last = entries ? cJSON_GetArrayItem(entries.get(), cJSON_GetArraySize(entries.get()) - 1) : nullptr;
    const cJSON* id = last ? cJSON_GetObjectItemCaseSensitive(last, "id") : nullptr;
    return cJSON_IsNumber(id) ? static_cast<int64_t>(id->valuedouble) : 0;
  }

 private:
  httplib::Client client_;
};

std::string member(const cJSON* entry, const char* name) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(entry, name);
  return cJSON_IsString(item) ? item->valuestring : "";
}

// "METHOD path?query", as the client sent it.
std::string target(const cJSON* entry) {
  std::string query = member(entry, "query");
  return member(entry, "path") + (query.empty() ? "" : "?" + query);
}

std::string binary(const char* relative) {
  const char* dir = std::getenv("VK_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/" + relative;
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

bool runToEnd(const std::vector<std::string>& argv) {
  ChildProcess child;
  int status = 0;
  return child.start(argv) && child.wait(kLineTimeoutMs, &status) && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

using Case = std::tuple<size_t, Fault>;

class HostileBackendTest : public ::testing::TestWithParam<Case> {};

TEST_P(HostileBackendTest, FailsClearlyKeepsStateSendsOnce) {
  const Endpoint& endpoint = endpoints()[std::get<0>(GetParam())];
  const Fault fault = std::get<1>(GetParam());
  const Plan plan = planFor(endpoint, fault);
  vktest::TempDir tmp;
  const std::string db = tmp.path() + "backend.db";
  const std::string server = binary("devserver/vk-devserver");
  ASSERT_TRUE(runToEnd({server, "add-user", "13800000001", "secret123", "--nickname", "小明", "--db", db}));

  const std::string tokenFile = tmp.path() + "admin-token";
  ASSERT_TRUE(writeFile(tokenFile, std::string(kAdminToken) + "\n"));
  ChildProcess backend;
  ASSERT_TRUE(backend.start({server, "--port", "0", "--db", db, "--grow-seconds", kGrowSeconds,
                             "--admin-token-file", tokenFile}));
  std::string line;
  ASSERT_TRUE(backend.readLine(line, kLineTimeoutMs));
  const std::string prefix = "listening on http://127.0.0.1:";
  ASSERT_TRUE(startsWith(line, prefix.c_str())) << line;
  const std::string backendUrl = line.substr(std::string("listening on ").size());
  Admin admin(std::atoi(line.c_str() + prefix.size()));
  std::string path = std::string(endpoint.target).substr(0, std::string(endpoint.target).find('?'));
  const std::string armBody = R"({"endpoint":")" + path.substr(std::string(kPrefix).size()) + R"(",)" + plan.fault + "}";

  const std::string script = endpoint.prepare + "echo arm\nwait-file armed\n" + endpoint.tap +
                             "wait-idle 60\necho disarm\nwait-file disarmed\nwait 0.5\n" +
                             (plan.fails ? endpoint.kept : endpoint.succeeded) +
                             // A tap's answer, whatever it was, gives the village back.
                             (endpoint.background ? "" : "expect-loading off\n");
  const std::string scriptFile = tmp.path() + "session.vks";
  ASSERT_TRUE(writeFile(scriptFile, script));
  const std::string out = tmp.path() + "out/";
  std::vector<std::string> argv = {binary("hosts/desktop/vk-play"), "--headless", "--backend", backendUrl,
                                   "--data", tmp.path() + "data", "--out", out, "--script", scriptFile};
  if (fault == Fault::Silence) {
    argv.push_back("--http-timeout");
    argv.push_back(kSilenceTimeoutSeconds);
  }
  ChildProcess play;
  ASSERT_TRUE(play.start(argv));

  std::vector<std::string> before, after;  // vk-play's lines before "arm" and from it on
  bool armed = false;
  int64_t armedAfter = 0;  // the last logged request before the fault
  size_t copies = 0, reused = 0;
  std::string requests;
  while (play.readLine(line, kLineTimeoutMs)) {
    (armed ? after : before).push_back(line);
    if (line == "ripen") {
      ASSERT_TRUE(admin.post("parcels/ripen", "{}"));
      ASSERT_TRUE(writeFile(out + "ripe", ""));
    } else if (line == "arm") {
      armedAfter = admin.lastId();
      ASSERT_TRUE(admin.post("faults/arm", armBody)) << armBody;
      armed = true;
      ASSERT_TRUE(writeFile(out + "armed", ""));
    } else if (line == "disarm") {
      // Nothing is in flight any more (wait-idle): every copy the client sent has arrived.
      auto entries = admin.log(armedAfter);
      const cJSON* entry = nullptr;
      cJSON_ArrayForEach(entry, entries.get()) {
        requests += "  " + member(entry, "method") + " " + target(entry) + " -> " + member(entry, "ending") + " " +
                    member(entry, "fault") + "\n";
        if (target(entry) != endpoint.target) continue;
        ++copies;
        const cJSON* sequence = cJSON_GetObjectItemCaseSensitive(entry, "sequence");
        if (cJSON_IsNumber(sequence) && sequence->valueint > 1) ++reused;
      }
      ASSERT_TRUE(admin.post("faults/clear", "{}"));
      ASSERT_TRUE(writeFile(out + "disarmed", ""));
    }
  }
  int status = 0;
  ASSERT_TRUE(play.wait(kLineTimeoutMs, &status));
  std::string transcript;
  for (const std::string& l : after) transcript += "  " + l + "\n";
  SCOPED_TRACE("vk-play from the tap on:\n" + transcript + "requests received from the tap on:\n" + requests);
  ASSERT_TRUE(armed) << "the preparation failed";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the session script failed (see its stderr)";

  if (fault == Fault::Reset) {
    EXPECT_GE(reused, 1u) << "the reset must come on a reused connection";
  }

  std::vector<std::string> toasts;
  for (const std::string& l : after) {
    if (startsWith(l, "toast:")) toasts.push_back(l.size() > 7 ? l.substr(7) : "");
  }
  const char* successTexts[] = {"收获成功", "兑换成功", "施肥成功"};
  if (plan.fails) {
    if (!endpoint.background) {
      EXPECT_FALSE(toasts.empty()) << "a failure must be shown";
    }
    for (const std::string& t : toasts) {
      EXPECT_FALSE(t.empty()) << "a toast without a text";
      for (const char* success : successTexts) {
        EXPECT_EQ(t.find(success), std::string::npos) << t;
      }
    }
    // The HUD keeps showing the last good profile: never none, unreadable or another one.
    std::string lastProfile;
    for (const std::string& l : before) {
      if (startsWith(l, "user: ")) lastProfile = l;
    }
    for (const std::string& l : after) {
      if (startsWith(l, "user: ")) {
        EXPECT_EQ(l, lastProfile) << "the HUD was handed another profile";
      }
    }
  } else if (endpoint.successToast) {
    bool shown = false;
    for (const std::string& t : toasts) shown = shown || t.find(endpoint.successToast) != std::string::npos;
    EXPECT_TRUE(shown) << "the success toast " << endpoint.successToast;
  }
  if (endpoint.pureRead && copies == 2) {
    // libcurl sends a read again on a fresh connection when a reused one dies before any byte
    // of an answer: allowed for requests that change nothing.
  } else {
    EXPECT_EQ(copies, 1u) << "the backend must receive the tap's request exactly once";
  }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return std::string(endpoints()[std::get<0>(info.param)].name) + "_" + faultName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryEndpointEveryFault, HostileBackendTest,
                         ::testing::Combine(::testing::Range<size_t>(0, 8),
                                            ::testing::Values(Fault::NullData, Fault::NoMessage, Fault::NullMessage,
                                                              Fault::WrongTypes, Fault::NonFinite, Fault::Reset,
                                                              Fault::Silence, Fault::Delay)),
                         caseName);

}  // namespace
