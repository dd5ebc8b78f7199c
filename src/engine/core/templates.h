#pragma once
// Templates: object trees that live outside every scene, loaded from
// assets/resources/PATH.template.json and spawned by copying. A template file:
//   {"format": 1, "base": "Other/Template"?, "object": {OBJECT}}
// OBJECT: {"name", "tag", "layer" (number or name), "active", "position",
//   "rotation" ([x, y, z] Euler degrees or {"quat": [x, y, z, w]}), "scale",
//   "components": [{"type": "ClassName", "enabled"?: bool, FIELD: VALUE, ...}],
//   "children": [OBJECT, ...]}
// or a template instance: {"template": "Path", OBJECT keys that override it}.
// A base template is overridden key by key: components match by type (the n-th
// of a type onto the n-th) and merge their fields, {"type": T, "remove": true}
// drops one; children match by name and merge the same way; the rest is added.
// Object references are paths from the tree's root ("" is the root,
// "Body/Head" a descendant); in scene files the first name is a root object.
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

class World;
class SceneObject;
class Scene;
class Transform;
class LoadContext;

inline constexpr int kContentFormat = 1;

class TemplateLibrary {
 public:
  explicit TemplateLibrary(World& world);
  ~TemplateLibrary();

  // The template's root, loaded once with every template its TemplateRef fields
  // name (and theirs); null with one error line when it is missing.
  SceneObject* load(std::string_view path);
  // Loads each of these, as load() does.
  void preload(const std::vector<std::string>& paths);
  // The template's root if it is loaded, else null.
  SceneObject* loaded(std::string_view path) const;
  // For a TemplateRef read during play: the loaded root, or load() with one error
  // line per path, since a template should have come with its scene.
  SceneObject* loadInPlay(std::string_view path);
  bool exists(std::string_view path) const;
  // In-memory template files ahead of the assets folder (tests and tools).
  void registerSource(std::string path, std::string json);
  void forget(std::string_view path);
  static std::filesystem::path templateFile(std::string_view path);
  static bool resourceExists(std::string_view path, const std::vector<std::string>& extensions);

  // The resource path of the template whose object is named `name` (the key the
  // catalogue and the headless runner use), or `name` itself when it is a path.
  // Every template file under assets/resources is indexed on first use.
  std::string findPath(std::string_view name);
  // Resource paths of every template file, sorted.
  static std::vector<std::string> allTemplatePaths();

  // The template's object with its bases merged in; false when it cannot be read.
  bool expanded(std::string_view path, nlohmann::json& out, LoadContext* parentCtx);

 private:
  bool readSource(std::string_view path, std::string& text, std::string& label) const;
  bool expand(std::string_view path, nlohmann::json& out, std::set<std::string, std::less<>>& visiting);

  World& world_;
  std::map<std::string, std::string, std::less<>> sources_;
  std::map<std::string, std::unique_ptr<nlohmann::json>, std::less<>> expandedCache_;
  std::map<std::string, SceneObject*, std::less<>> loaded_;
  std::set<std::string, std::less<>> missing_;
  std::set<std::string, std::less<>> loadedInPlay_;
  std::map<std::string, std::string, std::less<>> byName_;
  bool indexed_ = false;
};

// Builds objects from JSON; shared by templates and scenes.
class ObjectBuilder {
 public:
  // One template or scene builds at most this many objects. A real one has a few
  // hundred; templates that instance each other twice per level double at every
  // level, and past this the tree is cut off with one error line.
  static constexpr size_t kMaxObjects = 50000;
  ObjectBuilder(World& world, LoadContext& ctx, bool asTemplate, Scene* scene)
      : world_(world), ctx_(ctx), asTemplate_(asTemplate), scene_(scene) {}
  SceneObject* build(const nlohmann::json& object, Transform* parent);
  // Resolves the object references read so far; roots are a scene's root objects
  // for references without a scope.
  void resolveReferences(const std::vector<SceneObject*>& roots);
  // True once kMaxObjects were built and an object was left out.
  bool overLimit() const { return overLimit_; }
  size_t built() const { return built_; }

 private:
  SceneObject* buildInner(const nlohmann::json& object, Transform* parent, int depth);
  size_t built_ = 0;
  bool overLimit_ = false;
  World& world_;
  LoadContext& ctx_;
  bool asTemplate_;
  Scene* scene_;
};

// Parses a content file (template or scene) and checks its format version and its
// top-level keys; false, with one error line, when it cannot be used at all.
bool readContentDocument(std::string_view text, nlohmann::json& doc, LoadContext& ctx,
                         std::initializer_list<std::string_view> keys);

namespace jsonmerge {
// The override merged onto the base, by the rules above.
void mergeObject(nlohmann::json& base, const nlohmann::json& over);
}  // namespace jsonmerge

}  // namespace hv
