#include "engine/base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>

namespace hv {
namespace {

constexpr size_t kHeldBytes = 16 * 1024;

struct LogState {
  std::mutex mutex;
  std::deque<LogLine> ring;
  size_t capacity = 1000;
  uint64_t seq = 0;
  uint64_t counts[3] = {0, 0, 0};
  bool toStderr = true;
  int fd = -1;
  std::filesystem::path path;
  uint64_t fileBytes = 0;  // what the open file holds
  uint64_t fileLimit = Log::kDefaultFileLimit;
  // Info lines wait here until the end of the frame, a warning or error, or a full
  // buffer: a crowd can log thousands of lines a minute, and two writes per line
  // cost more than the lines are worth. Always written to the current targets,
  // since changing a target writes it out first.
  std::string held;
  // The last line sent to stderr and the file, and how many times it has come
  // again since; the repeats are told in one line when another line comes.
  LogLevel lastLevel = LogLevel::Info;
  std::string lastText;
  bool haveLast = false;
  uint64_t repeats = 0;
  std::vector<std::pair<int, Log::Sink>> sinks;
  int nextSink = 1;
};

const char* prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "[I] ";
    case LogLevel::Warning: return "[W] ";
    case LogLevel::Error: return "[E] ";
  }
  return "";
}

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk loses log lines, never the game
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void closeFile(LogState& s) {
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.fileBytes = 0;
}

// Opens path for appending, or says why it cannot be the log file. Never waits: a
// FIFO or device in its place is refused rather than opened for good.
std::string openFile(LogState& s, const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    int err = errno;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return S_ISDIR(st.st_mode) ? "a folder is in its place" : "not a regular file";
    return std::generic_category().message(err);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return "not a regular file";
  }
  ::fcntl(fd, F_SETFL, O_APPEND);  // a regular file never blocks; writes are whole again
  s.fd = fd;
  s.path = path;
  s.fileBytes = static_cast<uint64_t>(st.st_size);
  return {};
}

// Keeps one older log beside the current one, so the file never grows without end.
void rotate(LogState& s) {
  std::filesystem::path path = s.path;
  closeFile(s);
  std::error_code ec;
  std::filesystem::rename(path, path.string() + ".1", ec);
  openFile(s, path);  // a failure here leaves the game without a log file, quietly
}

void writeHeld(LogState& s) {
  if (s.held.empty()) return;
  if (s.toStderr) std::fwrite(s.held.data(), 1, s.held.size(), stderr);
  if (s.fd >= 0) {
    writeAll(s.fd, s.held.data(), s.held.size());
    s.fileBytes += s.held.size();
    if (s.fileBytes > s.fileLimit) rotate(s);
  }
  s.held.clear();
}

void appendRepeats(LogState& s) {
  if (s.repeats == 0) return;
  s.held.append(prefix(s.lastLevel));
  s.held.append("(last line repeated " + std::to_string(s.repeats) +
                (s.repeats == 1 ? " more time)\n" : " more times)\n"));
  s.repeats = 0;
}

// Everything still owed to stderr and the file, the count of repeats included;
// before a target changes and at exit.
void writeAllOwed(LogState& s) {
  appendRepeats(s);
  s.haveLast = false;
  writeHeld(s);
}

LogState& state() {
  static LogState* s = [] {
    auto* made = new LogState();  // never destroyed: timers may log at exit
    std::atexit([] {
      LogState& st = state();
      std::lock_guard lock(st.mutex);
      writeAllOwed(st);
    });
    return made;
  }();
  return *s;
}

void writeLocked(LogState& s, LogLevel level, std::string_view text) {
  LogLine line{level, std::string(text), ++s.seq};
  s.counts[static_cast<int>(level)]++;
  if (s.toStderr || s.fd >= 0) {
    if (s.haveLast && level == s.lastLevel && text == s.lastText) {
      ++s.repeats;
    } else {
      appendRepeats(s);
      s.held.append(prefix(level));
      s.held.append(text);
      s.held.push_back('\n');
      s.lastLevel = level;
      s.lastText.assign(text);
      s.haveLast = true;
      if (level != LogLevel::Info || s.held.size() >= kHeldBytes) writeHeld(s);
    }
  }
  for (auto& [id, sink] : s.sinks) sink(line);
  s.ring.push_back(std::move(line));
  while (s.ring.size() > s.capacity) s.ring.pop_front();
}

}  // namespace

void Log::write(LogLevel level, std::string_view text) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  writeLocked(s, level, text);
}

void Log::flush() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  writeHeld(s);
}

void Log::setFile(const std::filesystem::path& path) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  writeAllOwed(s);
  closeFile(s);
  s.path.clear();
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) > s.fileLimit) {
    std::filesystem::rename(path, path.string() + ".1", ec);
  }
  std::string why = openFile(s, path);
  if (!why.empty())
    writeLocked(s, LogLevel::Error,
                "Log file " + path.string() + " not used (" + why + "); going on without one");
}

void Log::setFileLimit(uint64_t bytes) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.fileLimit = std::max<uint64_t>(1, bytes);
}

void Log::setStderr(bool on) {
  std::lock_guard lock(state().mutex);
  writeAllOwed(state());
  state().toStderr = on;
}

bool Log::stderrEnabled() {
  std::lock_guard lock(state().mutex);
  return state().toStderr;
}

std::vector<LogLine> Log::recent() {
  std::lock_guard lock(state().mutex);
  return {state().ring.begin(), state().ring.end()};
}

void Log::setCapacity(size_t lines) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.capacity = std::max<size_t>(1, lines);
  while (s.ring.size() > s.capacity) s.ring.pop_front();
}

uint64_t Log::count(LogLevel level) {
  std::lock_guard lock(state().mutex);
  return state().counts[static_cast<int>(level)];
}

uint64_t Log::lastSeq() {
  std::lock_guard lock(state().mutex);
  return state().seq;
}

int Log::addSink(Sink sink) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  int id = s.nextSink++;
  s.sinks.emplace_back(id, std::move(sink));
  return id;
}

void Log::removeSink(int id) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [id](const auto& p) { return p.first == id; });
}

struct LogCapture::Store {
  mutable std::mutex mutex;
  std::vector<LogLine> lines;
};

LogCapture::LogCapture() : store_(new Store()) {
  Store* store = store_;
  id_ = Log::addSink([store](const LogLine& line) {
    std::lock_guard lock(store->mutex);
    store->lines.push_back(line);
  });
}

LogCapture::~LogCapture() {
  Log::removeSink(id_);
  delete store_;
}

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard lock(store_->mutex);
  return store_->lines;
}

std::vector<std::string> LogCapture::errors() const {
  std::vector<std::string> out;
  for (auto& l : lines())
    if (l.level == LogLevel::Error) out.push_back(l.text);
  return out;
}

std::vector<std::string> LogCapture::warnings() const {
  std::vector<std::string> out;
  for (auto& l : lines())
    if (l.level == LogLevel::Warning) out.push_back(l.text);
  return out;
}

bool LogCapture::contains(std::string_view fragment) const {
  for (auto& l : lines())
    if (l.text.find(fragment) != std::string::npos) return true;
  return false;
}

void LogCapture::clear() {
  std::lock_guard lock(store_->mutex);
  store_->lines.clear();
}

}  // namespace hv
