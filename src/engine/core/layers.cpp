#include "engine/core/layers.h"

#include <map>
#include <nlohmann/json.hpp>

#include "engine/base/json_util.h"
#include "engine/base/log.h"
#include "engine/platform/application.h"
#include "engine/platform/files.h"

namespace hv {

namespace {
std::map<std::string, int, std::less<>>* g_table = nullptr;

std::map<std::string, int, std::less<>>& table() {
  auto*& t = g_table;
  if (!t) {
    t = new std::map<std::string, int, std::less<>>{
        {"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", 5}};
    auto file = Application::assetsPath() / "config" / "layers.json";
    if (files::exists(file)) {
      nlohmann::json j;
      std::string err;
      auto text = files::readText(file);
      if (!text || !jsonutil::parse(*text, j, err) || !j.is_object() || !j.contains("layers") ||
          !j["layers"].is_object()) {
        Log::error(file.string() + ": cannot read the layer table" + (err.empty() ? "" : ": " + err));
      } else {
        t->clear();
        for (auto& [name, value] : j["layers"].items()) {
          if (value.is_number_integer() && value.get<int>() >= 0 && value.get<int>() < 32)
            (*t)[name] = value.get<int>();
          else
            Log::error(file.string() + ": /layers/" + name + ": expected a layer number 0..31");
        }
      }
    }
  }
  return *t;
}
}  // namespace

int Layers::nameToLayer(std::string_view name) {
  auto& t = table();
  auto it = t.find(name);
  return it == t.end() ? -1 : it->second;
}

std::string Layers::layerToName(int layer) {
  for (auto& [n, l] : table())
    if (l == layer) return n;
  return "";
}

void Layers::reload() {
  delete g_table;  // rebuilt on next use
  g_table = nullptr;
}

}  // namespace hv
