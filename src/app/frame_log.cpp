/*
 * Collects frame times as text and writes them out on close. A non-empty path_ is what marks the
 * log as open: open() sets it only after its checks pass, add() does nothing without it, and
 * close() clears it.
 */
#include "app/frame_log.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "engine/base/log.h"
#include "engine/platform/files.h"

namespace halvane_app {

namespace fs = std::filesystem;

bool FrameLog::open(const fs::path& path) {
  path_.clear();
  text_.clear();
  const auto fail = [&](const std::string& why) {
    hv::Log::error("--frame-log: cannot write " + path.string() + ": " + why);
    return false;
  };
  if (path.empty()) return fail("no file name");
  std::error_code ec;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) return fail("no folder " + folder.string());
  if (fs::is_directory(path, ec)) return fail("it is a folder");
  // The file is written only at the end: see now that a file can be made there.
  const fs::path probe = path.string() + ".frame-log-check";
  {
    std::ofstream f(probe, std::ios::binary | std::ios::trunc);
    if (!f) return fail("the folder cannot be written to");
  }
  fs::remove(probe, ec);
  path_ = path;
  text_ = kHeader;
  text_.reserve(1 << 20);
  return true;
}

void FrameLog::add(uint64_t frame, int64_t frameNs) {
  if (!isOpen()) return;
  // The longest line fits: 20 digits of frame number, a space, 18 characters of signed time and
  // the newline make 40.
  char line[48];
  const int n = std::snprintf(line, sizeof line, "%llu %.3f\n", static_cast<unsigned long long>(frame),
                              static_cast<double>(frameNs) * 1e-6);
  if (n > 0) text_.append(line, static_cast<size_t>(n));
}

bool FrameLog::close() {
  if (!isOpen()) return true;
  const bool ok = hv::files::writeTextAtomic(path_, text_);
  // Cleared even when the write failed, so a second close() returns true without trying again.
  path_.clear();
  return ok;
}

}  // namespace halvane_app
