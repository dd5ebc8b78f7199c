#pragma once
// The turning preview of the catalogue's choice.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class MeshFilter;
class MeshRenderer;
}  // namespace hv

namespace Halvane {

// The turning 3D preview of the choice; shows the error model while nothing is chosen
// (or the choice has nothing to draw).
class ViewModel : public hv::Component {
  HV_CLASS(ViewModel, hv::Component)
 public:
  static hv::Ref<ViewModel> ViewModelStatic;
  static constexpr float kTurnDegrees = 0.2f;  // about each local axis, per frame

  hv::TemplateRef bro;
  // The diagonal of the shown model's box, in the preview object's units: a sphere
  // of that diameter stays in the preview camera's view however the model turns.
  // The default is the unit cube's.
  float fitDiagonal = 1.7320508f;
  hv::Ref<hv::MeshFilter> MFilter;
  hv::Ref<hv::MeshRenderer> MRenderer;
  // The copy of bro's drawn parts under the preview, or empty.
  hv::Ref<hv::SceneObject> shownModel;

  void onCreate() override;
  void update() override;
  // Shows the current choice, when there is one and it is not shown already.
  void CheckBroObject();
  // Shows every drawn part of bro as the template arranges it: a copy of its active
  // mesh renderers (skinned ones as plain meshes) and nothing else, on the preview's
  // layer, centred on the preview and scaled to fitDiagonal. With nothing to draw
  // the error model shows.
  void SearchMesh();
  void ERRORModel(const hv::TemplateRef& model);
  static void reflect(hv::ClassBuilder<ViewModel>& c);

 private:
  hv::Ref<hv::SceneObject> shownFor_;  // the template the preview was built for
  void clearModel();
};

}  // namespace Halvane
