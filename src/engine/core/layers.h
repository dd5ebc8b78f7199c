#pragma once
// Layer names. Numbers 0..31; names from assets/config/layers.json when present
// ({"format": 1, "layers": {"Default": 0, ...}}), else the built-in table.
#include <map>
#include <string>
#include <string_view>

namespace hv {

using LayerTable = std::map<std::string, int, std::less<>>;

class Layers {
 public:
  static int nameToLayer(std::string_view name);  // -1 when unknown
  static std::string layerToName(int layer);
  static void reload();
};

namespace layers_detail {
// The table in a layers.json text; an entry that is not a number 0..31 is one
// error line naming source and its JSON path, and is left out.
LayerTable parseLayerTable(std::string_view text, std::string_view source);
}  // namespace layers_detail

}  // namespace hv
