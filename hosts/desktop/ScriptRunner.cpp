// vk-play session scripts.
#include "hosts/desktop/ScriptRunner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "core/services/UserService.h"
#include "engine/base/Node.h"
#include "engine/base/Scene.h"
#include "engine/base/Stage.h"
#include "engine/gfx/Sprite.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "hosts/desktop/DesktopHost.h"
#include "hosts/desktop/PlaySession.h"

namespace vkplay {

using engine::Node;
using engine::Vec2;

namespace {

// Bounds on a command's arguments, both inclusive and not counting the command word itself. They
// are checked while parsing, so execute() can index the required arguments without testing the
// size again.
struct CommandShape {
  size_t minArgs;
  size_t maxArgs;
  // It also sends the line through rangeProblem(), so a command with one name among its numbers
  // has to stay false and be checked by hand in parseLine(), as wait-file is.
  bool numeric;  // every argument must be a number
};

// The vocabulary parseLine() accepts. A new command needs an entry here and a branch in execute();
// with the entry alone it would parse and then pass without doing a thing. The table is built on
// the first call. The commands that allow 1000 arguments take free text, which they read from the
// line's `rest` rather than word by word.
const std::map<std::string, CommandShape>& commands() {
  static const std::map<std::string, CommandShape> table = {
      {"login", {2, 2, false}},        {"logout", {0, 0, false}},
      {"tap", {2, 2, true}},           {"drag", {4, 5, true}},
      {"pinch", {4, 4, true}},         {"tap-node", {1, 1, false}},
      {"wait", {1, 1, true}},          {"wait-real", {1, 1, true}},
      {"wait-idle", {0, 1, true}},     {"confirm", {0, 1, true}},
      {"cancel", {0, 0, false}},       {"shot", {1, 1, false}},
      {"dump", {1, 1, false}},         {"expect-toast", {1, 1000, false}},
      {"expect-node", {1, 1, false}},  {"expect-no-node", {1, 1, false}},
      {"expect-frame", {2, 2, false}}, {"expect-text", {1, 1000, false}},
      {"expect-balance", {2, 2, false}}, {"expect-dialog", {1, 1, false}},
      {"relogin", {0, 0, false}},      {"echo", {0, 1000, false}},
      {"expect-web", {1, 1000, false}}, {"expect-no-web", {0, 0, false}},
      {"expect-scene", {1, 1, false}}, {"expect-loading", {1, 1, false}},
      {"tap-login", {1, 1, false}},    {"type", {1, 1000, false}},
      {"wait-file", {1, 2, false}},    {"expect-text-in", {2, 1000, false}},
  };
  return table;
}

// True when the whole string is one finite number: "12", "-0.5" and "1e3" pass, "12px", "nan" and
// "1e999" do not. `value` is left untouched on failure, so callers set their default first.
bool isNumber(const std::string& text, double* value = nullptr) {
  // strtod consumes nothing from an empty string and leaves `end` on the terminator, which would
  // otherwise pass the check below as the number 0.
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  if (value) *value = v;
  return true;
}

// Ranges the numbers of a script may take, so every wait ends, a gesture stays a gesture and
// each value fits the float or int it becomes.
constexpr double kMaxCoordinate = 100000;  // design units, either side of the origin
constexpr double kMaxWaitSeconds = 3600;
// Counts the moves of a drag, not its distance.
constexpr double kMaxDragSteps = 1000;

// Empty when the line's numbers are in range, else what is wrong with the first one that is not.
std::string rangeProblem(const std::string& command, const std::vector<std::string>& args) {
  // The index matters only for drag, whose fifth argument (i == 4) is a step count while the first
  // four are coordinates.
  for (size_t i = 0; i < args.size(); ++i) {
    double v = 0;
    if (!isNumber(args[i], &v)) continue;
    const std::string quoted = "\"" + args[i] + "\"";
    if (command == "wait" || command == "wait-real" || command == "wait-idle") {
      if (v < 0 || v > kMaxWaitSeconds) return quoted + " must be 0..3600 seconds";
    } else if (command == "drag" && i == 4) {
      // The floor comparison refuses fractions: "drag 10 20 30 40 2.5" is rejected here, where the
      // cast to int in execute() would quietly turn it into 2 steps.
      if (v < 1 || v > kMaxDragSteps || std::floor(v) != v) {
        return quoted + " must be a whole number of steps, 1..1000";
      }
    } else if (command == "confirm") {
      // execute() passes -1 to the host when confirm has no argument, so a negative amount written
      // in a script would be mistaken for "none given".
      if (v < 0) return quoted + " must not be negative";
    } else if (command == "tap" || command == "drag" || command == "pinch") {
      if (std::fabs(v) > kMaxCoordinate) {
        return quoted + " must be within 100000 design units";
      }
    }
  }
  return std::string();
}

// A gesture off the frame's pixels is one no finger can make: refusing it means a script that
// passes has touched only what a player sees.
bool onFrame(const Vec2& at, const std::string& what, std::string& failure) {
  // `failure` is written only when the point is off the frame, so calls can be chained with || and
  // the message is about the first point that failed.
  if (PlaySession::isOnFrame(at)) return true;
  char point[64];
  std::snprintf(point, sizeof point, "(%.1f, %.1f)", at.x, at.y);
  failure = what + " at " + point + " is outside the frame (on screen: " + PlaySession::describeVisibleArea() + ")";
  return false;
}

// For arguments parseLine() has already checked; text that is not a number gives 0 rather than an
// error.
double num(const std::string& text) {
  double v = 0;
  isNumber(text, &v);
  return v;
}

// Output names stay inside the output folder.
bool isPlainName(const std::string& name) {
  // The leading dot rule refuses "..", and hidden files with it.
  if (name.empty() || name[0] == '.') return false;
  for (char c : name) {
    if (c == '/' || c == '\\') return false;
  }
  return true;
}

// Gathers the strings in tree order, a parent before its children. An invisible node cuts off its
// whole subtree, so a text under a hidden panel does not count as shown even if its own flag says
// visible.
void collectTexts(Node* node, std::vector<std::string>& out) {
  if (!node || !node->isVisible()) return;
  if (auto* text = dynamic_cast<engine::ui::Text*>(node)) out.push_back(text->getString());
  for (Node* child : node->getChildren()) collectTexts(child, out);
}

// Unlike collectTexts(), this does not look at visibility: the frames of hidden nodes are listed
// too.
void collectFrames(Node* node, std::vector<std::string>& out) {
  if (!node) return;
  if (auto* sprite = dynamic_cast<engine::Sprite*>(node)) out.push_back(sprite->getSpriteFrameName());
  // Image widgets show frames too (the HUD's level badge).
  if (auto* image = dynamic_cast<engine::ui::ImageView*>(node)) out.push_back(image->getImage().getName());
  for (Node* child : node->getChildren()) collectFrames(child, out);
}

// NONE doubles as "no such control": parseLine() refuses the line on it, so execute() gets a real
// control for each tap-login.
LoginFormNode::Control loginControl(const std::string& name) {
  if (name == "phone") return LoginFormNode::Control::PHONE;
  if (name == "password") return LoginFormNode::Control::PASSWORD;
  if (name == "submit") return LoginFormNode::Control::SUBMIT;
  if (name == "cancel") return LoginFormNode::Control::CANCEL;
  return LoginFormNode::Control::NONE;
}

// Quotes a list for a failure message and cuts it at `limit`: 15 items with the default give the
// first 12 and then ", ...". An empty list reads "nothing", so the message is still a sentence.
std::string joined(const std::vector<std::string>& items, size_t limit = 12) {
  std::string out;
  for (size_t i = 0; i < items.size() && i < limit; ++i) {
    if (i) out += ", ";
    out += "\"" + items[i] + "\"";
  }
  if (items.size() > limit) out += ", ...";
  return out.empty() ? "nothing" : out;
}

}  // namespace

// The folder gets its trailing slash once here, "out" becoming "out/", so names can simply be
// appended. An empty folder stays empty, since a lone "/" would point at the root; output then
// goes to the working directory.
ScriptRunner::ScriptRunner(PlaySession& session, DesktopHost& host, std::string outDir)
    : session_(session), host_(host), outDir_(outDir.empty() || outDir.back() == '/' ? outDir : outDir + "/") {}

namespace {

// One line without its comment; false with `error` when it is malformed. An empty line gives
// an empty command.
bool parseLine(const std::string& raw, int number, ScriptLine& line, std::string& error) {
  // Reading by words also skips tabs and the "\r" of a file with Windows line ends.
  std::istringstream words(raw);
  line.number = number;
  if (!(words >> line.command)) return true;
  std::string word;
  while (words >> word) line.args.push_back(word);
  // The first match is the command itself, as only blanks can stand before it.
  size_t at = raw.find(line.command) + line.command.size();
  size_t first = raw.find_first_not_of(" \t\r", at);
  size_t last = raw.find_last_not_of(" \t\r");
  // `rest` keeps the spacing between words that `args` loses: "  echo hi  there " gives args "hi"
  // and "there" but rest "hi  there". Without arguments `first` is npos and rest stays empty.
  if (first != std::string::npos && last >= first) line.rest = raw.substr(first, last - first + 1);

  // A condition is taken off and the remainder parsed as a line of its own. For "if-node word_map
  // tap 100 200" the rest is "word_map tap 100 200", inner is " tap 100 200", and the result is a
  // tap line that carries word_map as its condition.
  if (line.command == "if-node" || line.command == "if-no-node") {
    if (line.args.size() < 2) {
      error = std::to_string(number) + ": " + line.command + " takes a node and a command";
      return false;
    }
    // A copy, because `line` and its arguments are replaced below before the name is stored.
    std::string node = line.args[0];
    bool wanted = line.command == "if-node";
    std::string inner = line.rest.substr(line.rest.find(node) + node.size());
    std::string innerCommand;
    std::istringstream(inner) >> innerCommand;
    // Checked before the recursive call, so that call goes one level deep at most; a line has room
    // for a single condition.
    if (innerCommand == "if-node" || innerCommand == "if-no-node") {
      error = std::to_string(number) + ": conditions do not nest";
      return false;
    }
    ScriptLine nested;
    if (!parseLine(inner, number, nested, error)) return false;
    // The condition is set after the move, which would overwrite it.
    line = std::move(nested);
    line.conditionNode = node;
    line.conditionWanted = wanted;
    return true;
  }

  auto found = commands().find(line.command);
  if (found == commands().end()) {
    error = std::to_string(number) + ": unknown command \"" + line.command + "\"";
    return false;
  }
  const CommandShape& shape = found->second;
  if (line.args.size() < shape.minArgs || line.args.size() > shape.maxArgs) {
    error = std::to_string(number) + ": " + line.command + " takes " + std::to_string(shape.minArgs) +
            (shape.maxArgs != shape.minArgs ? " or more" : "") + " argument(s), got " +
            std::to_string(line.args.size());
    return false;
  }
  // All arguments are tested before any range, because rangeProblem() passes over what is not a
  // number.
  if (shape.numeric) {
    for (const std::string& arg : line.args) {
      if (!isNumber(arg)) {
        error = std::to_string(number) + ": " + line.command + ": \"" + arg + "\" is not a number";
        return false;
      }
    }
  }
  if (shape.numeric) {
    std::string problem = rangeProblem(line.command, line.args);
    if (!problem.empty()) {
      error = std::to_string(number) + ": " + line.command + ": " + problem;
      return false;
    }
  }
  // Only the optional second argument is a number, with the same bounds as the other waits.
  if (line.command == "wait-file" && line.args.size() > 1) {
    double v = 0;
    if (!isNumber(line.args[1], &v) || v < 0 || v > kMaxWaitSeconds) {
      error = std::to_string(number) + ": wait-file: \"" + line.args[1] + "\" must be 0..3600 seconds";
      return false;
    }
  }
  if (line.command == "tap-login" && loginControl(line.args[0]) == LoginFormNode::Control::NONE) {
    error = std::to_string(number) + ": tap-login: \"" + line.args[0] +
            "\" is not phone, password, submit or cancel";
    return false;
  }
  if (line.command == "expect-loading" && line.args[0] != "on" && line.args[0] != "off") {
    error = std::to_string(number) + ": expect-loading takes on or off";
    return false;
  }
  if ((line.command == "shot" || line.command == "dump" || line.command == "wait-file") &&
      !isPlainName(line.args[0])) {
    error = std::to_string(number) + ": " + line.command + ": \"" + line.args[0] +
            "\" must be a plain file name";
    return false;
  }
  return true;
}

}  // namespace

// Stops at the first bad line, with its number in `error`; the lines before it are already in
// `out`, so the caller should use `out` only on true.
bool ScriptRunner::parse(const std::string& text, std::vector<ScriptLine>& out, std::string& error) {
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    // Blank and comment lines are counted too, so the numbers match what an editor shows.
    ++number;
    // A '#' starts a comment wherever it stands, also inside the text of echo, type or login, so
    // none of these can contain one.
    size_t hash = raw.find('#');
    if (hash != std::string::npos) raw.erase(hash);
    ScriptLine line;
    if (!parseLine(raw, number, line, error)) return false;
    if (!line.command.empty()) out.push_back(std::move(line));
  }
  return true;
}

