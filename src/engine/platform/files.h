#pragma once
// File helpers for the game's own and the player's files. Nothing here throws;
// failures a developer should see go to the log as one error line.
#include <chrono>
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
// old or the new content: a temporary file ".<name>.tmp-<pid>-<salt>" in the same
// folder is written, flushed, synced and renamed over the target. On failure the old
// file is untouched, the temporary file is removed, one error line is logged and
// false returned; with error given, nothing is logged and the reason goes there
// instead (for callers that word their own line). The folder must exist already.
//
// A target that is a symbolic link is written through: the file the link finally
// names (following chains, relative links read from the link's folder) is replaced
// in its own folder, and the link stays a link. A link to a missing file creates it
// when its folder exists. A folder in the target's place fails before anything is
// written.
bool writeTextAtomic(const std::filesystem::path& path, std::string_view text, std::string* error = nullptr);
bool writeBytesAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                      std::string* error = nullptr);

// The file a write to path lands in: path itself, or for a symbolic link the end of
// its chain (which may not exist yet). nullopt, with the reason in error, for a loop
// or an unreadable link.
std::optional<std::filesystem::path> resolveLinks(const std::filesystem::path& path,
                                                  std::string* error = nullptr);

// Removes temporary files that atomic writes left in dir when their process died
// (kill -9, power loss): only names of the form ".<name>.tmp-<pid>-<salt>" for the
// given file name (any name when empty), only regular files, and only when the
// process that wrote them is gone or the file is older than maxAge (a writer
// still alive may be mid-write). Returns how many were removed; never logs a miss.
size_t removeStaleTemporaries(const std::filesystem::path& dir, std::string_view fileName = {},
                              std::chrono::seconds maxAge = std::chrono::minutes(10));

// Creates the folder and its parents; true when it exists afterwards. A failure
// logs one error line, or with error given fills it instead.
bool createDirectory(const std::filesystem::path& path, std::string* error = nullptr);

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
