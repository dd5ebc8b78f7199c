#pragma once
// The game's persistent settings: integer, real and string values by key, kept in
// one JSON file that is replaced atomically on save.
//
// Main thread only, by design: there is no locking.
//
// Keys and values are kept byte for byte (any UTF-8, empty strings, quotes,
// newlines). Invalid UTF-8 never throws; it is written as U+FFFD.
//
// The file is JSON, {"format": 1, "values": {key: {"type", "value"}}}, written with
// each key on a line of its own, so one damaged byte costs one key: a file that is
// not valid JSON (or nested too deep) keeps every entry whose line still reads, and
// one error line says how many were recovered. A file that cannot be used at all
// (unreadable, wrong shape or format version, too big) starts the store from
// defaults, with one error line. Either way the damaged file is copied aside as
// "<file>.corrupt" (older copies move on to ".corrupt.1" and ".corrupt.2"; the oldest
// is dropped) and the next save writes a good file. In a good file, single bad
// entries are logged one by one and skipped. A file in an older layout is rewritten
// in this one at the next save.
//
// Saving goes through a symbolic link to the file it names (see
// files::writeTextAtomic). Loading removes temporary files that a killed save left
// beside the file (files::removeStaleTemporaries).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace hv {

class SettingsStore {
 public:
  static constexpr int kFormatVersion = 1;
  static constexpr size_t kMaxFileBytes = size_t{4} << 20;
  static constexpr int kMaxNesting = 16;

  static constexpr int kCorruptCopies = 3;
  static constexpr std::chrono::seconds kFirstRetry{1}, kLongestRetry{60};

  explicit SettingsStore(std::filesystem::path file);
  ~SettingsStore();  // saves once more if needed; a failure then is one error line
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // A missing key, or one holding another kind, reads as def.
  int getInt(const std::string& key, int def = 0) const;
  float getFloat(const std::string& key, float def = 0) const;
  std::string getString(const std::string& key, std::string def = "") const;
  bool hasKey(const std::string& key) const;

  // A key holds one value of one kind: setting another kind replaces it.
  void setInt(const std::string& key, int value);
  // Not-a-number and infinities cannot be stored in the file: logged, key unchanged.
  void setFloat(const std::string& key, float value);
  void setString(const std::string& key, std::string value);
  void deleteKey(const std::string& key);
  void deleteAll();

  // Writes the file when something changed since the last save (or the file on
  // disk was bad); true when the file is up to date afterwards. Creates the folder.
  // A failure is logged once per reason (not per attempt); the values stay in
  // memory, and the first save that works again logs one info line.
  bool save();
  // save(), but after a failure not before the retry is due: one second after the
  // first failure, then twice as long after each further one, at most kLongestRetry.
  // A save that works starts the count again.
  bool saveIfDue(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
  bool dirty() const { return dirty_; }
  const std::filesystem::path& file() const { return file_; }

  // The game's store, Application::configPath()/"settings.json", made on first use.
  static SettingsStore& instance();
  // Saves the game's store if it exists, changed and is due (saveIfDue); the loop
  // calls it once a frame, so a set value reaches the disk within a frame while the
  // disk takes it.
  static void saveInstanceIfDirty();
  // Saves and drops the current instance; the next one uses this file (or the
  // default file when empty). For tests.
  static void resetInstance(std::filesystem::path file);

 private:
  using Value = std::variant<int, float, std::string>;
  void load();
  size_t salvage(const std::string& text);
  std::string keepAside(const std::string* bytes);
  std::string text() const;
  bool attemptSave(std::chrono::steady_clock::time_point now);
  void set(const std::string& key, Value value);

  std::filesystem::path file_;
  std::map<std::string, Value> values_;
  bool dirty_ = false;
  // Why the last save failed (empty after a good one), and when to try again.
  std::string failure_;
  std::chrono::steady_clock::duration retryDelay_{};
  std::chrono::steady_clock::time_point nextTry_{};
};

}  // namespace hv
