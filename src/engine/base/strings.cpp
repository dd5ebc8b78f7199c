/*
 * Turns numbers into text and offers small string helpers, with no state shared between them.
 */
#include "engine/base/strings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hv {

std::string fixed(double value, int decimals) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
  // to_chars rounds exactly as printf's %.*f does, without the format parsing.
  char buf[400];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::max(0, decimals));
  // The largest double has 309 digits before the point, so only a large decimals count can
  // overflow the buffer.
  if (ec != std::errc()) {
    std::snprintf(buf, sizeof buf, "%.*e", decimals, value);
    end = buf + std::strlen(buf);
  }
  std::string s(buf, end);
  // Drops the sign of a rounded zero: -0.001 with 2 decimals gives "0.00".
  if (s[0] == '-') {
    bool allZero = true;
    for (size_t i = 1; i < s.size(); ++i)
      if (s[i] != '0' && s[i] != '.') allZero = false;
    if (allZero) s.erase(0, 1);
  }
  return s;
}

// Shortest text that reads back to the same value, like a game engine prints reals.
std::string toText(float v) {
  char buf[32];
  // Nine digits tell any two floats apart, so the loop ends with an exact match; NaN never
  // compares equal and simply keeps the last print.
  for (int p = 1; p <= 9; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, static_cast<double>(v));
    if (std::strtof(buf, nullptr) == v) break;
  }
  return buf;
}

std::string toText(double v) {
  char buf[40];
  // Doubles need up to 17 digits.
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

std::string formatIndexed(std::string_view fmt, const std::string* args, size_t count) {
  std::string out;
  out.reserve(fmt.size() + 16);
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '{') {
      size_t j = i + 1;
      size_t index = 0;
      bool digits = false;
      // Takes at most five digits, so index cannot overflow.
      while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && j - i < 6) {
        index = index * 10 + static_cast<size_t>(fmt[j] - '0');
        digits = true;
        ++j;
      }
      // Anything else stays as written: "{0} of {2}" with two arguments keeps its "{2}". Inserted
      // text is not scanned again.
      if (digits && j < fmt.size() && fmt[j] == '}' && index < count) {
        out += args[index];
        i = j;
        continue;
      }
    }
    out.push_back(fmt[i]);
  }
  return out;
}

// substr shortens to what s has, so a short s just compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test comes first because the subtraction would wrap around for a short s.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace hv
