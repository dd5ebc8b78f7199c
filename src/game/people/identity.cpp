#include "game/people/identity.h"

#include "engine/anim/animator.h"
#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/nav/nav_agent.h"  // dclass.h reads the agent inline
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "game/people/dclass.h"

namespace Halvane {

// Common given names and surnames from around the world, so that a room of test
// subjects reads like a real, mixed staff roster.
const std::array<const char*, 37> ManNames::names = {
    "James", "Robert",  "John",    "Michael", "David", "William", "Richard", "Thomas", "Daniel", "Paul",
    "Mark",  "George",  "Steven",  "Andrew",  "Ivan",  "Dmitri",  "Sergei",  "Alexei", "Pavel",  "Hans",
    "Lukas", "Pierre",  "Antoine", "Marco",   "Luca",  "Carlos",  "Diego",   "Miguel", "Jan",    "Piotr",
    "Kenji", "Hiroshi", "Wei",     "Omar",    "Ahmed", "Raj",     "Kwame"};

const std::array<const char*, 32> ManNames::surnames = {
    "Smith",    "Johnson", "Williams", "Brown",  "Jones",   "Miller",   "Davis",  "Wilson",
    "Taylor",   "Clark",   "Ivanov",   "Petrov", "Smirnov", "Volkov",   "Muller", "Schmidt",
    "Fischer",  "Dubois",  "Moreau",   "Rossi",  "Bianchi", "Garcia",   "Lopez",  "Martinez",
    "Kowalski", "Novak",   "Tanaka",   "Sato",   "Chen",    "Nakamura", "Hassan", "Patel"};

std::string ManNames::TakeName() {
  return names[static_cast<size_t>(hv::Random::range(0, static_cast<int>(names.size())))];
}

std::string ManNames::TakeSurname() {
  return surnames[static_cast<size_t>(hv::Random::range(0, static_cast<int>(surnames.size())))];
}

namespace {

void playOn(hv::AudioSource* source, const hv::SoundRef& clip) {
  if (source && clip.isSet()) source->playOneShot(clip);
}

}  // namespace

// --- AudioSwitcher ---------------------------------------------------------

void AudioSwitcher::onCreate() {
  if (!audioSource) audioSource = getComponent<hv::AudioSource>();
}

void AudioSwitcher::playSound(const hv::SoundRef& clip) { playOn(audioSource.get(), clip); }

void AudioSwitcher::FixedPlay() {
  // The countdown rests only once it has run out, so a charged switcher is awake.
  const bool idle = activeCharge < 0;
  activeCharge = kCharge;
  if (idle) wake(Hook::Update);
  if (!isFixed) {
    isFixed = true;
    playSound(enableSound);
  }
}

void AudioSwitcher::update() {
  if (activeCharge > 0) --activeCharge;
  if (activeCharge == 0) {
    activeCharge = -1;
    isFixed = false;
    playSound(disableSound);
  }
  // Idle: nothing happens until the next FixedPlay().
  if (activeCharge < 0) rest(Hook::Update);
}

// --- CommentCloud ------------------------------------------------------------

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

// --- VoicesOn ----------------------------------------------------------------

void VoicesOn::onCreate() {
  if (!ASource) ASource = getComponent<hv::AudioSource>();
}

void VoicesOn::AttackVoice() { playOn(ASource.get(), AttackClip); }

void VoicesOn::TryVoice() {
  // Silent in 41 draws out of 70.
  if (hv::Random::range(0, 70) <= 40) return;
  if (Voices.empty()) return;
  playOn(ASource.get(), Voices[static_cast<size_t>(hv::Random::range(0, static_cast<int>(Voices.size())))]);
}

void VoicesOn::onDisable() { lastFrame_ = 0; }

void VoicesOn::update() {
  // The countdown rests between tries: the frames it slept through count as if it
  // had run in each of them.
  const uint64_t frame = hv::Time::frameCount();
  if (lastFrame_ != 0 && frame > lastFrame_ + 1 && currentTimeToVoice > 0) {
    const uint64_t slept = frame - lastFrame_ - 1;
    currentTimeToVoice = slept >= static_cast<uint64_t>(currentTimeToVoice)
                             ? 0
                             : currentTimeToVoice - static_cast<int32_t>(slept);
  }
  lastFrame_ = frame;
  if (currentTimeToVoice <= 0) {
    TryVoice();
    currentTimeToVoice = voiceInterval;
  } else {
    --currentTimeToVoice;
  }
  // Nothing to do until the count is down to 0, one frame per step of it.
  if (currentTimeToVoice > 0) restFor(Hook::Update, static_cast<uint32_t>(currentTimeToVoice) + 1);
}

// --- WalkSounds --------------------------------------------------------------

void WalkSounds::reflect(hv::ClassBuilder<WalkSounds>& c) {
  c.field("SoundOnStep", &WalkSounds::SoundOnStep)
      .field("layerID", &WalkSounds::layerID)
      .field("animator", &WalkSounds::animator)
      .field("source", &WalkSounds::source)
      .method("Step", &WalkSounds::Step);
}

void WalkSounds::onCreate() {
  if (!animator) animator = sceneObject().getComponentInParent<hv::Animator>();
  if (!source) source = getComponent<hv::AudioSource>();
}

void WalkSounds::Step() {
  hv::Animator* anim = animator.get();
  if (!anim || SoundOnStep.empty()) return;
  if (layerID < 0 || layerID >= anim->layerCount() || anim->getLayerWeight(layerID) <= 0.5f) return;
  playOn(source.get(),
         SoundOnStep[static_cast<size_t>(hv::Random::range(0, static_cast<int>(SoundOnStep.size())))]);
}

// --- dclassEyes --------------------------------------------------------------

void dclassEyes::onCreate() {
  hv::SceneObject* o = sceneObject().parentObject();
  for (int depth = 0; o && depth < kSearchDepth && !person_; ++depth, o = o->parentObject())
    person_ = o->getComponent<Dclass>();
  if (Dclass* person = person_.get()) person->eyes_ = this;
}

void dclassEyes::update() {
  Dclass* person = person_.get();
  if (!person) return;
  bool open = person->DClassConfigs.blinkingTimer > kClosedAtOrBelow;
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

HV_REGISTER_COMPONENT(AudioSwitcher);
HV_REGISTER_COMPONENT(CommentCloud);
HV_REGISTER_COMPONENT(VoicesOn);
HV_REGISTER_COMPONENT(WalkSounds);
HV_REGISTER_COMPONENT(dclassEyes);

}  // namespace Halvane
