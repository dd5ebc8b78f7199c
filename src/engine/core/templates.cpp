/*
 * Turns template JSON into trees of objects that later spawns can use. A path is read from a
 * registered source or a file, merged over its chain of bases into one JSON object, and cached in
 * that form; load() then has an ObjectBuilder make the tree, resolves the references inside it and
 * keeps the root by path. The builder also expands template instances nested in the JSON it is
 * given, merging each instance's overrides with the same rules as a base. References are resolved
 * after the whole tree stands, since they may name objects built later. Registering a source drops
 * what was cached for its path.
 */
#include "engine/core/templates.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/base/json_util.h"
#include "engine/base/log.h"
#include "engine/base/strings.h"
#include "engine/core/layers.h"
#include "engine/core/reflect.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "engine/platform/files.h"
#include "engine/platform/resources.h"

namespace hv {

using json = nlohmann::json;

namespace detail {
bool readRotation(const JsonCursor& v, Quat& out, LoadContext& ctx);
bool readFields(const std::vector<FieldInfo>& fields, void* owner, const JsonCursor& v, LoadContext& ctx,
                bool reportUnknown, const char* ownerName);
}  // namespace detail

namespace {
// Optional keys read without throwing on a value of the wrong type; the builder
// reports such values where it meets them.
std::string stringOr(const json& object, const char* key, std::string fallback) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}
bool isRemoval(const json& entry) {
  auto it = entry.find("remove");
  return it != entry.end() && it->is_boolean() && it->get<bool>();
}

// A template's tree in build, on the load context's list while it lasts.
struct TemplateInBuild {
  // Holds a path on the context's list for as long as this guard lives; buildInner searches that
  // list to refuse a template inside itself. The destructor pops the last entry, so guards must
  // end in reverse order of creation, and a copy would pop twice.
  TemplateInBuild(LoadContext& ctx, std::string path) : ctx_(ctx) {
    ctx_.templatesInBuild().push_back(std::move(path));
  }
  ~TemplateInBuild() { ctx_.templatesInBuild().pop_back(); }
  TemplateInBuild(const TemplateInBuild&) = delete;
  TemplateInBuild& operator=(const TemplateInBuild&) = delete;

 private:
  LoadContext& ctx_;
};
}  // namespace

// --- merging ---------------------------------------------------------------

namespace jsonmerge {
namespace {

// Objects merge key by key at any depth; other values, arrays and null included, replace what was
// there. Base {"a": {"x": 1, "y": 2}} with override {"a": {"y": 5}} gives {"a": {"x": 1, "y": 5}}.
void mergeFields(json& base, const json& over) {
  for (auto it = over.begin(); it != over.end(); ++it) {
    if (it->is_object() && base.contains(it.key()) && base[it.key()].is_object())
      mergeFields(base[it.key()], *it);
    else
      base[it.key()] = *it;
  }
}

// Pairs entries by type and order: the second "Light" in the override changes the second "Light"
// in the base. An entry with no partner is appended, unless it is a removal, which is then
// dropped. If either side is not an array, the override replaces the base.
void mergeComponents(json& base, const json& over) {
  if (!base.is_array() || !over.is_array()) {
    base = over;
    return;
  }
  std::map<std::string, int> seen;
  for (const json& entry : over) {
    if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
      base.push_back(entry);  // reported when built
      continue;
    }
    std::string type = entry["type"];
    int nth = seen[type]++;
    json* target = nullptr;
    size_t targetIndex = 0;
    int count = 0;
    // Searched afresh for each entry, because an earlier append or erase may have moved the
    // elements of base.
    for (size_t i = 0; i < base.size(); ++i) {
      json& b = base[i];
      if (b.is_object() && stringOr(b, "type", "") == type && count++ == nth) {
        target = &b;
        targetIndex = i;
        break;
      }
    }
    bool remove = isRemoval(entry);
    if (target && remove) {
      base.erase(targetIndex);
      // The erase shifts later entries of this type down by one, so the count steps back too. With
      // base [A1, A2] and override [remove A, A{x: 5}], the removal takes A1 and the second entry,
      // again number 0, changes A2 instead of being appended.
      seen[type]--;
    } else if (target) {
      mergeFields(*target, entry);
    } else if (!remove) {
      base.push_back(entry);
    }
  }
}

// Children pair by name with the first match in the list, and the pair merges as whole objects, so
// overrides reach grandchildren as well. There is no counting as for components: two overrides of
// one name both land on the same child. Children without a name are appended.
void mergeChildren(json& base, const json& over) {
  if (!base.is_array() || !over.is_array()) {
    base = over;
    return;
  }
  for (const json& child : over) {
    json* target = nullptr;
    if (child.is_object() && child.contains("name") && child["name"].is_string()) {
      for (json& b : base)
        if (b.is_object() && b.contains("name") && b["name"] == child["name"]) {
          target = &b;
          break;
        }
    }
    if (target)
      mergeObject(*target, child);
    else
      base.push_back(child);
  }
}

}  // namespace

