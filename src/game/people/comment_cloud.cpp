#include "game/people/comment_cloud.h"

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/nav/nav_agent.h"  // dclass.h reads the agent inline
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "game/people/audio_switcher.h"
#include "game/people/dclass.h"

namespace Halvane {

void CommentCloud::reflect(hv::ClassBuilder<CommentCloud>& c) {
  c.field("faceCamera", &CommentCloud::faceCamera)
      // The step reads the person's dialogue timer and keeps the switcher's sound on.
      .hotReads(Hook::FixedUpdate, hv::through(&CommentCloud::person_, &Dclass::dialogTimer),
                hv::through(&CommentCloud::switcher_, &AudioSwitcher::activeCharge), &CommentCloud::shown_);
}

void CommentCloud::onCreate() {
  if (hv::SceneObject* parent = sceneObject().parentObject())
    person_ = parent->getComponentInParent<Dclass>();
  if (Dclass* person = person_.get()) person->bubble_ = this;
  switcher_ = getComponent<AudioSwitcher>();
  renderers_.clear();
  for (hv::MeshRenderer* r : sceneObject().getComponentsInChildren<hv::MeshRenderer>(true))
    renderers_.emplace_back(r);
  show(false);
}

void CommentCloud::show(bool on) {
  if (on == shown_) return;
  shown_ = on;
  for (auto& r : renderers_)
    if (r) r->setEnabled(on);
  // Facing the camera matters only while the bubble shows.
  if (on) wake(Hook::LateUpdate);
}

void CommentCloud::fixedUpdate() {
  Dclass* person = person_.get();
  if (!person || person->dialogTimer == 0) {
    show(false);
    // Hidden with no dialogue: nothing to do until the person's timer runs
    // again, and the person wakes its bubble when it does.
    rest(Hook::FixedUpdate);
    return;
  }
  show(true);
  if (switcher_) switcher_->FixedPlay();
}

void CommentCloud::lateUpdate() {
  // Facing the camera only matters to a picture: with nothing drawing the frame
  // (a headless run) the hook rests until the bubble shows again.
  if (!shown_ || !faceCamera || !drawn()) {
    rest(Hook::LateUpdate);
    return;
  }
  hv::Camera* cam = hv::Camera::main();
  if (!cam) return;
  // The quad's face looks down its -z, so pointing +z away from the camera turns
  // the face towards it.
  hv::Vec3 away = transform().position() - cam->transform().position();
  if (glm::dot(away, away) < 1e-6f) return;
  transform().setForward(away);
}

bool CommentCloud::drawn() {
  hv::World* world = hv::World::currentOrNull();
  const hv::Renderer* renderer = world ? world->findService<hv::Renderer>() : nullptr;
  return renderer && renderer->hasContext();
}

HV_REGISTER_COMPONENT(CommentCloud);

}  // namespace Halvane
