/*
 * Translates between layer names and numbers through one shared table. The first lookup builds it
 * from the built-in names or the config file, and later lookups reuse it without touching the
 * disk. Reloading only drops the table, so a changed file is read at the next lookup.
 */
#include "engine/core/layers.h"

#include <map>
#include <nlohmann/json.hpp>

#include "engine/base/json_util.h"
#include "engine/base/log.h"
#include "engine/platform/application.h"
#include "engine/platform/files.h"

namespace hv {

namespace {
LayerTable* g_table = nullptr;

LayerTable builtIn() {
  return {{"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", 5}};
}

LayerTable& table() {
  // A reference to the global pointer itself, so the assignment below is what later calls find.
  auto*& t = g_table;
  if (!t) {
    // Filled before the file is tried: if that is missing or unreadable, these names stay.
    t = new LayerTable(builtIn());
    auto file = Application::assetsPath() / "config" / "layers.json";
    if (files::exists(file)) {
      if (auto text = files::readText(file))
        *t = layers_detail::parseLayerTable(*text, file.string());
      else
        Log::error(file.string() + ": cannot read the layer table");
    }
  }
  return *t;
}
}  // namespace

namespace layers_detail {

LayerTable parseLayerTable(std::string_view text, std::string_view source) {
  const std::string where(source);
  nlohmann::json j;
  std::string err;
  if (!jsonutil::parse(text, j, err) || !j.is_object() || !j.contains("layers") || !j["layers"].is_object()) {
    Log::error(where + ": cannot read the layer table" + (err.empty() ? "" : ": " + err));
    return builtIn();
  }
  // Starts empty, not from the built-in names: a file listing only "Water" leaves "Default"
  // unknown.
  LayerTable t;
  for (auto& [name, value] : j["layers"].items()) {
    // Range-checked at full width: get<int>() would wrap 4294967304 to 8.
    const bool inRange = value.is_number_unsigned()  ? value.get<uint64_t>() < 32
                         : value.is_number_integer() ? value.get<int64_t>() >= 0 && value.get<int64_t>() < 32
                                                     : false;
    // A number written 4.0 is refused too, as JSON holds it as a float.
    if (inRange)
      t[name] = static_cast<int>(value.get<int64_t>());
    else
      Log::error(where + ": /layers/" + name + ": expected a layer number 0..31");
  }
  return t;
}

}  // namespace layers_detail

int Layers::nameToLayer(std::string_view name) {
  auto& t = table();
  auto it = t.find(name);
  return it == t.end() ? -1 : it->second;
}

std::string Layers::layerToName(int layer) {
  // Walks in name order, so of two names sharing a number the alphabetically first wins.
  for (auto& [n, l] : table())
    if (l == layer) return n;
  return "";
}

void Layers::reload() {
  delete g_table;  // rebuilt on next use
  g_table = nullptr;
}

}  // namespace hv