// Only the two lists get special merging, and only when the base has them; any other key is
// replaced whole. A base position [1, 2, 3] under an override [0, 0, 5] becomes [0, 0, 5], with no
// mixing by axis.
void mergeObject(json& base, const json& over) {
  if (!base.is_object() || !over.is_object()) {
    base = over;
    return;
  }
  for (auto it = over.begin(); it != over.end(); ++it) {
    if (it.key() == "components" && base.contains("components"))
      mergeComponents(base["components"], *it);
    else if (it.key() == "children" && base.contains("children"))
      mergeChildren(base["children"], *it);
    else
      base[it.key()] = *it;
  }
}

}  // namespace jsonmerge

// True means the document can be used, not that it had no errors: a missing "format" and unknown
// keys are reported and reading goes on. Text that does not parse, a document that is not an
// object, or a different format version stops it.
bool readContentDocument(std::string_view text, json& doc, LoadContext& ctx,
                         std::initializer_list<std::string_view> keys) {
  std::string err;
  if (!jsonutil::parse(text, doc, err)) {
    ctx.error(err);
    return false;
  }
  if (!doc.is_object()) {
    ctx.error("expected an object");
    return false;
  }
  if (!doc.contains("format")) {
    ctx.error("no \"format\" version");
  } else if (!doc["format"].is_number_integer() || doc["format"].get<int64_t>() != kContentFormat) {
    LoadPathScope s(ctx, "format");
    ctx.error("unsupported format version (this build reads " + std::to_string(kContentFormat) + ")");
    return false;
  }
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) {
      LoadPathScope s(ctx, it.key());
      ctx.error("unknown key");
    }
  return true;
}

// --- the library -------------------------------------------------------------

TemplateLibrary::TemplateLibrary(World& world) : world_(world) {}
TemplateLibrary::~TemplateLibrary() = default;

std::filesystem::path TemplateLibrary::templateFile(std::string_view path) {
  return Resources::resolve(path, {".template.json"});
}

bool TemplateLibrary::resourceExists(std::string_view path, const std::vector<std::string>& extensions) {
  for (auto& e : extensions)
    if (!Resources::resolve(path, {std::string_view(e)}).empty()) return true;
  return false;
}

void TemplateLibrary::registerSource(std::string path, std::string text) {
  // Must come before path is moved from below. It also clears the missing mark, so a path that
  // failed earlier can load from the new text.
  forget(path);
  // The new text may carry another name, so the name index is rebuilt at the next findPath that
  // needs it.
  indexed_ = false;
  byName_.clear();
  sources_[std::move(path)] = std::move(text);
}

void TemplateLibrary::forget(std::string_view path) {
  expandedCache_.clear();  // variants of it are stale too
  if (auto it = loaded_.find(path); it != loaded_.end()) {
    world_.destroy(it->second);
    loaded_.erase(it);
  }
  missing_.erase(std::string(path));
}

