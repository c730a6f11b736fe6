// FuzzFolder: a scratch folder the fuzzers' inputs may refer to, holding a small tileset
// picture (PNG and JPEG), an external tileset, an object template, a sheet texture and the
// shipped village tileset and sheet textures, so that loads of the seeds (the shipped map and
// sheets among them) get past file lookup and exercise the picture and layer code too.
// Log lines are off while fuzzing; VK_FUZZ_LOG=1 keeps them, to see why a seed is refused.
#pragma once

#include <string>

namespace fuzzsupport {

// Made once per process (under /tmp) and left for the system to clean; ends with "/".
const std::string& fuzzFolder();

}  // namespace fuzzsupport
