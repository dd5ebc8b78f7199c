#include "engine/platform/settings_store.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/base/json_util.h"
#include "engine/base/log.h"
#include "engine/base/strings.h"
#include "engine/platform/application.h"
#include "engine/platform/files.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace hv {
namespace {

// Why the text is not a settings file, or nullopt when it is one.
std::optional<std::string> checkShape(const json& doc) {
  if (doc.is_discarded()) return "not valid JSON";
  if (!doc.is_object()) return "not a JSON object";
  auto format = doc.find("format");
  if (format == doc.end() || !format->is_number_integer()) return "no format version";
  if (format->get<int64_t>() != SettingsStore::kFormatVersion)
    return "format version " + format->dump() + ", expected " + std::to_string(SettingsStore::kFormatVersion);
  auto values = doc.find("values");
  if (values == doc.end() || !values->is_object()) return "no \"values\" object";
  return std::nullopt;
}

// A float as the shortest decimal that reads back to it, so the file stays readable
// (0.1, not 0.10000000149011612); the exact double when that would not round-trip.
double fileNumber(float v) {
  double shortest = std::strtod(toText(v).c_str(), nullptr);
  return static_cast<float>(shortest) == v ? shortest : static_cast<double>(v);
}

std::optional<int> asInt(const json& v) {
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u <= INT_MAX) return static_cast<int>(u);
  } else if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if (i >= INT_MIN && i <= INT_MAX) return static_cast<int>(i);
  }
  return std::nullopt;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The value of one entry of "values", or nullopt with the reason in why.
std::optional<std::variant<int, float, std::string>> entryValue(const json& entry, std::string& why) {
  if (!entry.is_object()) {
    why = "not an object";
    return std::nullopt;
  }
  auto type = entry.find("type");
  auto value = entry.find("value");
  if (type == entry.end() || !type->is_string() || value == entry.end()) {
    why = "needs \"type\" and \"value\"";
    return std::nullopt;
  }
  const std::string& kind = type->get_ref<const std::string&>();
  if (kind == "int") {
    if (std::optional<int> i = asInt(*value)) return *i;
    why = "not an int";
  } else if (kind == "float") {
    double d = value->is_number() ? value->get<double>() : NAN;
    if (std::abs(d) <= FLT_MAX) return static_cast<float>(d);
    why = "not a float";
  } else if (kind == "string") {
    if (value->is_string()) return value->get<std::string>();
    why = "not a string";
  } else {
    why = "unknown type \"" + kind + "\"";
  }
  return std::nullopt;
}

std::string_view trimmed(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  return line;
}

}  // namespace

SettingsStore::SettingsStore(fs::path file) : file_(std::move(file)) { load(); }

SettingsStore::~SettingsStore() {
  if (!save())
    Log::error("Settings file " + file_.string() + " could not be saved at exit; the last changes are lost");
}

void SettingsStore::load() {
  // Saves killed half-way leave their temporary files beside the real file, which
  // is the link's target when the file is a link.
  fs::path target = files::resolveLinks(file_).value_or(file_);
  files::removeStaleTemporaries(target.has_parent_path() ? target.parent_path() : fs::path("."),
                                target.filename().string());

  files::ReadResult read = files::read(file_, kMaxFileBytes);
  if (read.status == files::ReadResult::Status::Missing) return;  // first start

  std::optional<std::string> problem;
  bool damaged = false;  // unreadable as JSON, as opposed to JSON of the wrong shape
  json doc;
  if (!read.ok()) {
    problem = read.error;
  } else if (jsonutil::nestingDepth(read.data, kMaxNesting) > kMaxNesting) {
    problem = "nested deeper than " + std::to_string(kMaxNesting) + " levels";
    damaged = true;
  } else {
    doc = json::parse(read.data, nullptr, /*allow_exceptions=*/false);
    problem = checkShape(doc);
    damaged = doc.is_discarded();
  }

  if (problem) {
    std::string kept = keepAside(read.ok() ? &read.data : nullptr);
    if (damaged) {
      size_t recovered = salvage(read.data);
      Log::error("Settings file " + file_.string() + " is damaged (" + *problem + "); recovered " +
                 std::to_string(recovered) + (recovered == 1 ? " entry" : " entries") + ", " + kept);
    } else {
      Log::error("Settings file " + file_.string() + " is unusable (" + *problem + "); " + kept +
                 ", starting from defaults");
    }
    dirty_ = true;  // replace the bad file at the next save
    return;
  }

  bool skipped = false;
  for (const auto& [key, entry] : doc.at("values").items()) {
    std::string why;
    if (auto value = entryValue(entry, why)) {
      values_[key] = std::move(*value);
    } else {
      Log::error("Settings file " + file_.string() + ": entry \"" + key + "\" skipped (" + why + ")");
      skipped = true;
    }
  }
  // A file in an older layout is brought to one key a line, so that damage to it
  // later costs one key. Skipped entries stay on disk until something changes.
  if (!skipped && read.data != text()) dirty_ = true;
}

