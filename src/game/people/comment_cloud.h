#pragma once
// A person's speech bubble.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"

namespace hv {
class MeshRenderer;
}  // namespace hv

namespace Halvane {

class AudioSwitcher;
class Dclass;

// The speech bubble, a child of a person: shown (with its switcher's sound kept
// on) while the person's dialogTimer runs, hidden when it is 0. While shown it
// turns to face the main camera every frame something draws.
class CommentCloud : public hv::Component {
  HV_CLASS(CommentCloud, hv::Component)
 public:
  bool faceCamera = true;

  bool shown() const { return shown_; }

  void onCreate() override;
  void fixedUpdate() override;
  void lateUpdate() override;

  static void reflect(hv::ClassBuilder<CommentCloud>& c);  // in the .cpp, where the person is known

 private:
  void show(bool on);
  static bool drawn();
  hv::Ref<Dclass> person_;
  hv::Ref<AudioSwitcher> switcher_;
  std::vector<hv::Ref<hv::MeshRenderer>> renderers_;  // the bubble and everything under it
  bool shown_ = true;
};

}  // namespace Halvane
