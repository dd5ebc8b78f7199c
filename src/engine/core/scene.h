#pragma once
// Scenes and their loading. A scene file (assets/scenes/NAME.json) lists objects,
// each written inline or as a template instance with overrides. Loading replaces
// the loaded scenes (objects marked to survive stay) or adds to them; it runs at
// once or over several frames with a progress readable every frame.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hv {

class World;
class SceneObject;

class Scene {
 public:
  const std::string& name() const { return name_; }
  bool isLoaded() const { return loaded_; }
  bool survivor() const { return survivor_; }
  int handle() const { return handle_; }
  // Root objects in creation order.
  std::vector<SceneObject*> rootObjects() const;

 private:
  friend class SceneManager;
  friend class World;
  Scene(World& world, std::string name, int handle)
      : world_(world), name_(std::move(name)), handle_(handle) {}
  World& world_;
  std::string name_;
  int handle_;
  bool loaded_ = false;
  bool survivor_ = false;
};

enum class LoadMode { Single, Additive };

class AsyncLoad {
 public:
  // 0..1; 1 once the scene's objects are live.
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  bool failed() const { return failed_; }
  const std::string& sceneName() const { return name_; }

 private:
  friend class SceneManager;
  struct Work;
  std::string name_;
  float progress_ = 0;
  bool done_ = false;
  bool failed_ = false;
  std::shared_ptr<Work> work_;
};

class SceneManager {
 public:
  explicit SceneManager(World& world);
  ~SceneManager();

  // Null (and one error line) when the scene cannot be read.
  Scene* loadScene(std::string_view name, LoadMode mode = LoadMode::Single);
  std::shared_ptr<AsyncLoad> loadSceneAsync(std::string_view name, LoadMode mode = LoadMode::Single);
  // Destroys the scene's objects; false when no scene of that name is loaded.
  bool unloadScene(std::string_view name);

  Scene* activeScene() const { return active_; }
  void setActiveScene(Scene* scene);
  Scene* getSceneByName(std::string_view name) const;
  Scene* survivorScene();
  std::vector<Scene*> loadedScenes() const;  // load order, survivors last
  Scene* createScene(std::string name);

  // In-memory scene files, by name, ahead of assets/scenes (tests and tools).
  void registerSource(std::string name, std::string json);
  static std::filesystem::path sceneFile(std::string_view name);

  void step();  // advances asynchronous loads; called by the loop once a frame

 private:
  friend class World;
  bool readSource(std::string_view name, std::string& text, std::string& fileLabel) const;
  void unloadAllExceptSurvivors(Scene* keep);
  void removeScene(Scene* scene);
  bool stepLoad(AsyncLoad& load);

  World& world_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  Scene* active_ = nullptr;
  Scene* survivor_ = nullptr;
  int nextHandle_ = 1;
  std::map<std::string, std::string, std::less<>> sources_;
  std::vector<std::shared_ptr<AsyncLoad>> loads_;
};

}  // namespace hv
