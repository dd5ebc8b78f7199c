#pragma once
// Materials: a shader kind, a colour, a main texture with offset and scale, and
// float properties by name ("_Rotation" turns a sky). Shared by std::shared_ptr;
// renderers hold them by resource path, so copies of an object share them.
//
// File format (assets/resources/PATH.material.json):
//   {"format": 1, "shader": "lit" | "unlit" | "transparent" | "sky",
//    "color": [r, g, b, a] or "#RRGGBB(AA)", "mainTexture": "Showcase/Checker",
//    "mainTextureOffset": [u, v], "mainTextureScale": [u, v],
//    "floats": {"_Rotation": 0, "_Glossiness": 0.2}}
// A sky uses "color" for the zenith, "_HorizonColor"/"_GroundColor" as colour
// properties, and its texture (if any) as a panorama turned by "_Rotation" degrees.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/reflect.h"

namespace hv {

class Texture;

enum class ShaderKind : uint8_t { Lit, Unlit, Transparent, Sky };

class Material {
 public:
  // Loads PATH.material.json once ("builtin:Default" is a white lit material).
  // A missing or bad file is one warning line and null; the miss is remembered
  // (later loads of that path are null without a line) until clearCache() or
  // another resources folder.
  static std::shared_ptr<Material> load(std::string_view path);
  static std::shared_ptr<Material> get(const MaterialRef& ref) { return load(ref.path); }
  // A new material not backed by a file; it gets a "builtin:Material/N" path so a
  // MaterialRef can name it while something holds it.
  static std::shared_ptr<Material> create(ShaderKind kind = ShaderKind::Lit, Color color = {});
  // A copy with its own path (a renderer's per-object instance).
  static std::shared_ptr<Material> instantiate(const Material& original);
  static void clearCache();

  const std::string& path() const { return path_; }
  MaterialRef ref() const { return {path_}; }
  std::string name;

  ShaderKind shader = ShaderKind::Lit;
  Color color{};
  std::shared_ptr<Texture> mainTexture;
  Vec2 mainTextureOffset{0, 0};
  Vec2 mainTextureScale{1, 1};

  void setFloat(const std::string& property, float value) { floats_[property] = value; }
  float getFloat(const std::string& property, float fallback = 0) const;
  bool hasFloat(const std::string& property) const { return floats_.count(property) != 0; }
  void setColor(const std::string& property, Color value);
  Color getColor(const std::string& property, Color fallback = {}) const;
  const std::map<std::string, float>& floats() const { return floats_; }
  bool isTransparent() const { return shader == ShaderKind::Transparent || color.a < 0.999f; }

 private:
  friend struct MaterialAccess;
  std::string path_;
  std::map<std::string, float> floats_;
  std::map<std::string, Color> colors_;
};

}  // namespace hv
