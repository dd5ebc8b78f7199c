#include "game/catalogue/catalogue_pictures.h"

#include <exception>
#include <unordered_map>

#include "engine/core/coroutine.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/platform/resources.h"
#include "engine/ui/ui.h"
#include "game/catalogue/spawn_lists.h"

namespace Halvane {

HV_REGISTER_COMPONENT(LocalPictureLoadBTNInst);
HV_REGISTER_COMPONENT(ReadPictureObject);

namespace {
constexpr std::string_view kPictureFolder = "SpawnListPictures/";

// A cleared picture draws nothing: an image without a sprite would otherwise draw
// as a plain white square.
void showPicture(hv::ui::Image& image, std::string_view name) {
  image.sprite.path = catalogueSpritePath(name);
  const bool shown = image.sprite.isSet();
  if (image.enabled() != shown) image.setEnabled(shown);
}
}  // namespace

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

// --- LocalPictureLoadBTNInst ------------------------------------------------

hv::ui::Image* LocalPictureLoadBTNInst::image() const { return sceneObject().getComponent<hv::ui::Image>(); }

void LocalPictureLoadBTNInst::update() { startRoutine(reloadLater()); }

hv::Task LocalPictureLoadBTNInst::reloadLater() {
  co_await hv::waitMs(kDelayMs);
  // Any failure here only ends this routine; the next frame's one tries again.
  try {
    hv::ui::Image* img = image();
    hv::Transform* parent = transform().parent();
    if (img && parent && parent->childCount() > 0) {
      if (auto* label = parent->child(0).sceneObject().getComponent<hv::ui::Text>())
        showPicture(*img, label->text);
    }
  } catch (const std::exception&) {
    co_return;
  }
  co_await hv::nextFrame();
}

// --- ReadPictureObject ------------------------------------------------------

void ReadPictureObject::onEnable() { startRoutine(loadLater()); }

hv::Task ReadPictureObject::loadLater() {
  imgSource = sceneObject().getComponent<hv::ui::Image>();
  co_await hv::waitMs(kDelayMs);
  LoadPicture();
  co_await hv::nextFrame();
}

void ReadPictureObject::LoadPicture() {
  SPAWN_lists* lists = SPAWN_lists::SpawnListInstanceStatic.get();
  hv::SceneObject* chosen = lists ? lists->SelectedInstance.get() : nullptr;
  hv::ui::Image* img = imgSource.get();
  if (!chosen || !img) return;
  showPicture(*img, chosen->name());
}

}  // namespace Halvane
