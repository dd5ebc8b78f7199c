// Every shipped template, scene and pose set loads without a single error line,
// so bad content is caught here rather than on a phone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/anim/pose_set.h"
#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/core/templates.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"

namespace {

namespace fs = std::filesystem;

// Puts each string on its own indented line for a failure message; an empty list gives an empty
// string.
std::string listed(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& l : lines) out += "\n  " + l;
  return out;
}

// Loads the real assets folder, not a copy or a test root.
void expectRealAssets() {
  // With the error_code overload a folder that does not exist makes the check fail instead of
  // throwing.
  std::error_code ec;
  ASSERT_TRUE(fs::equivalent(hv::Application::assetsPath(), fs::path(HALVANE_TEST_ASSETS_DIR), ec))
      << hv::Application::assetsPath() << " is not " << HALVANE_TEST_ASSETS_DIR;
}

TEST(ShippedContent, EveryTemplateLoadsWithoutErrors) {
  expectRealAssets();
  const std::vector<std::string> paths = hv::TemplateLibrary::allTemplatePaths();
  ASSERT_FALSE(paths.empty()) << "no template found under " << hv::Application::resourcesPath();
  hv::World world;
  // Capturing starts before the first load, so the errors of the loads, the spawns and the frame
  // below end up in one list.
  hv::LogCapture log;
  std::vector<std::string> failed;
  for (const std::string& path : paths) {
    // A template can fail to load or load and then fail to spawn. Both are collected instead of
    // asserted, so one run names each bad path.
    hv::SceneObject* root = world.templates().load(path);
    if (!root)
      failed.push_back(path);
    else if (!world.instantiate(*root))
      failed.push_back(path + " (cannot be spawned)");
  }
  // One frame of a 60th of a second (16,666,667 ns) with the spawned copies present, so errors
  // raised on a first update count as well.
  world.frame(16'666'667);
  EXPECT_TRUE(failed.empty()) << "not loaded:" << listed(failed);
  EXPECT_TRUE(log.errors().empty()) << log.errors().size() << " error lines:" << listed(log.errors());
}

TEST(ShippedContent, EverySceneLoadsWithoutErrors) {
  expectRealAssets();
  const fs::path folder = hv::Application::assetsPath() / "scenes";
  const std::string ext = ".scene.json";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    // The size must exceed the extension's, or a file called just ".scene.json" would give an
    // empty name. "Gameplay.scene.json" has 19 characters; cutting 11 leaves "Gameplay".
    if (entry.is_regular_file() && file.size() > ext.size() && file.ends_with(ext))
      names.push_back(file.substr(0, file.size() - ext.size()));
  }
  ASSERT_FALSE(names.empty()) << "no scene found under " << folder;
  hv::World world;
  hv::LogCapture log;
  std::vector<std::string> failed;
  // The scenes are added to the same world, so the single frame below runs them together.
  for (const std::string& name : names)
    if (!world.scenes().loadScene(name, hv::LoadMode::Additive)) failed.push_back(name);
  world.frame(16'666'667);
  EXPECT_TRUE(failed.empty()) << "not loaded:" << listed(failed);
  EXPECT_TRUE(log.errors().empty()) << log.errors().size() << " error lines:" << listed(log.errors());
}

// Pose sets load through the controllers that name them; one no controller
// names yet is checked here too.
TEST(ShippedContent, EveryPoseSetLoadsWithoutErrors) {
  expectRealAssets();
  const fs::path root = hv::Application::resourcesPath();
  const std::string ext = ".poses.json";
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The name to load is the path relative to the root, with forward slashes and no extension:
    // a/b.poses.json becomes "a/b".
    const std::string file = entry.path().lexically_relative(root).generic_string();
    if (entry.is_regular_file() && file.ends_with(ext))
      paths.push_back(file.substr(0, file.size() - ext.size()));
  }
  ASSERT_FALSE(paths.empty()) << "no pose set found under " << root;
  hv::LogCapture log;
  std::vector<std::string> empty;
  // A set without poses counts as bad even when it logged no error.
  for (const std::string& path : paths)
    if (hv::FigurePoseSet::load(path)->poses.empty()) empty.push_back(path);
  EXPECT_TRUE(empty.empty()) << "no poses:" << listed(empty);
  EXPECT_TRUE(log.errors().empty()) << log.errors().size() << " error lines:" << listed(log.errors());
}

}  // namespace
