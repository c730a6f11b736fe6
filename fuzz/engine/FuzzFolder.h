// FuzzFolder: a scratch folder the fuzzers' inputs may refer to, holding a small tileset
// picture, an external tileset and a sheet texture, so that loads get past file lookup and
// exercise the picture and layer code too.
#pragma once

#include <string>

namespace fuzzsupport {

// Made once per process (under /tmp) and left for the system to clean; ends with "/".
const std::string& fuzzFolder();

}  // namespace fuzzsupport
