/*
 * Checks the size, then the nesting, and only then builds the JSON tree, so oversized or very deep
 * text is refused before the parser sees it.
 */
#include "engine/base/json_util.h"

#include <nlohmann/json.hpp>

namespace hv::jsonutil {

int nestingDepth(std::string_view text, int stopAt) {
  int depth = 0, deepest = 0;
  bool inString = false, escape = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (escape)
        escape = false;
      else if (c == '\\')
        escape = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"')
      inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      // One level past the limit is enough for the caller, so the rest is not scanned.
      if (deepest > stopAt) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

bool parse(std::string_view text, nlohmann::json& out, std::string& error, const Limits& limits) {
  if (text.size() > limits.maxBytes) {
    error = "file too large (" + std::to_string(text.size()) + " bytes)";
    return false;
  }
  if (nestingDepth(text, limits.maxDepth) > limits.maxDepth) {
    error = "nesting deeper than " + std::to_string(limits.maxDepth);
    return false;
  }
  try {
    // When parsing throws, the assignment never happens and out keeps its old value.
    out = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    error = std::string("not valid JSON: ") + e.what();
    return false;
  }
  return true;
}

}  // namespace hv::jsonutil
