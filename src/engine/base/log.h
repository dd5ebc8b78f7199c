#pragma once
// The device log: info, warning and error lines to stderr, to a log file in the
// data folder and to a ring buffer the in-game console reads. Texts are written
// byte for byte as given (UTF-8, Russian lines included). Thread-safe.
// Info lines reach stderr and the file at the end of the frame (World::frame calls
// flush), when 16 KiB have gathered, with the next warning or error, or at exit;
// warnings and errors are written at once. Sinks, the ring and the counts get every
// line at once, exactly as written.
//
// Stderr and the file are spared runs of one line: a line with the same level and
// text as the one before it is counted, not written, and the count is told in one
// line, "[I] (last line repeated 4117 more times)" with the repeated line's level,
// when a different line comes, when the file or stderr is switched, and at exit.
// The file is moved aside to "<file>.1" (replacing the older one) whenever it grows
// past its limit, 2 MiB unless set, and a new file is started.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

enum class LogLevel : uint8_t { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
  uint64_t seq;  // running number, from 1
};

class Log {
 public:
  static void info(std::string_view text) { write(LogLevel::Info, text); }
  static void warning(std::string_view text) { write(LogLevel::Warning, text); }
  static void error(std::string_view text) { write(LogLevel::Error, text); }
  static void write(LogLevel level, std::string_view text);
  // Writes out the info lines still held back.
  static void flush();

  static constexpr uint64_t kDefaultFileLimit = uint64_t{2} << 20;
  // Appends to this file from now on (the folder is created; a file over the limit
  // is moved aside to "<file>.1" first); empty path closes it. Never waits: anything
  // but a regular file in its place (a FIFO, a device, a folder) is refused with one
  // error line, and the log goes on without a file.
  static void setFile(const std::filesystem::path& path);
  // The size past which the file is moved aside and started again.
  static void setFileLimit(uint64_t bytes);
  static void setStderr(bool on);
  static bool stderrEnabled();

  // The last lines, oldest first (at most the ring's capacity, 1000 by default).
  static std::vector<LogLine> recent();
  static void setCapacity(size_t lines);
  static uint64_t count(LogLevel level);
  static uint64_t lastSeq();

  // Extra receivers (tests, the in-game console). Called under the log's lock:
  // a sink must not log.
  using Sink = std::function<void(const LogLine&)>;
  static int addSink(Sink sink);
  static void removeSink(int id);
};

// Collects the lines written while it lives; tests use it to assert on the log.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<LogLine> lines() const;
  std::vector<std::string> errors() const;
  std::vector<std::string> warnings() const;
  bool contains(std::string_view fragment) const;
  void clear();

 private:
  int id_;
  struct Store;
  Store* store_;
};

}  // namespace hv
