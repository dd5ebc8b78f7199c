#pragma once
// Layer names. Numbers 0..31; names from assets/config/layers.json when present
// ({"format": 1, "layers": {"Default": 0, ...}}), else the built-in table.
#include <string>
#include <string_view>

namespace hv {

class Layers {
 public:
  static int nameToLayer(std::string_view name);  // -1 when unknown
  static std::string layerToName(int layer);
  static void reload();
};

}  // namespace hv
