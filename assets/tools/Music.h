// Music: the six background tracks (out/music/*.ogg), synthesised from sines and seeded
// noise and encoded as Ogg Vorbis with fixed serial numbers, so they come out the same on
// every run.
#pragma once

#include <string>

namespace assets {

// Writes every track below out/music; false when a track could not be encoded or written.
bool writeMusic(const std::string& out);

}  // namespace assets