// Every entry whose line reads on its own: our files hold one entry a line,
//   "key": {"type": "int", "value": 4},
// so a damaged byte spoils only its own line. Returns how many were kept.
size_t SettingsStore::salvage(const std::string& data) {
  size_t recovered = 0;
  std::string_view rest = data;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == ',') line.remove_suffix(1);
    if (line.empty() || line.front() != '"') continue;
    std::string object = "{" + std::string(line) + "}";
    if (jsonutil::nestingDepth(object, kMaxNesting) > kMaxNesting) continue;
    json one = json::parse(object, nullptr, /*allow_exceptions=*/false);
    if (!one.is_object() || one.size() != 1 || !one.begin()->is_object()) continue;  // "format": 1
    std::string why;
    if (auto value = entryValue(*one.begin(), why)) {
      values_[one.begin().key()] = std::move(*value);
      ++recovered;
    }
  }
  return recovered;
}

// Copies the damaged file aside, moving older copies on; says what it did, for the
// log line. bytes is the file's content when it could be read.
std::string SettingsStore::keepAside(const std::string* bytes) {
  auto copy = [&](int generation) {
    fs::path p = file_;
    p += ".corrupt";
    if (generation > 0) p += "." + std::to_string(generation);
    return p;
  };
  const fs::path newest = copy(0);
  // The same damage seen again (the game restarted before a save worked) is not
  // worth an older copy.
  if (bytes) {
    files::ReadResult kept = files::read(newest, kMaxFileBytes);
    if (kept.ok() && kept.data == *bytes) return "kept as " + newest.string();
  }
  // Without the bytes (too big to read) the copy is made first, so that a copy
  // that fails does not push an older one out.
  std::error_code ec;
  fs::path fresh = newest;
  fresh += ".new";
  if (!bytes && !fs::copy_file(file_, fresh, fs::copy_options::overwrite_existing, ec)) {
    fs::remove(fresh, ec);
    return "could not keep a copy (" + ec.message() + ")";
  }
  for (int g = kCorruptCopies - 1; g > 0; --g) fs::rename(copy(g - 1), copy(g), ec);
  std::string why;
  if (bytes ? files::writeTextAtomic(newest, *bytes, &why) : (fs::rename(fresh, newest, ec), !ec))
    return "kept as " + newest.string();
  return "could not keep a copy (" + (bytes ? why : ec.message()) + ")";
}

int SettingsStore::getInt(const std::string& key, int def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : def;
}

float SettingsStore::getFloat(const std::string& key, float def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  const float* v = std::get_if<float>(&it->second);
  return v ? *v : def;
}

std::string SettingsStore::getString(const std::string& key, std::string def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : def;
}

bool SettingsStore::hasKey(const std::string& key) const { return values_.contains(key); }

