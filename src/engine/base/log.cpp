#include "engine/base/log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>

namespace hv {
namespace {

struct LogState {
  std::mutex mutex;
  std::deque<LogLine> ring;
  size_t capacity = 1000;
  uint64_t seq = 0;
  uint64_t counts[3] = {0, 0, 0};
  bool toStderr = true;
  std::ofstream file;
  // Info lines wait here until the end of the frame, a warning or error, or a full
  // buffer: a crowd can log thousands of lines a minute, and two writes per line
  // cost more than the lines are worth. Always written to the current targets,
  // since changing a target writes it out first.
  std::string held;
  std::vector<std::pair<int, Log::Sink>> sinks;
  int nextSink = 1;
};

constexpr size_t kHeldBytes = 16 * 1024;

void writeHeld(LogState& s) {
  if (s.held.empty()) return;
  if (s.toStderr) std::fwrite(s.held.data(), 1, s.held.size(), stderr);
  if (s.file.is_open()) {
    s.file.write(s.held.data(), static_cast<std::streamsize>(s.held.size()));
    s.file.flush();
  }
  s.held.clear();
}

LogState& state() {
  static LogState* s = [] {
    auto* made = new LogState();  // never destroyed: timers may log at exit
    std::atexit([] { Log::flush(); });
    return made;
  }();
  return *s;
}

const char* prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "[I] ";
    case LogLevel::Warning: return "[W] ";
    case LogLevel::Error: return "[E] ";
  }
  return "";
}

}  // namespace

void Log::write(LogLevel level, std::string_view text) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  LogLine line{level, std::string(text), ++s.seq};
  s.counts[static_cast<int>(level)]++;
  if (s.toStderr || s.file.is_open()) {
    s.held.append(prefix(level));
    s.held.append(text);
    s.held.push_back('\n');
    if (level != LogLevel::Info || s.held.size() >= kHeldBytes) writeHeld(s);
  }
  for (auto& [id, sink] : s.sinks) sink(line);
  s.ring.push_back(std::move(line));
  while (s.ring.size() > s.capacity) s.ring.pop_front();
}

void Log::flush() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  writeHeld(s);
}

void Log::setFile(const std::filesystem::path& path) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  writeHeld(s);
  if (s.file.is_open()) s.file.close();
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // Keep one older log beside the current one, so the file never grows without end.
  if (std::filesystem::file_size(path, ec) > (2u << 20) && !ec)
    std::filesystem::rename(path, path.string() + ".1", ec);
  s.file.open(path, std::ios::app | std::ios::binary);
}

void Log::setStderr(bool on) {
  std::lock_guard lock(state().mutex);
  writeHeld(state());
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
