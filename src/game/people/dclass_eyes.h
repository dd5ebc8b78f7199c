#pragma once
// A person's eyes, which blink.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"
#include "game/entities/alive_form.h"

namespace Halvane {

class Dclass;

// On the eyes of a person's model: child 0 (the open eyes) shows only while the
// person's record has its eyes open (blinkingTimer above 25, as its sight test
// counts them); the closed lids (child 1, if any) show otherwise.
class dclassEyes : public hv::Component {
  HV_CLASS(dclassEyes, hv::Component)
 public:
  static constexpr int16_t kClosedAtOrBelow = AliveForm::kEyesClosedAtOrBelow;
  static constexpr int kSearchDepth = 6;  // the person is at most this many parents up

  bool eyesOpen() const { return open_; }

  void onCreate() override;
  void update() override;

  static void reflect(hv::ClassBuilder<dclassEyes>&) {}

 private:
  hv::Ref<Dclass> person_;
  bool open_ = true;
  bool applied_ = false;
};

}  // namespace Halvane