void SettingsStore::set(const std::string& key, Value value) {
  auto it = values_.find(key);
  if (it != values_.end() && it->second.index() == value.index()) {
    const float* a = std::get_if<float>(&it->second);
    const float* b = std::get_if<float>(&value);
    if (a ? sameBits(*a, *b) : it->second == value) return;
  }
  values_[key] = std::move(value);
  dirty_ = true;
}

void SettingsStore::setInt(const std::string& key, int value) { set(key, value); }

void SettingsStore::setFloat(const std::string& key, float value) {
  if (!std::isfinite(value)) {
    Log::error("Settings: " + toText(value) + " cannot be stored for \"" + key + "\"");
    return;
  }
  set(key, value);
}

void SettingsStore::setString(const std::string& key, std::string value) { set(key, std::move(value)); }

void SettingsStore::deleteKey(const std::string& key) {
  if (values_.erase(key) > 0) dirty_ = true;
}

void SettingsStore::deleteAll() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

std::string SettingsStore::text() const {
  auto dump = [](const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); };
  std::string out = "{\n  \"format\": " + std::to_string(kFormatVersion) + ",\n  \"values\": {";
  const char* separator = "\n    ";
  for (const auto& [key, value] : values_) {
    json entry;
    if (const int* i = std::get_if<int>(&value)) {
      entry = {{"type", "int"}, {"value", *i}};
    } else if (const float* f = std::get_if<float>(&value)) {
      entry = {{"type", "float"}, {"value", fileNumber(*f)}};
    } else {
      entry = {{"type", "string"}, {"value", std::get<std::string>(value)}};
    }
    out += separator;
    out += dump(json(key));
    out += ": ";
    out += dump(entry);
    separator = ",\n    ";
  }
  out += values_.empty() ? "}\n}\n" : "\n  }\n}\n";
  return out;
}

bool SettingsStore::save() { return !dirty_ || attemptSave(std::chrono::steady_clock::now()); }

bool SettingsStore::saveIfDue(std::chrono::steady_clock::time_point now) {
  if (!dirty_) return true;
  if (!failure_.empty() && now < nextTry_) return false;
  return attemptSave(now);
}

bool SettingsStore::attemptSave(std::chrono::steady_clock::time_point now) {
  std::string why;
  if ((!file_.has_parent_path() || files::createDirectory(file_.parent_path(), &why)) &&
      files::writeTextAtomic(file_, text(), &why)) {
    if (!failure_.empty()) Log::info("Settings file " + file_.string() + " saved again");
    failure_.clear();
    retryDelay_ = {};
    dirty_ = false;
    return true;
  }
  if (why.empty()) why = "unknown error";
  if (why != failure_)
    Log::error("Could not save settings file " + file_.string() + ": " + why +
               "; the values are kept and saving is retried");
  failure_ = why;
  retryDelay_ = retryDelay_ == std::chrono::steady_clock::duration{}
                    ? std::chrono::steady_clock::duration(kFirstRetry)
                    : std::min<std::chrono::steady_clock::duration>(retryDelay_ * 2, kLongestRetry);
  nextTry_ = now + retryDelay_;
  return false;
}

namespace {
std::unique_ptr<SettingsStore>& instanceSlot() {
  static std::unique_ptr<SettingsStore> slot;
  return slot;
}
fs::path& instanceFile() {
  static fs::path file;
  return file;
}
}  // namespace

SettingsStore& SettingsStore::instance() {
  auto& slot = instanceSlot();
  if (!slot) {
    fs::path file = instanceFile();
    if (file.empty()) file = Application::configPath() / "settings.json";
    slot = std::make_unique<SettingsStore>(std::move(file));
  }
  return *slot;
}

void SettingsStore::saveInstanceIfDirty() {
  if (auto& slot = instanceSlot(); slot && slot->dirty()) slot->saveIfDue();
}

void SettingsStore::resetInstance(fs::path file) {
  instanceSlot().reset();  // the destructor saves
  instanceFile() = std::move(file);
}

}  // namespace hv
