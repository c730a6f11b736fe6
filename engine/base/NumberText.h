// NumberText: numbers to and from text the same way whatever the process's C locale.
// A process may run with a locale whose decimal point is a comma: a JVM takes the user's, and
// under de_DE.UTF-8 "%f" of 10 gives "10,000000" and strtod("2.5") stops at the '.'. What goes
// on the wire and into files (request bodies, maps, sprite sheets, settings) is read and written
// here, always with the '.' of the "C" locale.
// Thread-safe: the "C" locale is applied to the calling thread for the call only.
#pragma once

#include <cstddef>
#include <string>

namespace engine {

// strtod as in the "C" locale.
double strtodC(const char* text, char** end);

// snprintf as in the "C" locale.
int snprintfC(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The whole text of `format` applied to one double, as in the "C" locale.
std::string formatC(const char* format, double value);

}  // namespace engine
