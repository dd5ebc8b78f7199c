#pragma once
// A person's eyes, which blink.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace Halvane {

class Dclass;

// On the eyes of a person's model: child 0 (the open eyes) shows only while the
// person's blinkingTimer is above 16; the closed lids (child 1, if any) show
// otherwise.
class dclassEyes : public hv::Component {
  HV_CLASS(dclassEyes, hv::Component)
 public:
  static constexpr int16_t kClosedAtOrBelow = 16;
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
