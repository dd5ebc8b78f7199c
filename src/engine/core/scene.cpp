/*
 * Keeps the list of scenes and loads, switches and unloads them. A load takes its text from a
 * registered source or a file, parses it, builds objects into a scene still marked not loaded,
 * resolves references, preloads templates, and only then marks the scene loaded and awakens its
 * roots. The blocking load does this in one call; the asynchronous one queues the work, and step()
 * advances the first in the queue. Unloaded scenes stay in the list with their flag cleared, so
 * lookups must test it.
 */
#include "engine/core/scene.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/base/json_util.h"
#include "engine/base/log.h"
#include "engine/core/reflect.h"
#include "engine/core/report.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "engine/platform/files.h"

namespace hv {

using json = nlohmann::json;

namespace {
constexpr size_t kObjectsPerFrame = 8;  // asynchronous loads build this many entries a frame
}

// What an asynchronous load carries between frames; next is the index of the first entry not yet
// handled. The builder is made from *ctx and declared after it, so it is destroyed first.
struct AsyncLoad::Work {
  LoadMode mode;
  json doc;
  std::unique_ptr<LoadContext> ctx;
  std::unique_ptr<ObjectBuilder> builder;
  Scene* scene = nullptr;
  size_t next = 0;
  std::vector<SceneObject*> roots;
};

// Walks every live object in the world. The result is a separate list, so callers can destroy the
// roots while looping over it.
std::vector<SceneObject*> Scene::rootObjects() const {
  std::vector<SceneObject*> out;
  world_.forEachLiveObject([&](SceneObject& o) {
    if (o.scene() == this && !o.parentObject()) out.push_back(&o);
  });
  return out;
}

SceneManager::SceneManager(World& world) : world_(world) {
  Scene* s = createScene("Untitled");
  active_ = s;
}

SceneManager::~SceneManager() = default;

// The scene starts as loaded; both loaders clear the flag at once, which hides a half-built scene
// from lookup, listing and unloading. Scenes are held by pointer, so a Scene* stays valid when the
// list grows.
Scene* SceneManager::createScene(std::string name) {
  scenes_.push_back(std::unique_ptr<Scene>(new Scene(world_, std::move(name), nextHandle_++)));
  Scene* s = scenes_.back().get();
  s->loaded_ = true;
  return s;
}

Scene* SceneManager::survivorScene() {
  if (!survivor_) {
    survivor_ = createScene("DontDestroyOnLoad");
    survivor_->survivor_ = true;
  }
  return survivor_;
}

// A null, unloaded or survivor scene is ignored and the active scene stays as it was.
void SceneManager::setActiveScene(Scene* scene) {
  if (scene && scene->loaded_ && !scene->survivor_) active_ = scene;
}

// With several loaded scenes of one name, the one created first is returned.
Scene* SceneManager::getSceneByName(std::string_view name) const {
  for (auto& s : scenes_)
    if (s->loaded_ && s->name_ == name) return s.get();
  return nullptr;
}

std::vector<Scene*> SceneManager::loadedScenes() const {
  std::vector<Scene*> out;
  for (auto& s : scenes_)
    if (s->loaded_ && !s->survivor_) out.push_back(s.get());
  if (survivor_) out.push_back(survivor_);
  return out;
}

void SceneManager::registerSource(std::string name, std::string text) {
  sources_[std::move(name)] = std::move(text);
}

std::filesystem::path SceneManager::sceneFile(std::string_view name) {
  return Application::assetsPath() / "scenes" / (std::string(name) + ".scene.json");
}

// Registered text wins over a file of the same name and skips the name checks below. The outputs
// are written only when the result is true.
bool SceneManager::readSource(std::string_view name, std::string& text, std::string& label) const {
  if (auto it = sources_.find(name); it != sources_.end()) {
    text = it->second;
    label = std::string(name) + ".scene.json";
    return true;
  }
  if (name.empty() || name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos)
    return false;
  auto file = sceneFile(name);
  if (!files::exists(file)) return false;
  auto t = files::readText(file);
  if (!t) return false;
  text = std::move(*t);
  label = "assets/scenes/" + std::string(name) + ".scene.json";
  return true;
}

void SceneManager::removeScene(Scene* scene) {
  if (!scene || !scene->loaded_ || scene->survivor_) return;
  for (SceneObject* root : scene->rootObjects()) world_.destroy(root);
  scene->loaded_ = false;  // kept until the World goes: destroyed objects still point at it
  if (active_ == scene) {
    active_ = nullptr;
    for (auto& s : scenes_)
      if (s->loaded_ && !s->survivor_) {
        active_ = s.get();
        break;
      }
    // Made after the loop, because createScene appends to the list the loop walks.
    if (!active_) active_ = createScene("Untitled");
  }
}

// Leaves active_ alone, so it may point at an unloaded scene afterwards; both loaders set it in
// Single mode before they awaken anything.
void SceneManager::unloadAllExceptSurvivors(Scene* keep) {
  for (auto& s : scenes_)
    if (s.get() != keep && s->loaded_ && !s->survivor_) {
      for (SceneObject* root : s->rootObjects()) world_.destroy(root);
      s->loaded_ = false;
    }
}

bool SceneManager::unloadScene(std::string_view name) {
  Scene* s = getSceneByName(name);
  if (!s || s->survivor_) return false;
  removeScene(s);
  return true;
}

// After a true result doc["objects"] is an array. A value of another type is reported as an error
// but loads as an empty scene.
static bool prepare(const std::string& text, json& doc, LoadContext& ctx) {
  if (!readContentDocument(text, doc, ctx, {"format", "objects"})) return false;
  if (doc.contains("objects") && !doc["objects"].is_array()) {
    LoadPathScope s(ctx, "objects");
    ctx.error("expected an array");
    doc["objects"] = json::array();
  }
  if (!doc.contains("objects")) doc["objects"] = json::array();
  return true;
}

Scene* SceneManager::loadScene(std::string_view name, LoadMode mode) {
  std::string text, label;
  if (!readSource(name, text, label)) {
    Log::error("Scene not found: " + std::string(name));
    return nullptr;
  }
  LoadContext ctx(label);
  json doc;
  // Reading and parsing come before any unloading, so a failure up to here leaves the present
  // scenes untouched.
  if (!prepare(text, doc, ctx)) return nullptr;
  Scene* scene = createScene(std::string(name));
  scene->loaded_ = false;
  if (mode == LoadMode::Single) unloadAllExceptSurvivors(nullptr);
  ObjectBuilder builder(world_, ctx, false, scene);
  std::vector<SceneObject*> roots;
  ctx.push("objects");
  for (size_t i = 0; i < doc["objects"].size(); ++i) {
    LoadPathScope s(ctx, std::to_string(i));
    SceneObject* o = builder.build(doc["objects"][i], nullptr);
    if (builder.overLimit()) {  // the cut-off tree goes, and so does the rest
      if (o) world_.destroy(o);
      break;
    }
    if (o) roots.push_back(o);
  }
  ctx.pop();
  // Waits until all entries are built, since one may refer to an object further down the list.
  builder.resolveReferences(roots);
  // Every template the scene names is there before anything in it runs.
  world_.templates().preload(ctx.takeTemplates());
  scene->loaded_ = true;
  // An additive load becomes active only when there is no loaded active scene.
  if (mode == LoadMode::Single || !active_ || !active_->loaded_) active_ = scene;
  for (SceneObject* r : roots) world_.reportSpawn(*r);
  // All spawns are reported before the first awaken. A root may be gone by the time its turn
  // comes, hence the check.
  for (SceneObject* r : roots)
    if (r->alive()) world_.awaken(*r);
  return scene;
}

// Never returns null: a failed load comes back already done and failed, and is not queued. Reading
// and parsing happen in this call; only the building is spread over frames.
std::shared_ptr<AsyncLoad> SceneManager::loadSceneAsync(std::string_view name, LoadMode mode) {
  auto load = std::make_shared<AsyncLoad>();
  load->name_ = std::string(name);
  std::string text, label;
  if (!readSource(name, text, label)) {
    Log::error("Scene not found: " + std::string(name));
    load->failed_ = true;
    load->done_ = true;
    return load;
  }
  auto work = std::make_shared<AsyncLoad::Work>();
  work->mode = mode;
  work->ctx = std::make_unique<LoadContext>(label);
  if (!prepare(text, work->doc, *work->ctx)) {
    load->failed_ = true;
    load->done_ = true;
    return load;
  }
  work->scene = createScene(std::string(name));
  work->scene->loaded_ = false;
  work->builder = std::make_unique<ObjectBuilder>(world_, *work->ctx, false, work->scene);
  load->work_ = work;
  loads_.push_back(load);
  return load;
}

// Returns true once the load is finished. With 20 entries the steps reach 8, 16 and 20: progress
// goes 0.36, 0.72, and the third step switches over.
bool SceneManager::stepLoad(AsyncLoad& load) {
  AsyncLoad::Work& w = *load.work_;
  const json& objects = w.doc["objects"];
  size_t total = objects.size();
  size_t end = std::min(total, w.next + kObjectsPerFrame);
  w.ctx->push("objects");
  for (; w.next < end; ++w.next) {
    LoadPathScope s(*w.ctx, std::to_string(w.next));
    SceneObject* o = w.builder->build(objects[w.next], nullptr);
    if (w.builder->overLimit()) {  // as in loadScene
      if (o) world_.destroy(o);
      // Marks the building as over, so the switch goes ahead with the roots kept so far.
      w.next = total;
      break;
    }
    if (o) w.roots.push_back(o);
  }
  w.ctx->pop();
  // The templates these entries name load in the same frame, a few at a time.
  world_.templates().preload(w.ctx->takeTemplates());
  // Progress is 0 only on the first step, so even a small scene takes two: 8 entries give 0.9 and
  // then finish. An empty one shows 0.01 first.
  if (w.next < total || load.progress_ == 0) {
    load.progress_ = 0.9f * static_cast<float>(w.next) / static_cast<float>(std::max<size_t>(1, total));
    if (load.progress_ == 0) load.progress_ = 0.01f;
    return false;
  }
  // Everything is built: switch over in one frame.
  w.builder->resolveReferences(w.roots);
  // Unlike the blocking load, the old scenes live on until the new one is fully built.
  if (w.mode == LoadMode::Single) unloadAllExceptSurvivors(w.scene);
  w.scene->loaded_ = true;
  if (w.mode == LoadMode::Single || !active_ || !active_->loaded_) active_ = w.scene;
  for (SceneObject* r : w.roots) world_.reportSpawn(*r);
  for (SceneObject* r : w.roots)
    if (r->alive()) world_.awaken(*r);
  load.progress_ = 1.f;
  load.done_ = true;
  // Frees the document, context and builder while the caller may still hold the load. The
  // references w and objects dangle from here on.
  load.work_.reset();
  return true;
}

void SceneManager::step() {
  if (loads_.empty()) return;
  // One load at a time, in the order asked.
  auto load = loads_.front();
  // Loads queued during this step are appended, so the first element is still this one.
  if (stepLoad(*load)) loads_.erase(loads_.begin());
}

}  // namespace hv
