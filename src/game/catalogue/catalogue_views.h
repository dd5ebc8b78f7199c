#pragma once
// The catalogue's controls and views around SPAWN_lists: the slot buttons of the
// grid, the scroll buttons, the turning preview of the choice, the offset read-out
// and the category buttons.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class MeshFilter;
class MeshRenderer;
class SceneObject;
class Task;
namespace ui {
class Text;
}
}  // namespace hv

namespace Halvane {

// One slot of the grid: offers entry SlotID + ArrayOffset of the current category.
// Its label is the text on the button's first child.
class Instance_BTN : public hv::Component {
  HV_CLASS(Instance_BTN, hv::Component)
 public:
  int32_t SlotID = 0;
  hv::Ref<hv::ui::Text> _text;  // taken on creation
  hv::TemplateRef gettedItem;   // what a press chooses; kept while the slot reads "Empty ID"

  void onCreate() override;
  void start() override;
  void update() override;
  void OnClick();
  static void reflect(hv::ClassBuilder<Instance_BTN>& c);
};

// A scroll button: each press moves the window offsetScale entries, one every
// delaySpeed ms, with a click sound from the main camera. Presses overlap.
class BTN_UpToDown : public hv::Component {
  HV_CLASS(BTN_UpToDown, hv::Component)
 public:
  static constexpr int kTopSound = 3;  // played when the window is already at the top

  int32_t whatSoundPlayByCameraMain = 0;
  int32_t offsetScale = 5;
  int32_t delaySpeed = 100;

  void ArraySetUp();
  void ArraySetDown();
  static void reflect(hv::ClassBuilder<BTN_UpToDown>& c);

 private:
  hv::Task scrollDown();
  hv::Task scrollUp();
};

// The turning 3D preview of the choice; shows the error model while nothing is chosen.
class ViewModel : public hv::Component {
  HV_CLASS(ViewModel, hv::Component)
 public:
  static hv::Ref<ViewModel> ViewModelStatic;
  static constexpr float kTurnDegrees = 0.2f;  // about each local axis, per frame

  hv::TemplateRef bro;
  hv::Ref<hv::MeshFilter> MFilter;
  hv::Ref<hv::MeshRenderer> MRenderer;

  void onCreate() override;
  void update() override;
  void CheckBroObject();
  // Copies into the preview the first mesh found on bro: its mesh filter, its first
  // child's, that child's first child's, then the same three skinned renderers.
  // Only the mesh: the preview keeps its own material.
  void SearchMesh();
  void ERRORModel(const hv::TemplateRef& model);
  static void reflect(hv::ClassBuilder<ViewModel>& c);
};

// "Offset : N" under the grid.
class ListNumb_UI : public hv::Component {
  HV_CLASS(ListNumb_UI, hv::Component)
 public:
  hv::ui::Text* _text() const;
  void update() override;
};

// The six category buttons. The offset and the choice stay as they are.
class SetArrayMode_HUD : public hv::Component {
  HV_CLASS(SetArrayMode_HUD, hv::Component)
 public:
  void SetProp_MODE();
  void SetNPC_MODE();
  void SetOBX_MODE();
  void SetWEAPONS_MODE();
  void SetTOOLS_MODE();
  void SetMAPS_MODE();
  static void reflect(hv::ClassBuilder<SetArrayMode_HUD>& c);
};

// Marks the "cannot spawn here" label; holds its reference for the scene only.
class text_canspawn : public hv::Component {
  HV_CLASS(text_canspawn, hv::Component)
 public:
  hv::Ref<hv::SceneObject> texterUI_lockerTouch;
  static void reflect(hv::ClassBuilder<text_canspawn>& c) {
    c.field("texterUI_lockerTouch", &text_canspawn::texterUI_lockerTouch);
  }
};

}  // namespace Halvane
