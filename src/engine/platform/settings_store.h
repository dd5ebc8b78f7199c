#pragma once
// The game's persistent settings: integer, real and string values by key, kept in
// one JSON file that is replaced atomically on save.
//
// Main thread only, by design: there is no locking.
//
// Keys and values are kept byte for byte (any UTF-8, empty strings, quotes,
// newlines). Invalid UTF-8 never throws; it is written as U+FFFD. A file that
// cannot be used (unreadable, not JSON, wrong shape or format version, too big,
// nested too deep) is logged once, copied aside as "<file>.corrupt" and the store
// starts from defaults; the next save writes a good file. In a good file, single
// bad entries are logged one by one and skipped.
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

  explicit SettingsStore(std::filesystem::path file);
  ~SettingsStore();  // saves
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
  bool save();
  bool dirty() const { return dirty_; }
  const std::filesystem::path& file() const { return file_; }

  // The game's store, Application::configPath()/"settings.json", made on first use.
  static SettingsStore& instance();
  // Saves the game's store if it exists and changed; the loop calls it once a
  // frame, so a set value reaches the disk within a frame.
  static void saveInstanceIfDirty();
  // Saves and drops the current instance; the next one uses this file (or the
  // default file when empty). For tests.
  static void resetInstance(std::filesystem::path file);

 private:
  using Value = std::variant<int, float, std::string>;
  void load();
  void set(const std::string& key, Value value);

  std::filesystem::path file_;
  std::map<std::string, Value> values_;
  bool dirty_ = false;
};

}  // namespace hv