// Paths are relative to the resource root, with forward slashes and without the extension:
// "enemies/orc.template.json" gives "enemies/orc". Sorting makes the winner of a name clash in
// findPath the same on every machine.
std::vector<std::string> TemplateLibrary::allTemplatePaths() {
  std::vector<std::string> out;
  const auto root = Resources::root();
  const std::string ext = ".template.json";
  for (auto& f : files::list(root, "*.template.json", true)) {
    std::string rel = std::filesystem::relative(f, root).generic_string();
    out.push_back(rel.substr(0, rel.size() - ext.size()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// An argument that is itself a template path is returned as it is. Otherwise it is looked up as an
// object name, in an index whose first use expands every known template; an empty string means no
// match.
std::string TemplateLibrary::findPath(std::string_view name) {
  if (exists(name)) return std::string(name);
  if (!indexed_) {
    indexed_ = true;
    std::vector<std::string> paths = allTemplatePaths();
    for (auto& [p, text] : sources_) paths.push_back(p);
    for (auto& p : paths) {
      json object;
      std::set<std::string, std::less<>> visiting{p};
      // The name is read after expansion, so a variant that sets none is indexed under its base's
      // name. If "orc" and "orc_big" both end up as "Orc", the name leads to "orc". Files go ahead
      // of registered sources.
      if (expand(p, object, visiting) && object.contains("name") && object["name"].is_string())
        byName_.emplace(object["name"].get<std::string>(), p);  // first path in order wins
    }
  }
  auto it = byName_.find(name);
  return it == byName_.end() ? std::string() : it->second;
}

bool TemplateLibrary::exists(std::string_view path) const {
  if (sources_.count(std::string(path))) return true;
  return !templateFile(path).empty();
}

bool TemplateLibrary::readSource(std::string_view path, std::string& text, std::string& label) const {
  // Registered text wins over a file of the same path.
  if (auto it = sources_.find(path); it != sources_.end()) {
    text = it->second;
    label = std::string(path) + ".template.json";
    return true;
  }
  auto file = templateFile(path);
  if (file.empty()) return false;
  auto t = files::readText(file);
  if (!t) return false;
  text = std::move(*t);
  std::error_code ec;
  // The error_code form does not throw; when no relative path can be made, the label falls back to
  // the full file name.
  auto rel = std::filesystem::relative(file, Application::assetsPath(), ec);
  label = ec || rel.empty() ? file.string() : "assets/" + rel.generic_string();
  return true;
}

// The caller must have put path into visiting already, or a base chain leading back to it would be
// noticed one round late. False means the document could not be used; a bad base is reported and
// the object stands without it.
bool TemplateLibrary::expand(std::string_view path, json& out, std::set<std::string, std::less<>>& visiting) {
  if (auto it = expandedCache_.find(path); it != expandedCache_.end()) {
    // A copy, so callers can merge overrides into out without changing the cached JSON.
    out = *it->second;
    return true;
  }
  std::string text, label;
  if (!readSource(path, text, label)) return false;
  LoadContext ctx(label);
  json doc;
  if (!readContentDocument(text, doc, ctx, {"format", "base", "object"})) return false;
  json object = doc.contains("object") ? doc["object"] : json::object();
  if (!object.is_object()) {
    LoadPathScope s(ctx, "object");
    ctx.error("expected an object");
    object = json::object();
  }
  if (doc.contains("base")) {
    LoadPathScope s(ctx, "base");
    if (!doc["base"].is_string()) {
      ctx.error("expected a template path");
    } else {
      std::string base = doc["base"];
      json merged;
      if (visiting.count(base)) {
        ctx.error("cyclic base \"" + base + "\"");
      } else if (!exists(base)) {
        ctx.error("unknown base \"" + base + "\"");
      } else {
        // On the set only during the recursion, so it holds the current chain. For A based on B
        // based on A, expanding A enters B, which finds A in the set, reports the cycle and stays
        // without a base; A then merges over B.
        visiting.insert(base);
        bool ok = expand(base, merged, visiting);
        visiting.erase(base);
        if (ok) {
          // The variant goes over its base, so the variant's values win.
          jsonmerge::mergeObject(merged, object);
          object = std::move(merged);
        }
      }
    }
  }
  // Stored before object is moved into out; the other order would cache an emptied value.
  expandedCache_[std::string(path)] = std::make_unique<json>(object);
  out = std::move(object);
  return true;
}

bool TemplateLibrary::expanded(std::string_view path, json& out, LoadContext* parentCtx) {
  std::set<std::string, std::less<>> visiting{std::string(path)};
  if (!exists(path)) {
    if (parentCtx) parentCtx->error("no template \"" + std::string(path) + "\"");
    return false;
  }
  return expand(path, out, visiting);
}

SceneObject* TemplateLibrary::load(std::string_view path) {
  if (auto it = loaded_.find(path); it != loaded_.end()) {
    // The root may have been destroyed through the World since; the stale entry is then dropped
    // and the tree built again.
    if (it->second->alive()) return it->second;
    loaded_.erase(it);
  }
  // Failures are remembered, so a bad path is not read and reported again at each request;
  // forget() lifts this.
  if (missing_.count(std::string(path))) return nullptr;
  json object;
  std::set<std::string, std::less<>> visiting{std::string(path)};
  if (!exists(path) || !expand(path, object, visiting)) {
    if (!exists(path)) Log::error("Template not found: " + std::string(path));
    missing_.insert(std::string(path));
    return nullptr;
  }
  std::string text, label;
  // The JSON is already expanded; this second read is for the label that errors carry.
  readSource(path, text, label);
  LoadContext ctx(label);
  ctx.push("object");
  ObjectBuilder builder(world_, ctx, true, nullptr);
  SceneObject* root = nullptr;
  {
    // With the template's own path on the list, a child that instances the same template is
    // refused instead of recursing. The guard ends before references are resolved and other
    // templates load.
    TemplateInBuild building{ctx, std::string(path)};
    root = builder.build(object, nullptr);
  }
  ctx.pop();
  if (root && builder.overLimit()) {
    // A cut-off template would spawn as something its maker never meant.
    world_.destroy(root);
    root = nullptr;
  }
  if (!root) {
    missing_.insert(std::string(path));
    return nullptr;
  }
  builder.resolveReferences({root});
  root->setTemplateName(root->name());
  // Entered before the preload below: if A names B and B names A, loading B asks for A again and
  // gets this root back instead of starting a second build.
  loaded_[std::string(path)] = root;
  // Its own references come with it (a cycle ends at a template already loaded).
  preload(ctx.takeTemplates());
  return root;
}

void TemplateLibrary::preload(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) load(p);
}

// A lookup that does not load; null also when the tree has been destroyed.
SceneObject* TemplateLibrary::loaded(std::string_view path) const {
  auto it = loaded_.find(path);
  return it != loaded_.end() && it->second->alive() ? it->second : nullptr;
}

SceneObject* TemplateLibrary::loadInPlay(std::string_view path) {
  if (SceneObject* root = loaded(path)) return root;
  // The order of the tests matters: emplace comes last, so a path is recorded, and reported once,
  // only if it exists and has not failed before. Other paths go to load(), which deals with them
  // itself.
  if (!missing_.count(path) && exists(path) && loadedInPlay_.emplace(path).second)
    Log::error("Template \"" + std::string(path) +
               "\" was read during play: nothing loaded before named it, so it is loaded now");
  return load(path);
}

// --- building ------------------------------------------------------------------

SceneObject* ObjectBuilder::build(const json& object, Transform* parent) {
  return buildInner(object, parent, 0);
}

// Builds one object and, by recursion, its children. Null means this object was left out with an
// error; wrong values inside an object are reported and skipped while the rest is still built.
SceneObject* ObjectBuilder::buildInner(const json& objectIn, Transform* parent, int depth) {
  if (depth > 48) {
    ctx_.error("objects nested too deeply");
    return nullptr;
  }
  if (!objectIn.is_object()) {
    ctx_.error("expected an object");
    return nullptr;
  }
  // The depth test does not bound a tree that is wide, so objects are counted across all levels
  // and nested instances. The error is given once, and overLimit_ lets load() throw the cut tree
  // away.
  if (built_ >= kMaxObjects) {
    if (!overLimit_)
      ctx_.error("more than " + std::to_string(kMaxObjects) +
                 " objects in one tree (templates instancing each other?): the rest is left out");
    overLimit_ = true;
    return nullptr;
  }
  // Points at the input or at the merged instance below, which is declared out here so that it
  // outlives the loop over its keys.
  const json* object = &objectIn;
  json instance;
  std::string templateName;
  SceneObject* savedScope = ctx_.scope();
  std::optional<TemplateInBuild> building;
  if (objectIn.contains("template")) {
    LoadPathScope s(ctx_, "template");
    if (!objectIn["template"].is_string()) {
      ctx_.error("expected a template path");
      return nullptr;
    }
    std::string path = objectIn["template"];
    const auto& outer = ctx_.templatesInBuild();
    if (std::find(outer.begin(), outer.end(), path) != outer.end()) {
      ctx_.error("instance of \"" + path + "\" inside its own tree");
      return nullptr;
    }
    if (!world_.templates().expanded(path, instance, &ctx_)) return nullptr;
    // Kept until this call returns, so that the children built further down are checked against
    // this path too.
    building.emplace(ctx_, path);
    // Taken before the overrides go in: an instance {"template": "orc", "name": "Boss"} of a
    // template named "Orc" makes an object "Boss" whose template name stays "Orc".
    templateName = stringOr(instance, "name", "");
    json over = objectIn;
    over.erase("template");
    jsonmerge::mergeObject(instance, over);
    object = &instance;
  }

  SceneObject* obj = world_.newObject(stringOr(*object, "name", "GameObject"), scene_, asTemplate_, false);
  ++built_;
  // References read from here on start at this object, so each instance finds its own parts and
  // not those of a sibling made from the same template. An inline object keeps the scope around
  // it.
  if (!templateName.empty()) {
    obj->setTemplateName(templateName);
    ctx_.setScope(obj);
  } else if (depth == 0 && asTemplate_) {
    ctx_.setScope(obj);
  }
  if (parent) obj->transform().attachRaw(parent);

  // This JSON type keeps its keys sorted, so file order does not matter: "children" comes before
  // "components", and an object's children are built before its own components are added.
  for (auto it = object->begin(); it != object->end(); ++it) {
    const std::string& key = it.key();
    const json& v = *it;
    LoadPathScope s(ctx_, key);
    JsonCursor cur(&v);
    if (key == "name") {
      if (!v.is_string()) ctx_.error("expected a string");
    } else if (key == "tag") {
      if (v.is_string())
        obj->setTag(v.get<std::string>());
      else
        ctx_.error("expected a string");
    } else if (key == "layer") {
      if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() < 32) {
        obj->setLayer(v.get<int>());
      } else if (v.is_string()) {
        int l = Layers::nameToLayer(v.get<std::string>());
        if (l < 0)
          ctx_.error("unknown layer \"" + v.get<std::string>() + "\"");
        else
          obj->setLayer(l);
      } else {
        ctx_.error("expected a layer name or a number 0..31");
      }
    } else if (key == "active") {
      // Set on the field itself and not through setActive, so no hooks start or stop while the
      // tree is half built.
      if (v.is_boolean())
        obj->activeSelf_ = v.get<bool>();
      else
        ctx_.error("expected a boolean");
    } else if (key == "position" || key == "scale") {
      Vec3 p;
      if (!detail::vec3Type().read(detail::vec3Type(), &p, cur, ctx_)) {
        // reported by the reader
      } else if (!math::isSanePlacement(p)) {
        ctx_.error("expected numbers within -" + std::to_string(static_cast<int64_t>(math::kMaxPlacement)) +
                   ".." + std::to_string(static_cast<int64_t>(math::kMaxPlacement)) + ", got " + v.dump());
      } else if (key == "position") {
        obj->transform().setLocalPosition(p);
      } else {
        obj->transform().setLocalScale(p);
      }
    } else if (key == "rotation") {
      Quat q;
      if (detail::readRotation(cur, q, ctx_)) obj->transform().setLocalRotation(q);
    } else if (key == "components") {
      if (!v.is_array()) {
        ctx_.error("expected an array");
        continue;
      }
      for (size_t i = 0; i < v.size(); ++i) {
        LoadPathScope cs(ctx_, std::to_string(i));
        const json& c = v[i];
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
          ctx_.error("expected a component: {\"type\": \"ClassName\", ...}");
          continue;
        }
        std::string type = c["type"];
        // Removals get this far when their list was taken over whole, for instance when the base
        // has no components to merge with.
        if (isRemoval(c)) continue;  // a removal with nothing to remove
        if (c.contains("remove") && !c["remove"].is_boolean()) {
          LoadPathScope rs(ctx_, "remove");
          ctx_.error("expected a boolean");
        }
        const ComponentClass* cls = ComponentRegistry::find(type);
        if (!cls) {
          LoadPathScope ts(ctx_, "type");
          ctx_.error("unknown component type \"" + type + "\"");
          continue;
        }
        Component* comp = obj->addComponent(*cls);
        if (!comp) continue;
        // A copy from which "type", "enabled" and "remove" are taken out, since readFields is told
        // to report keys that match no field of the class.
        json fields = c;
        fields.erase("type");
        if (fields.contains("enabled")) {
          LoadPathScope es(ctx_, "enabled");
          if (fields["enabled"].is_boolean())
            comp->enabled_ = fields["enabled"].get<bool>();
          else
            ctx_.error("expected a boolean");
          fields.erase("enabled");
        }
        fields.erase("remove");
        // Fields of the whole class chain, most derived last so it wins a name clash.
        std::vector<FieldInfo> all;
        cls->forEachField([&](const FieldInfo& f) { all.push_back(f); });
        detail::readFields(all, comp, JsonCursor(&fields), ctx_, true, cls->name.c_str());
      }
    } else if (key == "children") {
      if (!v.is_array()) {
        ctx_.error("expected an array");
        continue;
      }
      for (size_t i = 0; i < v.size(); ++i) {
        LoadPathScope cs(ctx_, std::to_string(i));
        // The result is not needed: the child has attached itself to obj, and one that fails
        // leaves its siblings to be built.
        buildInner(v[i], &obj->transform(), depth + 1);
      }
    } else {
      ctx_.error("unknown key");
    }
  }
  // Gives the caller its scope back, so siblings that follow an instance do not resolve inside it.
  // The early returns above need no such step, as they come before any setScope.
  ctx_.setScope(savedScope);
  return obj;
}

// Call it once all the roots are built. A reference with a scope is searched from that object;
// without one, its first segment names a root. "Level/Door/Handle" picks the root "Level" and
// looks for "Door/Handle" below it. The first root of that name decides, even if the rest is not
// found there.
void ObjectBuilder::resolveReferences(const std::vector<SceneObject*>& roots) {
  for (auto& p : ctx_.pendingRefs()) {
    SceneObject* target = nullptr;
    std::string_view path = p.path;
    if (p.scope) {
      Transform* t = p.scope->transform().find(path);
      target = t ? &t->sceneObject() : nullptr;
    } else {
      size_t slash = path.find('/');
      std::string_view first = path.substr(0, slash);
      for (SceneObject* r : roots)
        if (r->name() == first) {
          Transform* t = r->transform().find(slash == std::string_view::npos ? "" : path.substr(slash + 1));
          target = t ? &t->sceneObject() : nullptr;
          break;
        }
    }
    ObjectId id{};
    bool ok = target != nullptr;
    // A component field takes the first component on the target that its type accepts; an object
    // field takes the target itself.
    if (target && p.type->kind == TypeKind::ComponentRef) {
      ok = false;
      for (auto& c : target->components())
        if (p.type->accepts(c.get())) {
          id = c->id();
          ok = true;
          break;
        }
    } else if (target) {
      id = target->id();
    }
    if (!ok) {
      Log::error(ctx_.file() + ": " + p.jsonPath + ": broken reference \"" + p.path + "\"" +
                 (target ? " (no component of the field's type there)" : ""));
      // The slot is not written, so a broken reference leaves the field as it was, and the others
      // are still resolved.
      continue;
    }
    *p.slot = id;
  }
  // Emptied so that another call with the same context does not handle these again.
  ctx_.pendingRefs().clear();
}

}  // namespace hv
