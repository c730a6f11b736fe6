// make_assets: draws the game's shipped content into a folder: the village map with its tileset,
// the sprite sheets (plist + PNG) and the music. Everything is drawn from code with fixed
// seeds, so running it twice gives byte-identical files.
//
// Usage: make_assets OUTDIR [--preview FILE.png]
// Needs cairo, pango (with a CJK font: WenQuanYi Micro Hei), zlib, libvorbisenc.
#include <cstdio>
#include <string>

#include "Common.h"
#include "Music.h"
#include "Sheets.h"
#include "VillageMap.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_assets OUTDIR [--preview FILE.png]\n");
    return 2;
  }
  const std::string out = argv[1];
  assets::makeDirs(out + "/scene");
  assets::makeDirs(out + "/ui");
  assets::makeDirs(out + "/music");
  bool ok = true;
  ok = assets::writeTileset(out) && ok;
  ok = assets::writeMap(out) && ok;
  ok = assets::writeSheets(out) && ok;
  ok = assets::writeMusic(out) && ok;
  if (argc >= 4 && std::string(argv[2]) == "--preview") ok = assets::writePreview(argv[3]) && ok;
  if (!ok) std::fprintf(stderr, "make_assets: writing failed\n");
  return ok ? 0 : 1;
}
