#pragma once
// Reading the command line's numeric flags.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace halvane_app {

// Reads `text`, the value given to `flag`, as a whole number within lo..hi into
// `out`. Empty when it is good; otherwise the one line saying which flag and
// value are wrong and why, and `out` is left as it was.
template <typename T>
std::string readWholeNumber(std::string_view flag, const char* text, T& out,
                            T lo = std::numeric_limits<T>::min(), T hi = std::numeric_limits<T>::max()) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
  T v{};
  const char* end = text + std::strlen(text);
  auto r = std::from_chars(text, end, v);
  if (r.ec == std::errc::result_out_of_range && r.ptr == end)
    return std::string(flag) + ": out of range " + range + ": " + quoted;
  if (r.ec != std::errc() || r.ptr != end) return std::string(flag) + ": not a whole number: " + quoted;
  if (v < lo || v > hi) return std::string(flag) + ": out of range " + range + ": " + quoted;
  out = v;
  return {};
}

// Reads `text`, the value given to `flag`, as a finite real number above lo and
// at most hi into `out`; as readWholeNumber otherwise.
inline std::string readRealAbove(std::string_view flag, const char* text, double& out, double lo, double hi) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  double v = 0;
  const char* end = text + std::strlen(text);
  auto r = std::from_chars(text, end, v);
  if (r.ptr != end || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) || std::isnan(v))
    return std::string(flag) + ": not a number: " + quoted;
  if (r.ec == std::errc::result_out_of_range || !(v > lo && v <= hi)) {
    char range[64];
    std::snprintf(range, sizeof range, "above %g and at most %g", lo, hi);
    return std::string(flag) + ": out of range, " + range + ": " + quoted;
  }
  out = v;
  return {};
}

}  // namespace halvane_app
