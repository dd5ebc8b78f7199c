#pragma once
// Test content: a plain living thing and a damager, so the heartbeat, damage and
// death run for real in headless runs and tests before the people and creatures
// exist. Not used by the game's own templates.
#include <cstdint>

#include "engine/core/component.h"
#include "game/entities/alive_form.h"

namespace Halvane {

// A person-like record (Man) fed one heartbeat and one sight test per physics step.
class TestLivingForm : public hv::Component, public IAliveForm {
  HV_CLASS(TestLivingForm, hv::Component)
 public:
  Man form;

  void onCreate() override;
  void fixedUpdate() override;
  IAliveConfigs* GetField() override { return &form; }
  float heigh() const override { return 7; }
  static void reflect(hv::ClassBuilder<TestLivingForm>& c) { c.field("form", &TestLivingForm::form); }
};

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
