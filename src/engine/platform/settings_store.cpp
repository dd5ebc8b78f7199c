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

}  // namespace

SettingsStore::SettingsStore(fs::path file) : file_(std::move(file)) { load(); }

SettingsStore::~SettingsStore() { save(); }

void SettingsStore::load() {
  files::ReadResult read = files::read(file_, kMaxFileBytes);
  if (read.status == files::ReadResult::Status::Missing) return;  // first start

  std::optional<std::string> problem;
  json doc;
  if (!read.ok()) {
    problem = read.error;
  } else if (jsonutil::nestingDepth(read.data, kMaxNesting) > kMaxNesting) {
    problem = "nested deeper than " + std::to_string(kMaxNesting) + " levels";
  } else {
    doc = json::parse(read.data, nullptr, /*allow_exceptions=*/false);
    problem = checkShape(doc);
  }

  if (problem) {
    fs::path aside = file_;
    aside += ".corrupt";
    std::error_code ec;
    fs::copy_file(file_, aside, fs::copy_options::overwrite_existing, ec);
    std::string kept = ec ? "could not keep a copy (" + ec.message() + ")" : "kept as " + aside.string();
    Log::error("Settings file " + file_.string() + " is unusable (" + *problem + "); " + kept +
               ", starting from defaults");
    dirty_ = true;  // replace the bad file at the next save
    return;
  }

  for (const auto& [key, entry] : doc.at("values").items()) {
    const std::string& name = key;  // clang 14 cannot capture a structured binding
    auto bad = [&](std::string_view why) {
      Log::error("Settings file " + file_.string() + ": entry \"" + name + "\" skipped (" + std::string(why) +
                 ")");
    };
    if (!entry.is_object()) {
      bad("not an object");
      continue;
    }
    auto type = entry.find("type");
    auto value = entry.find("value");
    if (type == entry.end() || !type->is_string() || value == entry.end()) {
      bad("needs \"type\" and \"value\"");
      continue;
    }
    const std::string& kind = type->get_ref<const std::string&>();
    if (kind == "int") {
      if (std::optional<int> i = asInt(*value))
        values_[key] = *i;
      else
        bad("not an int");
    } else if (kind == "float") {
      double d = value->is_number() ? value->get<double>() : NAN;
      if (std::abs(d) <= FLT_MAX)
        values_[key] = static_cast<float>(d);
      else
        bad("not a float");
    } else if (kind == "string") {
      if (value->is_string())
        values_[key] = value->get<std::string>();
      else
        bad("not a string");
    } else {
      bad("unknown type \"" + kind + "\"");
    }
  }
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

bool SettingsStore::save() {
  if (!dirty_) return true;
  json values = json::object();
  for (const auto& [key, value] : values_) {
    json entry;
    if (const int* i = std::get_if<int>(&value)) {
      entry = {{"type", "int"}, {"value", *i}};
    } else if (const float* f = std::get_if<float>(&value)) {
      entry = {{"type", "float"}, {"value", fileNumber(*f)}};
    } else {
      entry = {{"type", "string"}, {"value", std::get<std::string>(value)}};
    }
    values[key] = std::move(entry);
  }
  json doc = {{"format", kFormatVersion}, {"values", std::move(values)}};
  std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
  text.push_back('\n');

  if (file_.has_parent_path() && !files::createDirectory(file_.parent_path())) return false;
  if (!files::writeTextAtomic(file_, text)) return false;
  dirty_ = false;
  return true;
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
  if (auto& slot = instanceSlot(); slot && slot->dirty()) slot->save();
}

void SettingsStore::resetInstance(fs::path file) {
  instanceSlot().reset();  // the destructor saves
  instanceFile() = std::move(file);
}

}  // namespace hv
