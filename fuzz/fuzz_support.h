#pragma once
// What every fuzz target shares: a quiet log, a scratch folder of its own for the
// files a reader only takes by path, and the bytes as text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace hvfuzz {

// Once per process: the log goes nowhere but its ring, and the data and config
// folders point into the scratch folder so nothing lands in the player's home.
void setUp();

// A folder of this process's own, removed at exit.
const std::filesystem::path& scratch();

// Writes bytes to path (folders made), replacing what was there.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace hvfuzz
