#pragma once
// The turning preview of the catalogue's choice.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class MeshFilter;
class MeshRenderer;
}  // namespace hv

namespace Halvane {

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

}  // namespace Halvane
