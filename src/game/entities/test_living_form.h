#pragma once
// Test content: a plain living thing, so the heartbeat, damage and death run for
// real in headless runs and tests before the people and creatures exist. Not used
// by the game's own templates.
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

}  // namespace Halvane
