/*
 * Keeps materials by path, whether read from JSON files or made in code, so that two loads of one
 * path share an object. A load looks first among the file results, which the cache owns and where
 * null marks a remembered miss, then among the made materials, which it only watches, and only
 * then reads the disk. Parsing is all or nothing: one bad or unknown key rejects the file. Made
 * materials draw their paths from one running counter, which clearing the cache doesn't reset. The
 * cache is a plain static without a lock, so calls must not overlap across threads.
 */
#include "engine/render/material.h"

#include <nlohmann/json.hpp>

#include "engine/base/json_util.h"
#include "engine/base/log.h"
#include "engine/platform/files.h"
#include "engine/platform/resources.h"
#include "engine/render/texture.h"

namespace hv {

// Material names this struct as a friend; through it parseFile, a free function in the unnamed
// namespace, can set the private path.
struct MaterialAccess {
  static void setPath(Material& m, std::string p) { m.path_ = std::move(p); }
  static auto& colors(Material& m) { return m.colors_; }
  static auto& floats(Material& m) { return m.floats_; }
};

namespace {

struct Cache {
  // Keyed by the path as the caller gave it, without the file suffix. The transparent comparison
  // lets a string_view be looked up without building a string.
  std::map<std::string, std::shared_ptr<Material>, std::less<>> files;
  // Materials made in code are held by their users; the cache only finds them.
  std::map<std::string, std::weak_ptr<Material>, std::less<>> made;
  uint64_t counter = 0;
  // The folder the remembered misses belong to; load() compares it with the current one on each
  // call that has a path.
  std::filesystem::path root = Resources::root();
};
Cache& cache() {
  static Cache c;
  return c;
}

// Takes three or four numbers, or a hex string. Without a fourth number alpha is 1, so [1, 0, 0]
// gives (1, 0, 0, 1). Every element is checked before out is written, so a bad array leaves out as
// it was.
bool readColor(const nlohmann::json& j, Color& out) {
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    for (auto& e : j)
      if (!e.is_number()) return false;
    out = Color(j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
                j.size() == 4 ? j[3].get<float>() : 1.f);
    return true;
  }
  if (j.is_string()) return math::parseHexColor(j.get_ref<const std::string&>(), out);
  return false;
}

bool readVec2(const nlohmann::json& j, Vec2& out) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
  out = Vec2(j[0].get<float>(), j[1].get<float>());
  return true;
}

// Gives null at the first problem, after one warning with the file name and the place in the JSON,
// such as "/floats/_Rotation: expected a number". The half-filled material is dropped, so no
// caller sees one that is partly read.
std::shared_ptr<Material> parseFile(std::string_view path, const std::string& file, const std::string& text) {
  nlohmann::json j;
  std::string err;
  auto bad = [&](const std::string& what) {
    Log::warning(file + ": " + what);
    return nullptr;
  };
  if (!jsonutil::parse(text, j, err)) return bad(err);
  if (!j.is_object()) return bad("expected an object");
  auto m = std::make_shared<Material>();
  MaterialAccess::setPath(*m, std::string(path));
  // The part after the last slash: "Showcase/Checker" is named "Checker", and a path without a
  // slash is used whole.
  m->name = std::string(
      path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1));
  for (auto& [key, v] : j.items()) {
    if (key == "format") {
      if (!v.is_number_integer() || v.get<int>() != 1) return bad("/format: expected 1");
    } else if (key == "shader") {
      std::string s = v.is_string() ? v.get<std::string>() : "";
      if (s == "lit")
        m->shader = ShaderKind::Lit;
      else if (s == "unlit")
        m->shader = ShaderKind::Unlit;
      else if (s == "transparent")
        m->shader = ShaderKind::Transparent;
      else if (s == "sky")
        m->shader = ShaderKind::Sky;
      else
        return bad("/shader: expected lit, unlit, transparent or sky");
    } else if (key == "color") {
      if (!readColor(v, m->color)) return bad("/color: expected a colour");
    } else if (key == "mainTexture") {
      if (!v.is_string()) return bad("/mainTexture: expected a resource path");
      m->mainTexture = Texture::load(v.get<std::string>());
    } else if (key == "mainTextureOffset") {
      if (!readVec2(v, m->mainTextureOffset)) return bad("/mainTextureOffset: expected [u, v]");
    } else if (key == "mainTextureScale") {
      if (!readVec2(v, m->mainTextureScale)) return bad("/mainTextureScale: expected [u, v]");
    } else if (key == "floats") {
      if (!v.is_object()) return bad("/floats: expected an object");
      for (auto& [name, f] : v.items()) {
        if (!f.is_number()) return bad("/floats/" + name + ": expected a number");
        m->setFloat(name, f.get<float>());
      }
    } else if (key == "colors") {
      if (!v.is_object()) return bad("/colors: expected an object");
      for (auto& [name, c] : v.items()) {
        Color col;
        if (!readColor(c, col)) return bad("/colors/" + name + ": expected a colour");
        // "_Color" in this block sets the main colour. The JSON library walks object keys in
        // sorted order, so "color" comes before "colors" and "_Color" wins when a file has both.
        m->setColor(name, col);
      }
    } else {
      return bad("/" + key + ": unknown key");
    }
  }
  return m;
}

}  // namespace

