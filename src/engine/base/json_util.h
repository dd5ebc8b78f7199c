#pragma once
// JSON reading with limits, for content and user files. Keeps nlohmann out of
// headers that many files include.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace hv::jsonutil {

struct Limits {
  size_t maxBytes = 32u << 20;
  int maxDepth = 64;
};

// Parses text into out; on failure returns false and sets error to one readable line.
bool parse(std::string_view text, nlohmann::json& out, std::string& error, const Limits& limits = {});

// Deepest nesting of arrays and objects in text (strings are skipped).
int nestingDepth(std::string_view text, int stopAt);

}  // namespace hv::jsonutil
