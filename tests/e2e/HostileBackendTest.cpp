// The real vk-play, headless, against a backend that answers one endpoint in a hostile way and
// every other one as the real vk-devserver does (HostileBackend in front of it). One case per
// endpoint the player can trigger x each kind of bad reply. Each case logs in and brings the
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
// so the hostile answer starts exactly after the good preparation, however loaded the machine.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/HostileBackend.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using vktest::ChildProcess;
using vktest::HostileBackend;
using Mode = HostileBackend::Mode;

// For the silent rows only, so a silent backend costs seconds (the client's own bound is 20 s);
// the other rows keep 20 s, so a loaded machine cannot make a good answer late.
constexpr const char* kSilenceTimeoutSeconds = "5";
// Real-time bound of every wait for a line from a program.
constexpr int kLineTimeoutMs = 90 * 1000;

enum class Fault { NullData, NoMessage, NullMessage, WrongTypes, NonFinite, Reset, Silence };
const char* faultName(Fault f) {
  switch (f) {
    case Fault::NullData: return "NullData";
    case Fault::NoMessage: return "NoMessage";
    case Fault::NullMessage: return "NullMessage";
    case Fault::WrongTypes: return "WrongTypes";
    case Fault::NonFinite: return "NonFinite";
    case Fault::Reset: return "Reset";
    case Fault::Silence: return "Silence";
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
  int growSeconds;
  std::string prepare;    // good replies: the state before the tap
  std::string tap;
  std::string kept;       // the last good state, after a failure
  std::string succeeded;  // the state after a success (rows where the spoilt part is not read)
  const char* successToast;  // or null
};

const std::vector<Endpoint>& endpoints() {
  static const std::vector<Endpoint> table = {
      {"Login", "/dz/bteu/member/account/pwdPhoneLogin", true, false, false, false, 3600,
       std::string(kLogin) + kReclaim, "login 13800000001 secret123\n",
       "expect-balance points 100\nexpect-balance fertilizer 50\nexpect-node FOODSTUFF_LAND1\n", "", nullptr},
      {"Profile", "/dz/bteu/member/member/getPersonalInfo", true, true, true, true, 3600, std::string(kLogin) + kReclaim,
       "login 13800000001 secret123\n", std::string("expect-node FOODSTUFF_LAND1\n") + kDialogNoProfile, "",
       nullptr},
      {"LandList", "/dz/bteu/village/acre/getVillageMemberAcre", true, true, true, true, 3600,
       std::string(kLogin) + kReclaim, "login 13800000001 secret123\n",
       std::string("expect-balance points 100\nexpect-node FOODSTUFF_LAND1\n") + kDialogPoints100, "", nullptr},
      {"Reclamation", "/dz/bteu/village/acre/villageReclamation?villageAcreGradeEnum=FOODSTUFF_LAND", true, true,
       false, false, 3600, kLogin, "tap-node FOODSTUFF_LAND\nwait 0.5\ntap-node @OpenLandDilaog/@Button:2\n",
       "expect-no-node FOODSTUFF_LAND1\nexpect-balance points 100\n"
       "if-no-node @OpenLandDilaog tap-node FOODSTUFF_LAND\nwait 0.5\nexpect-node @OpenLandDilaog\n"
       "expect-text 粮食用地\n",
       "", nullptr},
      {"Cultivation", "/dz/bteu/village/acre/exchangeVillageAcre", false, false, false, false, 3600,
       std::string(kLogin) + kReclaim, "tap-node FOODSTUFF_LAND1\nwait 0.5\ntap-node @ParcelCultivateDialog/@Button:2\n",
       "expect-no-node @CropNode\nexpect-balance points 100\n", "expect-node @CropNode\nexpect-balance points 87.5\n",
       nullptr},
      {"Harvest", "/dz/bteu/village/acre/harvestOperation", false, false, false, false, 1,
       std::string(kLogin) + kReclaim + kPlant + "wait-real 1.5\n" + kReload, "tap-node @CropNode\n",
       "expect-node @CropNode\nexpect-balance points 87.5\n", "", "收获成功"},
      {"PointExchange", "/dz/bteu/village/acre/fruitingOperate", false, false, false, false, 3600,
       std::string(kLogin) + kReclaim + kPlant + kReload, "tap-node @CropNode\nwait 0.5\nconfirm 2\n",
       "expect-balance points 87.5\nexpect-dialog none\n", "expect-balance points 89.5\n", "兑换成功"},
      {"Manure", "/dz/bteu/village/manure/spreadManure", false, false, false, false, 3600,
       std::string(kLogin) + "drag 270 60 60 60 10\ndrag 270 60 60 60 10\nwait 0.5\n",
       "tap-node @TMXTiledMap/>@Button\nwait 0.5\nconfirm 5\n", "expect-balance fertilizer 50\n",
       "expect-balance fertilizer 45\n", "施肥成功"},
  };
  return table;
}

// What the backend answers for the tap under a fault, and whether the player should see it
// fail: a success whose spoilt "data" the client does not read is still a success.
struct Plan {
  Mode mode;
  bool fails;
};
Plan planFor(const Endpoint& e, Fault f) {
  switch (f) {
    case Fault::NullData: return {Mode::NullData, e.dataRead};
    case Fault::NoMessage: return {Mode::NoMessage, true};
    case Fault::NullMessage: return {Mode::NullMessage, true};
    case Fault::WrongTypes: return {e.dataRead ? Mode::WrongTypesInData : Mode::WrongTypesInEnvelope, true};
    case Fault::NonFinite: return {e.numbersInData ? Mode::NonFiniteInData : Mode::NonFiniteInEnvelope, true};
    case Fault::Reset: return {Mode::Reset, true};
    case Fault::Silence: return {Mode::Silence, true};
  }
  return {Mode::NullData, false};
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

  ChildProcess backend;
  ASSERT_TRUE(backend.start({server, "--port", "0", "--db", db, "--grow-seconds",
                             std::to_string(endpoint.growSeconds)}));
  std::string line;
  ASSERT_TRUE(backend.readLine(line, kLineTimeoutMs));
  const std::string prefix = "listening on http://127.0.0.1:";
  ASSERT_TRUE(startsWith(line, prefix.c_str())) << line;
  HostileBackend hostile("127.0.0.1", std::atoi(line.c_str() + prefix.size()));
  ASSERT_TRUE(hostile.start());

  const std::string script = endpoint.prepare + "echo arm\nwait-file armed\n" + endpoint.tap +
                             "wait-idle 60\necho disarm\nwait-file disarmed\nwait 0.5\n" +
                             (plan.fails ? endpoint.kept : endpoint.succeeded) +
                             // A tap's answer, whatever it was, gives the village back.
                             (endpoint.background ? "" : "expect-loading off\n");
  const std::string scriptFile = tmp.path() + "session.vks";
  ASSERT_TRUE(writeFile(scriptFile, script));
  const std::string out = tmp.path() + "out/";
  std::vector<std::string> argv = {binary("hosts/desktop/vk-play"), "--headless", "--backend", hostile.baseUrl(),
                                   "--data", tmp.path() + "data", "--out", out, "--script", scriptFile};
  if (fault == Fault::Silence) {
    argv.push_back("--http-timeout");
    argv.push_back(kSilenceTimeoutSeconds);
  }
  ChildProcess play;
  ASSERT_TRUE(play.start(argv));

  std::vector<std::string> before, after;  // vk-play's lines before "arm" and from it on
  bool armed = false;
  size_t copies = 0, reused = 0;
  while (play.readLine(line, kLineTimeoutMs)) {
    (armed ? after : before).push_back(line);
    if (line == "arm") {
      hostile.arm(endpoint.target, plan.mode);
      armed = true;
      ASSERT_TRUE(writeFile(out + "armed", ""));
    } else if (line == "disarm") {
      // Nothing is in flight any more (wait-idle): every copy the client sent has arrived.
      copies = hostile.armedCopies();
      reused = hostile.armedOnReusedConnection();
      hostile.disarm();
      ASSERT_TRUE(writeFile(out + "disarmed", ""));
    }
  }
  int status = 0;
  ASSERT_TRUE(play.wait(kLineTimeoutMs, &status));
  std::string transcript;
  for (const std::string& l : after) transcript += "  " + l + "\n";
  std::string requests;
  for (const std::string& r : hostile.received()) requests += "  " + r + "\n";
  SCOPED_TRACE("vk-play from the tap on:\n" + transcript + "requests received:\n" + requests);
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
                                                              Fault::Silence)),
                         caseName);

}  // namespace
