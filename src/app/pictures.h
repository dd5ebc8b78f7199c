#pragma once
// Catalogue pictures: every template the spawn catalogue offers, rendered alone
// off-screen into a square PNG named after the template's object, the name the
// catalogue slots and the chosen-entry picture look up under "SpawnListPictures/".
//
//   halvane --catalogue-pictures [--scene NAME] [--templates PATH,PATH] [--out DIR] [--size N]
//
// Each template is copied into an empty World with only its mesh filters and
// renderers kept (no game code runs, nothing falls or walks), framed from its
// renderers' bounds in a three-quarter view from slightly above, lit by a key light
// and a soft fill, and laid over a soft radial gradient.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/image.h"

namespace hv {
class World;
class SceneObject;
}  // namespace hv

namespace halvane_app {

struct PictureOptions {
  std::string scene = "Gameplay";      // whose catalogue is rendered
  std::vector<std::string> templates;  // when given: these template paths instead of the scene's catalogue
  std::filesystem::path outDir;        // empty: assets/resources/SpawnListPictures
  int size = 256;                      // pictures are size x size
};

inline constexpr int kMinPictureSize = 16;
inline constexpr int kMaxPictureSize = 2048;

// The template paths of every catalogue list of the scene (the first catalogue
// found), in list order with repeats and empty entries left out. The scene is
// loaded into `world`. nullopt, with one error line, when the scene cannot be
// loaded or holds no catalogue.
std::optional<std::vector<std::string>> catalogueTemplatePaths(hv::World& world, const std::string& scene);

// The picture's background at pixel (x, y) of a size x size picture: a soft
// radial gradient, lighter behind the object, close to the catalogue panel's dark
// tone at the corners.
void pictureBackground(int x, int y, int size, uint8_t out[3]);

// Renders templates in `world`, which must have a current off-screen window at
// least size * supersample() pixels on each side. The World is used for nothing
// else while pictures are made.
class PictureStudio {
 public:
  PictureStudio(hv::World& world, int size);
  ~PictureStudio();
  PictureStudio(const PictureStudio&) = delete;
  PictureStudio& operator=(const PictureStudio&) = delete;

  // Each picture is drawn this many times larger and scaled down (smooth edges).
  static int supersample(int size);

  struct Picture {
    std::string name;  // the template's object name, the picture's key
    hv::Image image;
  };
  // The picture of one template; nullopt with `error` set when the template
  // cannot be loaded or has nothing to draw.
  std::optional<Picture> render(const std::string& templatePath, std::string& error);

 private:
  struct Impl;
  Impl* impl_;
};

// Renders each template and writes <outDir>/<object name>.png (atomically); one
// info line per picture and one error line per template that fails, then goes on.
// Returns the number of failures.
int writeCataloguePictures(hv::World& world, const std::vector<std::string>& templatePaths,
                           const std::filesystem::path& outDir, int size);

// The whole command: opens an off-screen-capable window, collects the templates
// and writes their pictures. 0 when every picture was written.
int runCataloguePictures(const PictureOptions& options);

}  // namespace halvane_app
