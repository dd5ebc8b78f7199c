#pragma once
// Decoding and saving pictures. Pictures from players (hats, mods) are untrusted:
// only PNG and JPEG are accepted, and their declared size is checked against the
// limits before any pixel is decoded.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace hv {

// RGBA8, rows top to bottom, not premultiplied.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

struct ImageLimits {
  int maxWidth = 8192, maxHeight = 8192;
  size_t maxBytes = size_t{64} << 20;  // decoded pixels; also caps the file read
};

// Every failure is one error line naming nameForLog, and nullopt.
std::optional<Image> decodeImage(std::span<const uint8_t> bytes, const ImageLimits& limits = {},
                                 std::string_view nameForLog = "");
std::optional<Image> loadImageFile(const std::filesystem::path& path, const ImageLimits& limits = {});

// Encodes in memory, then replaces the file atomically. One error line on failure.
bool savePng(const std::filesystem::path& path, const Image& image);

}  // namespace hv
