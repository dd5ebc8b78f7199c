/*
 * Chooses the density and safe insets for the interface: a value forced by flag first, then an
 * environment variable, then what was reported. Flags and variables go through the same parsers,
 * so both accept the same text. Forced values stay in two globals until clearForced() empties
 * them.
 */
#include "engine/platform/display.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/base/log.h"

namespace hv {

namespace {

std::optional<float> gForcedDpi;
std::optional<SafeInsets> gForcedInsets;

std::optional<float> parseNumber(const std::string& text, float lo, float hi) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  // The whole text must be used up, so "160px" fails because strtof stops at the "p". The finite
  // test is needed for "nan", which would pass both range comparisons.
  if (end != text.c_str() + text.size() || !std::isfinite(v) || v < lo || v > hi) return std::nullopt;
  return v;
}

const char* envValue(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

}  // namespace

std::optional<float> Display::parseDpi(const std::string& text) {
  return parseNumber(text, kMinDpi, kMaxDpi);
}

std::optional<SafeInsets> Display::parseInsets(const std::string& text) {
  std::vector<float> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const auto v = parseNumber(
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), 0, 4096);
    // An empty piece fails here, so "1,2,3," is refused for its trailing comma, while "1,2,3" gets
    // through the loop and fails the count below.
    if (!v) return std::nullopt;
    parts.push_back(*v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts.size() != 4) return std::nullopt;
  return SafeInsets{parts[0], parts[1], parts[2], parts[3]};
}

std::string Display::forceDpi(const std::string& text) {
  const auto v = parseDpi(text);
  // Returning before the assignment keeps an earlier forced value when the new text is bad.
  if (!v) return "--dpi: not a density from 60 to 1000 dots per inch: \"" + text + "\"";
  gForcedDpi = v;
  return {};
}

std::string Display::forceSafeInsets(const std::string& text) {
  const auto v = parseInsets(text);
  if (!v)
    return "--safe-insets: not four pixel counts LEFT,TOP,RIGHT,BOTTOM from 0 to 4096: \"" + text + "\"";
  gForcedInsets = v;
  return {};
}

void Display::clearForced() {
  gForcedDpi.reset();
  gForcedInsets.reset();
}

float Display::dpi(float reported) {
  if (gForcedDpi) return *gForcedDpi;
  if (const char* env = envValue("HALVANE_DPI")) {
    if (const auto v = parseDpi(env)) return *v;
    Log::warning(std::string("HALVANE_DPI: not a density from 60 to 1000 dots per inch: \"") + env +
                 "\", ignored");
  }
  // Reported values are clamped: 0, NaN and 96 give 160, 420 stays 420, and 1200 gives 1000.
  // Forced values have returned above and may lie below 160.
  return std::isfinite(reported) && reported > kBaselineDpi ? std::min(reported, kMaxDpi) : kBaselineDpi;
}

SafeInsets Display::safeInsets(const SafeInsets& reported) {
  if (gForcedInsets) return *gForcedInsets;
  if (const char* env = envValue("HALVANE_SAFE_INSETS")) {
    if (const auto v = parseInsets(env)) return *v;
    Log::warning(std::string("HALVANE_SAFE_INSETS: not four pixel counts LEFT,TOP,RIGHT,BOTTOM: \"") + env +
                 "\", ignored");
  }
  return reported;
}

}  // namespace hv
