// PlayOptions: the command line of vk-play, parsed into one value. Pure: no engine here, so the
// parser is tested on its own.
#pragma once

#include <string>
#include <vector>

#include "engine/render/RendererKind.h"

namespace vkplay {

struct PlayOptions {
  bool headless = false;
  std::string backendUrl;  // empty: the build setting
  std::string webUrl;      // empty: the backend URL + "/h5" when a backend is given, else the build setting
  std::string dataDir;     // empty: the engine's per-user data folder
  int width = 414;         // frame size, pixels
  int height = 736;
  std::string scriptFile;
  std::string outDir;      // screenshots and dumps; empty: "<data>/shots"
  std::string dumpSceneFile;
  std::string phone;
  std::string password;
  bool openLinks = false;
  bool gameHud = true;     // --hud game (default) or --hud host
  // --renderer cairo (default) or gl
  engine::RendererKind renderer = engine::RendererKind::CAIRO;
  // --shots-also-with cairo|gl (headless): each shot also drawn by that renderer, NAME.R.png
  bool secondShots = false;
  engine::RendererKind secondRenderer = engine::RendererKind::GL;
  std::string assetsDir;   // empty: found next to the executable or in the source tree
  // Seconds the HTTP client waits to connect and, once connected, for the next byte; 0: the
  // backend client's own (20 s). For tests of a backend that falls silent.
  int httpTimeoutSeconds = 0;
  bool help = false;
};

// Parses argv[1..]. False with `error` set for an unknown flag, a missing value or a bad one
// (a size that is not WxH with 1..8192 on each side, --phone without --password, a --hud other
// than game or host, an --http-timeout that is not 1..600).
bool parsePlayOptions(const std::vector<std::string>& args, PlayOptions& out, std::string& error);

const char* playUsage();

}  // namespace vkplay
