// make_assets: draws the game's shipped content into a folder: the village map with its tileset
// and the sprite sheets (plist + PNG) once per reference density, each into its own folder
// (small/, medium/, large/: 10/23, 24/23 and 48/23 pixels per design unit, the content scale
// factors the launch chooses), and the music once. Every density is drawn by the same code in
// design units, with fixed seeds, so running it twice gives byte-identical files.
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
  bool ok = true;
  for (const assets::Density& d : assets::kDensities) {
    const std::string folder = out + "/" + d.folder;
    assets::makeDirs(folder + "/scene");
    assets::makeDirs(folder + "/ui");
    ok = assets::writeTileset(folder, d.pixelsPerUnit) && ok;
    ok = assets::writeMap(folder, d.pixelsPerUnit) && ok;
    ok = assets::writeSheets(folder, d.pixelsPerUnit) && ok;
  }
  assets::makeDirs(out + "/music");
  ok = assets::writeMusic(out) && ok;
  if (argc >= 4 && std::string(argv[2]) == "--preview") ok = assets::writePreview(argv[3]) && ok;
  if (!ok) std::fprintf(stderr, "make_assets: writing failed\n");
  return ok ? 0 : 1;
}