// Returns 0 when every line passed and 1 at the first failure; the lines after it are not run,
// since they would build on a state that was never reached.
int ScriptRunner::run(const std::vector<ScriptLine>& lines) {
  for (const ScriptLine& line : lines) {
    std::string failure;
    if (!execute(line, failure)) {
      std::fprintf(stderr, "script line %d: %s: %s\n", line.number, line.command.c_str(), failure.c_str());
      return 1;
    }
    // Asked after each command, because the window can go away during the frames a command steps
    // while the command itself reports success.
    if (!session_.isOpen()) {
      std::fprintf(stderr, "script line %d: the window was closed\n", line.number);
      return 1;
    }
  }
  return 0;
}

std::string ScriptRunner::outPath(const std::string& name, const char* extension) const {
  std::string file = name;
  if (file.size() < 5 || file.compare(file.size() - 4, 4, extension) != 0) file += extension;
  return outDir_ + file;
}

// Runs one parsed line. False means the script has failed and `failure` says why; the line number
// and command are added by run(). Argument counts, and the numbers of numeric commands, are taken
// as checked by parseLine().
bool ScriptRunner::execute(const ScriptLine& line, std::string& failure) {
  const std::string& c = line.command;
  const std::vector<std::string>& a = line.args;
  // The node is looked up when the line's turn comes, not at parse time, so the commands before it
  // decide the outcome. An unmet condition skips the command and counts as success.
  if (!line.conditionNode.empty() &&
      (PlaySession::findNode(line.conditionNode) != nullptr) != line.conditionWanted) {
    return true;
  }
  if (c == "login") {
    // Kept for relogin; logout does not clear them.
    lastPhone_ = a[0];
    lastPassword_ = a[1];
    host_.login(a[0], a[1]);
  } else if (c == "relogin") {
    if (lastPhone_.empty()) {
      failure = "no login to repeat";
      return false;
    }
    host_.logout();
    // One frame passes between the two calls, so the logout is seen by a frame before the new
    // login starts.
    session_.step();
    host_.login(lastPhone_, lastPassword_);
  } else if (c == "logout") {
    host_.logout();
    session_.step();
  } else if (c == "tap") {
    const Vec2 at(num(a[0]), num(a[1]));
    if (!onFrame(at, "the tap", failure)) return false;
    session_.tap(at);
  } else if (c == "drag") {
    int steps = a.size() > 4 ? static_cast<int>(num(a[4])) : 10;
    const Vec2 from(num(a[0]), num(a[1])), to(num(a[2]), num(a[3]));
    // Only the two ends are tested. The frame is a rectangle, so the straight line between two
    // points on it stays on it as well.
    if (!onFrame(from, "the drag's start", failure) || !onFrame(to, "the drag's end", failure)) return false;
    session_.drag(from, to, steps);
  } else if (c == "pinch") {
    session_.pinch(Vec2(num(a[0]), num(a[1])), static_cast<float>(num(a[2])), static_cast<float>(num(a[3])));
  } else if (c == "tap-node") {
    Node* node = PlaySession::findNode(a[0]);
    if (!node) {
      failure = "no node named \"" + a[0] + "\" in the running scene";
      return false;
    }
    // Taken at the moment of the tap: a node that is still moving is hit where it is now, so a
    // script should wait for an animation to end first.
    const Vec2 at = PlaySession::centreOf(node);
    if (!onFrame(at, "\"" + a[0] + "\"", failure)) return false;
    session_.tap(at);
  } else if (c == "wait") {
    session_.runFor(num(a[0]));
  } else if (c == "wait-real") {
    session_.runForRealTime(num(a[0]));
  } else if (c == "wait-idle") {
    double timeout = a.empty() ? 20.0 : num(a[0]);
    if (!session_.waitIdle(timeout)) {
      failure = "the backend was still busy after " + std::to_string(timeout) + " s";
      return false;
    }
  } else if (c == "confirm") {
    // -1 stands for "no amount given"; parsing has refused negative amounts, so the two cannot be
    // confused.
    if (!host_.confirm(a.empty() ? -1.0 : num(a[0]), failure)) return false;
    session_.step();
  } else if (c == "cancel") {
    if (!host_.cancel(failure)) return false;
    session_.step();
  } else if (c == "shot") {
    std::string path = outPath(a[0], ".png");
    if (!session_.screenshot(path)) {
      failure = "cannot write " + path;
      return false;
    }
    std::printf("shot: %s\n", path.c_str());
    // stdout is buffered when it goes to a pipe or file; flushing keeps it in step with the
    // failures on stderr and lets a reader use the picture at once.
    std::fflush(stdout);
  } else if (c == "dump") {
    std::string path = outPath(a[0], ".json");
    if (!session_.dumpScene(path)) {
      failure = "cannot write " + path;
      return false;
    }
  } else if (c == "expect-toast") {
    const std::vector<std::string>& log = host_.toastLog();
    // Each toast can satisfy one check at most, and a match also passes over the older ones. With
    // "Saved", "Sold", "Full" in the log, expecting "Sold" moves the mark to 2, and expecting
    // "Saved" afterwards fails. Checks must therefore follow the order in which toasts appear.
    for (size_t i = toastsChecked_; i < log.size(); ++i) {
      if (log[i].find(line.rest) != std::string::npos) {
        toastsChecked_ = i + 1;
        return true;
      }
    }
    failure = "no toast with \"" + line.rest + "\"; seen since the last check: " +
              joined(std::vector<std::string>(log.begin() + static_cast<long>(toastsChecked_), log.end()));
    return false;
  } else if (c == "expect-node" || c == "expect-no-node") {
    bool wanted = c == "expect-node";
    if ((PlaySession::findNode(a[0]) != nullptr) != wanted) {
      failure = wanted ? "no node named \"" + a[0] + "\"" : "a node named \"" + a[0] + "\" is still there";
      return false;
    }
  } else if (c == "expect-frame") {
    Node* node = PlaySession::findNode(a[0]);
    if (!node) {
      failure = "no node named \"" + a[0] + "\"";
      return false;
    }
    std::vector<std::string> frames;
    // Takes in the node's whole subtree, so a button passes when one of its child sprites shows
    // the frame. The name must match exactly.
    collectFrames(node, frames);
    for (const std::string& frame : frames) {
      if (frame == a[1]) return true;
    }
    failure = "\"" + a[0] + "\" shows " + joined(frames) + ", not \"" + a[1] + "\"";
    return false;
  } else if (c == "expect-text") {
    std::vector<std::string> texts;
    collectTexts(engine::Stage::getInstance()->getRunningScene(), texts);
    for (const std::string& text : texts) {
      // A part of the text is enough here, while expect-text-in compares the full string.
      if (text.find(line.rest) != std::string::npos) return true;
    }
    failure = "no text with \"" + line.rest + "\"; on screen: " + joined(texts, 30);
    return false;
  } else if (c == "expect-text-in") {
    Node* node = PlaySession::findNode(a[0]);
    if (!node) {
      failure = "no node named \"" + a[0] + "\"";
      return false;
    }
    // Cuts the node path off the free text and keeps inner spacing: with rest "title  Level 5" and
    // node "title", want becomes "Level 5" once the blanks are erased.
    std::string want = line.rest.substr(line.rest.find(a[0]) + a[0].size());
    want.erase(0, want.find_first_not_of(" \t"));
    std::vector<std::string> texts;
    collectTexts(node, texts);
    for (const std::string& text : texts) {
      if (text == want) return true;
    }
    failure = "\"" + a[0] + "\" shows " + joined(texts, 30) + ", not \"" + want + "\"";
    return false;
  } else if (c == "expect-balance") {
    UserInfo* profile = UserService::getUserInfo();
    double want = 0;
    // Checked here because the first argument is a name, which keeps the command out of the
    // numeric checks at parse time.
    if (!isNumber(a[1], &want)) {
      failure = "\"" + a[1] + "\" is not a number";
      return false;
    }
    if (!profile) {
      failure = "no profile is loaded";
      return false;
    }
    // NAN marks an unknown balance name; 0 would not do, as it is a balance a player can have.
    double have = a[0] == "points" ? profile->villagePoint
                  : a[0] == "fertilizer" ? profile->villageFertilizer
                  : a[0] == "yuanBao" ? profile->yuanBao
                  : NAN;
    if (std::isnan(have)) {
      failure = "unknown balance \"" + a[0] + "\" (points, fertilizer or yuanBao)";
      return false;
    }
    // A small tolerance, because the values are compared as doubles and a fraction such as 0.1 has
    // no exact form.
    if (std::fabs(have - want) > 1e-6) {
      failure = a[0] + " is " + std::to_string(have) + ", not " + std::to_string(want);
      return false;
    }
  } else if (c == "expect-web" || c == "expect-no-web") {
    const std::vector<std::string>& log = host_.webLog();
    // Copied before the mark moves, so the failure messages can still list what was opened. Pages
    // have a mark of their own, apart from the toasts'.
    std::vector<std::string> seen(log.begin() + static_cast<long>(pagesChecked_), log.end());
    if (c == "expect-no-web") {
      // Moved in both outcomes, so the next web check looks only at pages opened after this one.
      pagesChecked_ = log.size();
      if (seen.empty()) return true;
      failure = "pages were opened: " + joined(seen);
      return false;
    }
    for (size_t i = pagesChecked_; i < log.size(); ++i) {
      if (log[i].find(line.rest) != std::string::npos) {
        pagesChecked_ = i + 1;
        return true;
      }
    }
    failure = "no page with \"" + line.rest + "\"; opened since the last check: " + joined(seen);
    return false;
  } else if (c == "expect-scene") {
    engine::Scene* scene = engine::Stage::getInstance()->getRunningScene();
    std::string type = scene ? scene->typeName() : "none";
    if (type != a[0]) {
      failure = "the running scene is " + type + ", not " + a[0];
      return false;
    }
  } else if (c == "expect-loading") {
    bool wanted = a[0] == "on";
    if (host_.isLoading() != wanted) {
      failure = std::string("the loading indicator is ") + (wanted ? "not up" : "still up");
      return false;
    }
  } else if (c == "tap-login") {
    engine::Vec2 at;
    if (!host_.loginControlCentre(loginControl(a[0]), at)) {
      failure = "the login form is not up";
      return false;
    }
    session_.tap(at);
  } else if (c == "type") {
    // Typing needs an open form; a tap-login on phone or password would normally come first to
    // choose the field.
    if (!host_.loginForm().open) {
      failure = "the login form is not up";
      return false;
    }
    host_.typeText(line.rest);
  } else if (c == "wait-file") {
    double timeout = a.size() > 1 ? num(a[1]) : 20.0;
    // The runner writes the file into the output folder as given on the command line (relative
    // to the working directory), so it is looked for there, not through the game's file search.
    const std::filesystem::path path = outDir_ + a[0];
    auto exists = [&] {
      std::error_code error;
      // The overload with an error code does not throw; a path that cannot be examined counts as
      // not there yet, and the wait goes on until the timeout.
      return std::filesystem::exists(path, error);
    };
    if (!session_.waitFor(exists, timeout)) {
      failure = path.string() + " did not appear within " + std::to_string(timeout) + " s";
      return false;
    }
  } else if (c == "expect-dialog") {
    const HostOverlay& overlay = *host_.overlay();
    // The login form is asked first, so it is the one reported if an overlay dialog is open at the
    // same time.
    std::string open = host_.loginForm().open ? "login"
                       : overlay.dialog().kind == HostOverlay::Dialog::FERTILIZATION ? "fertilization"
                       : overlay.dialog().kind == HostOverlay::Dialog::EXCHANGE      ? "exchange"
                                                                                     : "none";
    if (open != a[0]) {
      failure = "the open host dialog is " + open + ", not " + a[0];
      return false;
    }
  } else if (c == "echo") {
    std::printf("%s\n", line.rest.c_str());
    std::fflush(stdout);
  }
  return true;
}

}  // namespace vkplay
