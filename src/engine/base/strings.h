#pragma once
// Small text helpers: number formatting that is the same on every machine, and the
// "{0} very near" style of format string the game's texts use.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace hv {

// Fixed-point text of a real, "-0" folded to "0", so seeded runs print identically.
std::string fixed(double value, int decimals = 3);

inline std::string toText(std::string_view s) { return std::string(s); }
inline std::string toText(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string toText(const std::string& s) { return s; }
inline std::string toText(bool b) { return b ? "True" : "False"; }
template <typename T>
requires std::is_integral_v<T> std::string toText(T v) { return std::to_string(v); }
std::string toText(float v);
std::string toText(double v);

// Replaces {0}, {1}, ... with the arguments' text. Unknown or malformed
// placeholders are left as they stand.
std::string formatIndexed(std::string_view fmt, const std::string* args, size_t count);

template <typename... Args>
std::string format(std::string_view fmt, const Args&... args) {
  const std::string texts[] = {std::string(), toText(args)...};
  return formatIndexed(fmt, texts + 1, sizeof...(Args));
}

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);

}  // namespace hv
