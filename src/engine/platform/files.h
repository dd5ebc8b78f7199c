#pragma once
// File helpers for the game's own and the player's files. Nothing here throws;
// failures a developer should see go to the log as one error line.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hv::files {

inline constexpr size_t kDefaultMaxRead = size_t{64} << 20;  // 64 MiB

bool exists(const std::filesystem::path& path);

// The outcome of a read, for callers that word their own log line (the settings
// store reports a bad file once, naming it, whatever went wrong). Never logs.
struct ReadResult {
  enum class Status { Ok, Missing, TooBig, Failed };
  Status status = Status::Failed;
  std::string data;   // the bytes, when Ok
  std::string error;  // why not, when not Ok
  bool ok() const { return status == Status::Ok; }
};
ReadResult read(const std::filesystem::path& path, size_t maxBytes = kDefaultMaxRead);

// The whole file, byte for byte. A missing file is nullopt without a log line
// (absence is often normal: first start, optional content); anything else that
// fails (not a regular file, unreadable, over maxBytes) logs one error line.
std::optional<std::string> readText(const std::filesystem::path& path, size_t maxBytes = kDefaultMaxRead);
std::optional<std::vector<uint8_t>> readBytes(const std::filesystem::path& path,
                                              size_t maxBytes = kDefaultMaxRead);

// Replaces the file so that readers, and the file after a crash, only ever see the
// old or the new content: a temporary file in the same folder is written, flushed,
// synced and renamed over the target. On failure the old file is untouched, the
// temporary file is removed, one error line is logged and false returned. The
// folder must exist already.
bool writeTextAtomic(const std::filesystem::path& path, std::string_view text);
bool writeBytesAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Creates the folder and its parents; true when it exists afterwards. A failure
// logs one error line.
bool createDirectory(const std::filesystem::path& path);

// Regular files in dir (and its subfolders when recursive) whose file name matches
// the glob pattern ("*.png", "Hat?.json", "*"), case-sensitive. As in a shell, a
// leading dot must be matched explicitly, so "*" skips hidden files. Symbolic links
// to files are listed; links to folders are not followed, so loops cannot hang.
//
// Order: by the path relative to dir, comparing the bytes of its generic ('/')
// form. This is the same on every machine and locale, but it is not a tree walk:
// '/' sorts between '.' and '0', so "a.png" < "a/b.png" < "a0.png", and upper case
// sorts before lower case. A missing or unreadable folder gives an empty list.
std::vector<std::filesystem::path> list(const std::filesystem::path& dir, std::string_view pattern,
                                        bool recursive);

}  // namespace hv::files