std::shared_ptr<Material> Material::load(std::string_view path) {
  auto& c = cache();
  if (path.empty()) return nullptr;
  // Only the nulls are dropped. Materials already loaded stay, so later loads still give the same
  // objects as their holders have.
  if (Resources::root() != c.root) {  // another resources folder: files may differ, misses too
    std::erase_if(c.files, [](const auto& e) { return !e.second; });
    c.root = Resources::root();
  }
  if (auto it = c.files.find(path); it != c.files.end()) return it->second;
  if (auto it = c.made.find(path); it != c.made.end()) {
    if (auto m = it->second.lock()) return m;
    c.made.erase(it);
  }
  // A miss is remembered as null: renderers ask for their materials every frame.
  auto miss = [&](const std::string& line) {
    Log::warning(line);
    c.files.emplace(std::string(path), nullptr);
    return nullptr;
  };
  if (path == "builtin:Default") {
    auto m = std::make_shared<Material>();
    m->path_ = "builtin:Default";
    m->name = "Default";
    c.files.emplace(m->path_, m);
    return m;
  }
  if (path.starts_with("builtin:")) return miss("Material not found: " + std::string(path));
  auto file = Resources::resolve(path, {".material.json"});
  if (file.empty()) return miss("Material not found: " + std::string(path));
  auto text = files::readText(file);
  if (!text) return miss("Material not readable: " + file.string());
  auto m = parseFile(path, file.string(), *text);
  c.files.emplace(std::string(path), m);  // null when the file was bad; parseFile said why
  return m;
}

std::shared_ptr<Material> Material::create(ShaderKind kind, Color color) {
  auto& c = cache();
  auto m = std::make_shared<Material>();
  m->shader = kind;
  m->color = color;
  // The first path is "builtin:Material/1". A number must not come back: a miss remembered under
  // an old path would be found first and hide the new material.
  m->path_ = "builtin:Material/" + std::to_string(++c.counter);
  m->name = "Material";
  c.made[m->path_] = m;
  return m;
}

std::shared_ptr<Material> Material::instantiate(const Material& original) {
  auto& c = cache();
  // The copy takes the properties by value but shares the texture object. It also takes the
  // original's path, which must be replaced before the copy is entered in the cache.
  auto m = std::make_shared<Material>(original);
  m->path_ = "builtin:Material/" + std::to_string(++c.counter);
  m->name = original.name + " (Instance)";
  c.made[m->path_] = m;
  return m;
}

// Materials still held elsewhere live on, but those made in code can no longer be found by their
// path, and a file loaded again becomes a separate object.
void Material::clearCache() {
  cache().files.clear();
  cache().made.clear();
}

float Material::getFloat(const std::string& property, float fallback) const {
  auto it = floats_.find(property);
  return it == floats_.end() ? fallback : it->second;
}

// "_Color" is another name for the color field and is never stored in the map; getColor makes the
// same exception, so both ways of setting it agree.
void Material::setColor(const std::string& property, Color value) {
  if (property == "_Color")
    color = value;
  else
    colors_[property] = value;
}

Color Material::getColor(const std::string& property, Color fallback) const {
  if (property == "_Color") return color;
  auto it = colors_.find(property);
  return it == colors_.end() ? fallback : it->second;
}

}  // namespace hv
