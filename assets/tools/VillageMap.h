// VillageMap: the village map (vk-main.tmx: one ground layer and the object groups of the
// decorations, lands and parcels), its tileset (vk-tiles.tsx and .png), and a preview
// picture of the whole village for checking them by eye.
#pragma once

#include <string>

namespace assets {

// Writes out/scene/vk-tiles.png and vk-tiles.tsx at `density` pixels per design unit; false
// when a file could not be written.
bool writeTileset(const std::string& out, double density);
// Writes out/scene/vk-main.tmx for the tileset of `density`: tile size, object positions and
// sizes in that density's pixels, so the map measures the same in design units at each.
bool writeMap(const std::string& out, double density);
// A picture of the whole village as the game composes it (ground, decorations,
// square, open lands with parcels and a few crops), one pixel per design unit, written to path
// as PNG.
bool writePreview(const std::string& path);

}  // namespace assets
