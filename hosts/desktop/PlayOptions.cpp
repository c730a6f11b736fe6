// The vk-play command line.
#include "hosts/desktop/PlayOptions.h"

#include <cerrno>
#include <cstdlib>

namespace vkplay {

namespace {

// Accepts plain decimal digits only, so signs, spaces and fractions are refused. The limit of five
// characters keeps the value at 99999 or less, which strtol can convert without overflow before
// the range test. `out` is written only on success. "00414" passes as 414; "0" and "8193" fail.
bool parseSide(const std::string& text, int& out) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < 1 || value > 8192) return false;
  out = static_cast<int>(value);
  return true;
}

bool parseSize(const std::string& text, int& width, int& height) {
  // Splits at the first 'x'. "414x736" gives 414 and 736, while "414x736x2" fails because the
  // second part, "736x2", contains a letter. A missing side such as "x736" fails as empty text.
  size_t x = text.find('x');
  if (x == std::string::npos) return false;
  return parseSide(text.substr(0, x), width) && parseSide(text.substr(x + 1), height);
}

}  // namespace

// Returns a string literal, so the caller must not free it. The defaults and ranges quoted in the
// text are typed by hand: a change to PlayOptions or to the checks in parsePlayOptions() has to be
// repeated here.
const char* playUsage() {
  return "usage: vk-play [options]\n"
         "  --headless          no window: step frames by hand (scripts, screenshots)\n"
         "  --backend URL       backend base URL (scheme and host, no trailing slash)\n"
         "  --web URL           web-page base URL (default: the backend URL + /h5)\n"
         "  --data DIR          writable folder: settings, downloaded pictures, decoded sheets\n"
         "  --size WxH          window size in pixels (default 414x736); a landscape window\n"
         "                      shows a portrait frame between bars\n"
         "  --script FILE       run a session script, then exit (see hosts/desktop/README.md)\n"
         "  --out DIR           where shot and dump write (default DATA/shots)\n"
         "  --dump-scene FILE   write the scene tree as JSON when the session ends\n"
         "  --phone P --password W   log in at start\n"
         "  --open-links        open web pages with xdg-open (otherwise they are only printed)\n"
         "  --hud game|host     the game's own HUD (default), or the host's stand-ins for comparison\n"
         "  --renderer cairo|gl the software renderer (default), or OpenGL ES through EGL (falls\n"
         "                      back to cairo with a note where GL is not available)\n"
         "  --shots-also-with cairo|gl  headless: every shot NAME.png is also drawn by that\n"
         "                      renderer as NAME.cairo.png or NAME.gl.png (the same moment)\n"
         "  --assets DIR        the game's content folder (default: found from the executable)\n"
         "  --http-timeout S    give up on a backend that does not connect or falls silent for S\n"
         "                      seconds, 1..600 (default 20)\n"
         "  --help              this text\n"
         "keys in the window: Esc quits, F12 writes a screenshot, F5 logs out\n";
}

// Reads the arguments from left to right, and a flag given twice keeps its last value. Parsing
// stops at the first problem with `error` set, but `out` is not rolled back: it keeps what earlier
// flags stored, so it should be used only after a true result.
bool parsePlayOptions(const std::vector<std::string>& args, PlayOptions& out, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Takes the argument after the flag and moves the loop's index past it, so the value is not
    // read as a flag in the next round. The next argument is taken whatever it looks like, even
    // one that begins with dashes. Empty values are refused because an empty string in PlayOptions
    // stands for "not given".
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        error = flag + " needs a value";
        return false;
      }
      into = args[++i];
      if (into.empty()) {
        error = flag + " needs a non-empty value";
        return false;
      }
      return true;
    };
    if (flag == "--help" || flag == "-h") {
      // Parsing goes on after this flag, so a later mistake on the same line still makes the whole
      // call fail.
      out.help = true;
    } else if (flag == "--headless") {
      out.headless = true;
    } else if (flag == "--open-links") {
      out.openLinks = true;
    } else if (flag == "--backend") {
      // Trailing slashes are dropped so that a path such as "/h5" can be appended without doubling
      // the slash.
      if (!value(out.backendUrl)) return false;
      while (!out.backendUrl.empty() && out.backendUrl.back() == '/') out.backendUrl.pop_back();
    } else if (flag == "--web") {
      if (!value(out.webUrl)) return false;
      while (!out.webUrl.empty() && out.webUrl.back() == '/') out.webUrl.pop_back();
    } else if (flag == "--data") {
      if (!value(out.dataDir)) return false;
    } else if (flag == "--size") {
      // Held in a local string first, since the option is stored as two numbers and the error
      // message needs the text as it was typed.
      std::string size;
      if (!value(size)) return false;
      if (!parseSize(size, out.width, out.height)) {
        error = "--size must be WxH in pixels, each side 1..8192 (got \"" + size + "\")";
        return false;
      }
    } else if (flag == "--script") {
      if (!value(out.scriptFile)) return false;
    } else if (flag == "--out") {
      if (!value(out.outDir)) return false;
    } else if (flag == "--dump-scene") {
      if (!value(out.dumpSceneFile)) return false;
    } else if (flag == "--phone") {
      if (!value(out.phone)) return false;
    } else if (flag == "--password") {
      if (!value(out.password)) return false;
    } else if (flag == "--renderer") {
      std::string name;
      if (!value(name)) return false;
      if (!engine::parseRendererKind(name, out.renderer)) {
        error = "--renderer must be cairo or gl (got \"" + name + "\")";
        return false;
      }
    } else if (flag == "--shots-also-with") {
      std::string name;
      if (!value(name)) return false;
      if (!engine::parseRendererKind(name, out.secondRenderer)) {
        error = "--shots-also-with must be cairo or gl (got \"" + name + "\")";
        return false;
      }
      // Set only once the name has been accepted. Until then secondRenderer's initial GL has no
      // meaning, because this flag tells whether a second renderer was asked for at all.
      out.secondShots = true;
    } else if (flag == "--hud") {
      std::string hud;
      if (!value(hud)) return false;
      if (hud != "game" && hud != "host") {
        error = "--hud must be game or host (got \"" + hud + "\")";
        return false;
      }
      out.gameHud = hud == "game";
    } else if (flag == "--assets") {
      if (!value(out.assetsDir)) return false;
    } else if (flag == "--http-timeout") {
      std::string seconds;
      if (!value(seconds)) return false;
      int parsed = 0;
      // Borrows the digit parser of --size and tightens its upper limit: 600 passes, while 601
      // gets through parseSide() and is refused here. Zero cannot be entered, so it stays free to
      // mean the client's own timeout.
      if (!parseSide(seconds, parsed) || parsed > 600) {
        error = "--http-timeout must be whole seconds, 1..600 (got \"" + seconds + "\")";
        return false;
      }
      out.httpTimeoutSeconds = parsed;
    } else {
      error = "unknown option \"" + flag + "\"";
      return false;
    }
  }
  // Checked after the loop because the two flags may come in either order. Both empty is fine and
  // means no login at start; the comparison fails only when exactly one is set.
  if (out.phone.empty() != out.password.empty()) {
    error = "--phone and --password go together";
    return false;
  }
  return true;
}

}  // namespace vkplay
