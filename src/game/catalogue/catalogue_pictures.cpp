#include "game/catalogue/catalogue_pictures.h"

#include <unordered_map>

#include "engine/platform/resources.h"
#include "engine/ui/ui.h"

namespace Halvane {

namespace {
constexpr std::string_view kPictureFolder = "SpawnListPictures/";
}  // namespace

// A cleared picture draws nothing: an image without a sprite would otherwise draw
// as a plain white square.
void showPicture(hv::ui::Image& image, std::string_view name) {
  image.sprite.path = catalogueSpritePath(name);
  const bool shown = image.sprite.isSet();
  if (image.enabled() != shown) image.setEnabled(shown);
}

std::string catalogueSpritePath(std::string_view name) {
  // Every slot asks once per frame, so the answer is kept: built-in pictures do not
  // come and go while the game runs. Keyed by the resources folder too (tests move it).
  static std::unordered_map<std::string, std::string> known;
  std::string path(kPictureFolder);
  path += name;
  std::string key = hv::Resources::root().string();
  key += '\n';
  key += path;
  auto it = known.find(key);
  if (it == known.end()) {
    const bool exists = !hv::Resources::resolve(path, {".png", ".jpg", ".jpeg"}).empty();
    it = known.emplace(std::move(key), exists ? path : std::string()).first;
  }
  return it->second;
}

}  // namespace Halvane
