#pragma once
// Test content: a damager, so damage and death run for real in headless runs and
// tests before the people and creatures exist. Not used by the game's own templates.
#include <cstdint>

#include "engine/core/component.h"

namespace Halvane {

// Every `interval` physics steps, damages every living thing within `radius`.
class TestDamager : public hv::Component {
  HV_CLASS(TestDamager, hv::Component)
 public:
  int32_t damage = 25;
  int32_t interval = 25;
  float radius = 10;
  bool withBlood = true;

  void fixedUpdate() override;
  static void reflect(hv::ClassBuilder<TestDamager>& c) {
    c.field("damage", &TestDamager::damage)
        .field("interval", &TestDamager::interval)
        .field("radius", &TestDamager::radius)
        .field("withBlood", &TestDamager::withBlood);
  }

 private:
  int32_t counter_ = 0;
};

}  // namespace Halvane
