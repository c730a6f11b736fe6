#include "engine/base/NumberText.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace engine {
namespace {

locale_t cLocale() {
  // Made once, kept for the process's life (newlocale of "C" cannot fail for want of files).
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// Switches the calling thread to the "C" locale until destroyed.
class CLocaleScope {
 public:
  CLocaleScope() : previous_(cLocale() ? uselocale(cLocale()) : static_cast<locale_t>(0)) {}
  ~CLocaleScope() {
    if (previous_) uselocale(previous_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};

}  // namespace

double strtodC(const char* text, char** end) {
  if (locale_t locale = cLocale()) return strtod_l(text, end, locale);
  return std::strtod(text, end);
}

int snprintfC(char* buffer, size_t size, const char* format, ...) {
  CLocaleScope scope;
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}

std::string formatC(const char* format, double value) {
  CLocaleScope scope;
  // "%f" of a large value can run to hundreds of digits: size the text first.
  const int length = std::snprintf(nullptr, 0, format, value);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), format, value);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace engine
