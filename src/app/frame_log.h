#pragma once
// The windowed game's frame log (--frame-log FILE): each frame's time, kept in
// memory and written in one go when the game ends, replacing the file atomically.
// The file starts with a header line; then one line a frame: the frame number and
// the frame's time in milliseconds ("# frame ms", "1 16.702", ...).
#include <cstdint>
#include <filesystem>
#include <string>

namespace halvane_app {

class FrameLog {
 public:
  static constexpr const char* kHeader = "# frame ms\n";

  // Checks that the file can be written (its folder exists, it is no folder, a
  // file can be made beside it). False, with one error line naming the flag and
  // the file, when not: the log then stays off and the game goes on.
  bool open(const std::filesystem::path& path);
  bool isOpen() const { return !path_.empty(); }
  void add(uint64_t frame, int64_t frameNs);
  const std::string& text() const { return text_; }
  // Writes the file, if open, and closes the log. False (one error line) when the
  // file could not be replaced; the old one is then left as it was.
  bool close();

 private:
  std::filesystem::path path_;
  std::string text_;
};

}  // namespace halvane_app
