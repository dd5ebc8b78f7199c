#pragma once
// The picture of the catalogue's current choice, beside the preview.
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
