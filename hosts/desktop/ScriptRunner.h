// ScriptRunner: runs a vk-play session script, one command a line ('#' starts a comment).
//
//   login PHONE PASSWORD      logout
//   tap X Y                   drag X1 Y1 X2 Y2 [STEPS]      pinch X Y FROM TO
//   tap-node NAME|PATH        (the centre of the node; PATH: see PlaySession::findNode)
//   wait S                    S seconds of game time at 60 frames a second
//   wait-real S               S seconds of real time (the backend's clock), frames stepping
//   wait-idle [TIMEOUT]       until no backend request is queued or in flight (default 20 s)
//   confirm [AMOUNT]          cancel        (the open host dialog or login form)
//   shot NAME                 dump NAME     (NAME.png / NAME.json in the output folder)
//   expect-toast TEXT         a toast containing TEXT was shown since the previous expect-toast
//   expect-node NAME|PATH     expect-no-node NAME|PATH
//   expect-frame NAME FRAME   the node, or a sprite or image below it, shows that sprite frame
//   expect-text TEXT          a Text node on screen contains TEXT
//   expect-text-in PATH TEXT  a Text node at or below the node shows exactly TEXT
//   expect-balance KIND N     the loaded profile's points, fertilizer or yuanBao is N
//   expect-dialog KIND        the open host dialog: none, login, fertilization or exchange
//   expect-web TEXT           a web page whose URL contains TEXT was opened since the previous
//                             expect-web or expect-no-web (tokens show as "<token>")
//   expect-no-web             no web page was opened since the previous one of the two
//   expect-scene TYPE         the running scene is of that type (MainScene, LoginScene, ...)
//   expect-loading on|off     the host's loading indicator (either HUD's) is up or not
//   tap-login CONTROL         taps the login form's phone, password, submit or cancel
//   type TEXT                 types into the login form's focused field
//   wait-file NAME [TIMEOUT]  frames step (no game time) until NAME exists in the output folder
//                             (default 20 s of real time); the e2e driver answers requests
//                             that way
//   relogin                   logout, then login with the last login's phone and password
//   if-node NAME|PATH COMMAND...     if-no-node NAME|PATH COMMAND...
//                             run COMMAND only when the node is there / is not there
//   echo TEXT
// Coordinates are design units (origin bottom-left), within 100000 of the origin. A tap, a
// tap-node target or a drag's end that falls outside the frame fails the script: the no-border
// policy cuts one axis of the design area, and no finger reaches there. Waits are
// 0..3600 s, drag STEPS 1..1000 and a confirm AMOUNT not negative. The whole script is checked before it
// runs: an unknown command or a malformed line is reported with its line number (exit 2). A
// failed expectation or wait prints the line number and what was seen (exit 1).
#pragma once

#include <string>
#include <vector>

namespace vkplay {

class DesktopHost;
class PlaySession;

struct ScriptLine {
  int number = 0;
  std::string command;
  std::vector<std::string> args;
  std::string rest;  // everything after the command, for texts with spaces
  // if-node / if-no-node: the command runs only when `conditionNode` is there (or is not).
  std::string conditionNode;
  bool conditionWanted = true;
};

class ScriptRunner {
 public:
  ScriptRunner(PlaySession& session, DesktopHost& host, std::string outDir);
  // Credentials given on the command line, for relogin.
  void setLogin(std::string phone, std::string password) {
    lastPhone_ = std::move(phone);
    lastPassword_ = std::move(password);
  }

  // Parses `text`; false with `error` ("LINE: message") on the first bad line.
  static bool parse(const std::string& text, std::vector<ScriptLine>& out, std::string& error);
  // Runs the lines; 0 when every one passed, 1 at the first failure (reported on stderr).
  int run(const std::vector<ScriptLine>& lines);

 private:
  bool execute(const ScriptLine& line, std::string& failure);
  std::string outPath(const std::string& name, const char* extension) const;

  PlaySession& session_;
  DesktopHost& host_;
  std::string outDir_;
  size_t toastsChecked_ = 0;
  size_t pagesChecked_ = 0;
  // The last login's credentials, for relogin (in memory only).
  std::string lastPhone_;
  std::string lastPassword_;
};

}  // namespace vkplay
