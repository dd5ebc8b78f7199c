#pragma once
// Catalogue pictures from the built-in resources "SpawnListPictures/<name>": one per
// slot button, following the slot's label, and one for the current choice.
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class Task;
namespace ui {
class Image;
}
}  // namespace hv

namespace Halvane {

// The sprite path of the catalogue picture named `name`, or empty when there is no
// such picture. Never logs: a slot without a picture is normal.
std::string catalogueSpritePath(std::string_view name);

// On a slot button's picture. Every frame it starts a routine that, 256 ms later,
// shows the picture named by the slot's label (the text on the first child of this
// object's parent), so the picture trails the label; "Empty ID" shows none.
class LocalPictureLoadBTNInst : public hv::Component {
  HV_CLASS(LocalPictureLoadBTNInst, hv::Component)
 public:
  static constexpr int kDelayMs = 256;

  hv::ui::Image* image() const;
  void update() override;

 private:
  hv::Task reloadLater();
};

// Beside the preview: the picture of the current choice, loaded 50 ms after the
// object is enabled and whenever LoadPicture is called.
class ReadPictureObject : public hv::Component {
  HV_CLASS(ReadPictureObject, hv::Component)
 public:
  static constexpr int kDelayMs = 50;

  hv::Ref<hv::ui::Image> imgSource;

  void onEnable() override;
  // Nothing chosen: the picture stays as it is.
  void LoadPicture();
  static void reflect(hv::ClassBuilder<ReadPictureObject>& c) {
    c.method("LoadPicture", &ReadPictureObject::LoadPicture);
  }

 private:
  hv::Task loadLater();
};

}  // namespace Halvane
