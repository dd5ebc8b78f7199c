#pragma once
// The lists of people and dangers near the camera.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace Halvane {

// People and dangerous creatures within 128 units of the camera, refreshed after
// every frame, with a running index into each list.
class SearchAlivesCamera : public hv::Component {
  HV_CLASS(SearchAlivesCamera, hv::Component)
 public:
  static constexpr float kRadius = 128;

  static std::vector<hv::Ref<hv::SceneObject>> Dclasses;
  static std::vector<hv::Ref<hv::SceneObject>> DangerMonsters;
  static int32_t nextIterationDclass;
  static int32_t nextIterationDangers;

  void lateUpdate() override;
  static void reflect(hv::ClassBuilder<SearchAlivesCamera>&) {}
};

}  // namespace Halvane
