#include "game/people/dclass_eyes.h"

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_agent.h"  // dclass.h reads the agent inline
#include "game/people/dclass.h"

namespace Halvane {

void dclassEyes::onCreate() {
  hv::SceneObject* o = sceneObject().parentObject();
  for (int depth = 0; o && depth < kSearchDepth && !person_; ++depth, o = o->parentObject())
    person_ = o->getComponent<Dclass>();
  if (Dclass* person = person_.get()) person->eyes_ = this;
}

void dclassEyes::update() {
  Dclass* person = person_.get();
  if (!person) return;
  const bool open = person->DClassConfigs.eyesOpen();
  if (applied_ && open == open_) {
    // The blink only moves on the person's heartbeat, which wakes the eyes when
    // it crosses over.
    rest(Hook::Update);
    return;
  }
  applied_ = true;
  open_ = open;
  hv::Transform& t = transform();
  if (t.childCount() > 0) t.child(0).sceneObject().setActive(open);
  if (t.childCount() > 1) t.child(1).sceneObject().setActive(!open);
}

HV_REGISTER_COMPONENT(dclassEyes);

}  // namespace Halvane
