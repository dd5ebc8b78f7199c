/*
 * Runs the state of a living entity in small beats. CirclingHeart lowers the timers, invokes
 * IsThinking when thinkingTimer runs out, then checks for death and burning. IsThinked draws a new
 * pace and a new point of interest, while EyesFOV finds the nearest visible danger and
 * SearchTargetSimplified decides whether it lies inside the view cone. SetDamage and KillForm only
 * change numbers; CheckDie, on a beat, turns health of zero into a body, drops and the end of the
 * object. Man and Murder set their own starting values, and each changes one of these steps.
 */
#include "game/entities/alive_form.h"

#include <algorithm>
#include <typeinfo>

#include "engine/anim/animator.h"
#include "engine/core/report.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/physics.h"
#include "game/entities/consistent_obj_container.h"
#include "game/entities/danger_checker.h"
#include "game/entities/interesting_objects.h"
#include "game/entities/mats.h"
#include "game/entities/near_obj_utilities.h"
#include "game/entities/untie_child.h"

namespace Halvane {

namespace {
constexpr float kSightRadius = 90;
constexpr float kEyeHeight = 8;

int16_t clamp16(int value, int lo, int hi) { return static_cast<int16_t>(std::clamp(value, lo, hi)); }

}  // namespace

void AliveForm::IncludedComponents::Set(hv::Animator* anim, hv::NavAgent* navAgent) {
  animator = anim;
  navMeshAgent = navAgent;
}

AliveForm::AliveForm() { installDefaultHandlers(); }

// The handlers are installed anew and not copied, because the source's IsThinking handler captured
// the source's this and would make the source think.
AliveForm::AliveForm(const AliveForm& other) : IAliveConfigs(other) {
  copyState(other);
  installDefaultHandlers();
}

// The target keeps its handlers, which already point at itself.
AliveForm& AliveForm::operator=(const AliveForm& other) {
  if (this != &other) copyState(other);
  return *this;
}

void AliveForm::installDefaultHandlers() {
  // Virtual dispatch through this: a subclass's IsThinked is what runs.
  IsThinking.add([this] { IsThinked(); });
  IsDamaged.add([] {});
  OnDying.add([] {});
}

// Copies field by field, so a field added to the class must be added here too or copies will lose
// it.
void AliveForm::copyState(const AliveForm& o) {
  ThinkingTickrate = o.ThinkingTickrate;
  walking = o.walking;
  attentiviness = o.attentiviness;
  thinkingTimer = o.thinkingTimer;
  blinkingTimer = o.blinkingTimer;
  stanTime = o.stanTime;
  scaredTimer = o.scaredTimer;
  agressive = o.agressive;
  bloodlust = o.bloodlust;
  InventorySlots = o.InventorySlots;
  PointOfInterests = o.PointOfInterests;
  monsterFinded = o.monsterFinded;
  IncludedObjects = o.IncludedObjects;
  properties = o.properties;
  components = o.components;
  // What the source drew for itself is its own: the copy draws its own instead.
  drawnTraits_ = 0;
  // Runs after the copies above so that the fresh draws win. Were o this same object, the line
  // before would have wiped the bits; operator= rules that out.
  drawTraits(o.drawnTraits_);
}

// Draws only the traits whose bits are set and remembers them, so that a later copy knows which
// ones to draw again.
void AliveForm::drawTraits(uint8_t traits) {
  if (traits & kDrawnAttention) attentiviness = static_cast<int16_t>(Mats::GetRandomInteger(75, 95));
  if (traits & kDrawnBlink) blinkingTimer = static_cast<int16_t>(Mats::GetRandomInteger(5, 100));
  if (traits & kDrawnTickrate) ThinkingTickrate = static_cast<int16_t>(Mats::GetRandomInteger(256, 512));
  drawnTraits_ = static_cast<uint8_t>(drawnTraits_ | traits);
}

hv::Vec3 AliveForm::ownerPosition() const {
  if (hv::SceneObject* o = IncludedObjects.parentGameObject.get()) return o->transform().position();
  return {0, 0, 0};
}

// From 100 the timer takes 100 calls to reach 0 and one more to return to 100. Above 100 it stands
// still, so Murder's 999 stays 999.
void AliveForm::countBlink() {
  if (blinkingTimer <= 100) {
    if (blinkingTimer > 0)
      blinkingTimer = static_cast<int16_t>(blinkingTimer - 1);
    else
      blinkingTimer = 100;
  }
}

void AliveForm::CirclingHeart() {
  thinkingTimer = static_cast<int16_t>(thinkingTimer - 3);
  if (stanTime > 0) stanTime = static_cast<int16_t>(stanTime - 1);
  if (scaredTimer > 0) scaredTimer = static_cast<int16_t>(scaredTimer - 1);
  countBlink();
  // IsThinked refills the timer. An override that does not would be called again on every beat.
  if (thinkingTimer <= 0) IsThinking.invoke();
  CheckDie(IncludedObjects.parentGameObject);
  IsBurning();
}

// Coming after the thinking step, this overrides the pace IsThinked drew. The timer then loses 28
// a beat instead of 3: from 300, the next thought comes on the 12th beat and not the 100th.
void AliveForm::IsBurning() {
  if (properties.heatLevel >= 1) {
    walking = 100;
    thinkingTimer = static_cast<int16_t>(thinkingTimer - 25);
  }
}

void AliveForm::IsThinked() {
  walking = static_cast<int16_t>(Mats::GetRandomInteger(0, 50));
  // With a tick rate of 1024 the timer starts somewhere from 204 to 1024, which at 3 a beat is
  // roughly 68 to 341 beats.
  thinkingTimer = static_cast<int16_t>(Mats::GetRandomInteger(ThinkingTickrate / 5, ThinkingTickrate));
  // One draw picks the kind of point for both ways below: the search near the owner and the random
  // pick from the whole list.
  const bool fixedPoints = Mats::GetRandomInteger(0, 2) == 0;
  const std::vector<hv::Vec3>& list =
      fixedPoints ? InterestingObjects::StaticPoints : InterestingObjects::NonStaticPoints;
  hv::Vec3 picked(0, 0, 0);
  if (Mats::GetRandomInteger(0, 10) < 5) {
    InterestingObjectsSearcher searcher;
    picked = fixedPoints ? searcher.GetOnlyStaticNearestPoints(ownerPosition(), 2)
                         : searcher.GetOnlyNonStaticNearestPoints(ownerPosition(), 2);
  } else if (!list.empty()) {
    // This index relies on GetRandomInteger leaving out its upper bound.
    picked = list[static_cast<size_t>(Mats::GetRandomInteger(0, static_cast<int>(list.size())))];
  }
  // The origin is no point: the lists' slots no map object filled hold it, and
  // the search gives it when it stopped before any point. Such a draw keeps the
  // point the entity has.
  if (picked != hv::Vec3(0, 0, 0)) PointOfInterests = picked;
}

bool AliveForm::lookCanHappen() const {
  if (!eyesOpen()) return false;
  if (!DclassContainer().isMyID(IncludedObjects.parentGameObject)) return false;
  // Only dangers are looked for: with none anywhere the look would find nothing.
  const hv::SceneObject* self = IncludedObjects.parentGameObject.get();
  return self && DangerChecker::Index(self->world()).size() != 0;
}

// EyesFOV repeats the check because it can also be entered without this method.
void AliveForm::EyesFOVFrom(const hv::Transform& eyes) {
  if (lookCanHappen()) EyesFOV(eyes.position(), eyes.forward());
}

void AliveForm::EyesFOV(const hv::Vec3& transferPos, const hv::Vec3& transferPosForward) {
  if (!lookCanHappen()) return;
  hv::SceneObject* self = IncludedObjects.parentGameObject.get();
  const auto colliders = hv::Physics::overlapSphere(transferPos, kSightRadius);
  if (colliders.empty()) return;
  // Only the dangers around are looked at, nearest first: in a crowd with no
  // danger in it the test casts no ray at all. The eye sits at the top of the
  // body, whose own capsule must not hide what is in front of it.
  LazyVisibilityFilter visible(transferPos, colliders, kEyeHeight, self);
  const KindIndex<DangerChecker>& dangers = DangerChecker::Index(self->world());
  hv::SceneObject* found = visible.nearest(self->transform().position() + hv::Vec3(0, kEyeHeight, 0),
                                           [&](const hv::SceneObject& o) { return dangers.has(o); });
  SearchTargetSimplified(transferPos, transferPosForward, found);
}

void AliveForm::SearchTargetSimplified(const hv::Vec3& position, const hv::Vec3& direction,
                                       hv::SceneObject* target) {
  // With no target, monsterFinded stays as the last look left it.
  if (!target) return;
  // attentiviness is the full width of the view cone: 80 accepts a target less than 40 to either
  // side of the forward direction.
  monsterFinded =
      hv::math::angle(direction, target->transform().position() - position) < attentiviness * 0.5f;
}

// IsDamaged runs even for an invulnerable entity, which then loses nothing. Otherwise armor above
// 1 takes the whole hit: with armor 2 and health 100, a first hit of 30 only brings armor down to
// 1, and a second brings health to 70. bloodlust is that of the latest hit, and CheckDie reads it.
void AliveForm::SetDamage(int damageValue, bool setBloodLust) {
  IsDamaged.invoke();
  if (properties.invulnerable) return;
  if (properties.armor <= 1) properties.health = clamp16(properties.health - damageValue, 0, 99999999);
  properties.armor = clamp16(properties.armor - damageValue, 1, 99999999);
  bloodlust = setBloodLust;
  // The amount reported is the damage asked for, even when armor took it; the health is what
  // remains after the hit.
  if (hv::SceneObject* o = IncludedObjects.parentGameObject.get())
    if (hv::Reporter* r = o->world().reporter())
      r->event(o->world().time().physicsSteps, "damage",
               {{"name", o->templateName()},
                {"id", static_cast<int64_t>(o->instanceId())},
                {"amount", static_cast<int64_t>(damageValue)},
                {"health", static_cast<int64_t>(properties.health)}});
}

// Skips armor and the IsDamaged handlers. The object stays in the world until CheckDie next runs.
void AliveForm::KillForm(bool WithBlood) {
  if (properties.invulnerable) return;
  properties.health = 0;
  bloodlust = WithBlood;
}

// The object is destroyed last, because the body takes its rotation, and the handlers and the
// death report still need it in the world.
void AliveForm::CheckDie(const hv::Ref<hv::SceneObject>& gameObj) {
  if (properties.health > 0 || properties.invulnerable) return;
  // A destroyed object has died already: dying twice would leave two bodies.
  hv::SceneObject* obj = gameObj.get();
  if (!obj) return;
  hv::World& world = obj->world();
  const hv::Vec3 position = obj->transform().position();
  if (IncludedObjects.DeadRagdoll.isSet())
    if (hv::SceneObject* tpl = IncludedObjects.DeadRagdoll.get()) {
      hv::SceneObject* body = world.instantiate(*tpl, position, hv::math::identity());
      body->transform().setRotation(obj->transform().rotation());
      // A death without blood removes the object that the body's UntieChild refers to.
      if (!bloodlust)
        if (UntieChild* untie = body->getComponent<UntieChild>()) hv::destroy(untie->UntieChildObject);
    }
  OnDying.invoke();
  if (hv::Reporter* r = world.reporter()) {
    r->count(kDeadReportGroup, obj->templateName());
    hv::ReportFields fields = hv::Reporter::objectFields(*obj);
    fields.emplace_back("blood", bloodlust);
    r->event(world.time().physicsSteps, "death", fields);
  }
  hv::SceneObject* parent = IncludedObjects.parentGameObject.get();
  // The drop point is read after the handlers have run, with the position taken earlier as the
  // fallback when the owner is gone.
  const hv::Vec3 dropAt = (parent ? parent->transform().position() : position) + hv::Vec3(0, 2, 0);
  const auto& drops = IncludedObjects.Drop;
  const auto& chances = IncludedObjects.DropChance;
  for (size_t i = 0; i < drops.size(); ++i) {
    // A drop without its chance never falls (and reads past no array).
    if (i >= chances.size()) break;
    // Each drop rolls for itself, so one death can leave several or none.
    if (Mats::GetRandomInteger(0, 100) < chances[i])
      if (hv::SceneObject* tpl = drops[i].get()) world.instantiate(*tpl, dropAt, hv::math::identity());
  }
  world.destroy(obj);
}

// An owner at (10,0,0) fleeing from (4,0,0) heads for (25,0,0), 15 units further along the same
// line. Nothing changes unless the agent is enabled and on the nav mesh.
void AliveForm::FleeFrom(const hv::Vec3& from) {
  hv::SceneObject* owner = IncludedObjects.parentGameObject.get();
  if (!owner) return;
  hv::NavAgent* agent = owner->getComponent<hv::NavAgent>();
  if (!agent || !agent->enabled() || !agent->isOnNavMesh()) return;
  const hv::Vec3 at = owner->transform().position();
  const hv::Vec3 away = at - from;
  const float len = glm::length(away);
  // A threat on the very same spot gives no direction; the zero vector avoids dividing by zero and
  // makes the owner's own position the target.
  const hv::Vec3 dir = len > 0 ? away / len : hv::Vec3(0, 0, 0);
  const hv::Vec3 flight = at + dir * 15.f;
  agent->setDestination(flight);
  PointOfInterests = flight;
  walking = 100;
}

// stanTime is set even without an animator or agent, and the base CirclingHeart takes one off it
// each beat.
void AliveForm::SetStan(int stanValue) {
  stanTime = static_cast<int16_t>(stanValue);
  hv::Animator* anim = components.animator.get();
  hv::NavAgent* agent = components.navMeshAgent.get();
  if (!anim || !agent) return;
  // Making its own position the destination halts the agent. Layers 1 and 2 then go to zero weight
  // so that they do not blend over the state played on layer 0.
  agent->setDestination(ownerPosition());
  anim->setLayerWeight(2, 0);
  anim->setLayerWeight(1, 0);
  anim->play("stanned", 0);
}

Man::Man() {
  agressive = false;
  properties.armor = 2;
  properties.health = 100;
  // Drawn through drawTraits, so a copy of a Man draws values of its own.
  drawTraits(kDrawnTraits);
}

void Man::SearchTargetSimplified(const hv::Vec3& position, const hv::Vec3& direction,
                                 hv::SceneObject* target) {
  AliveForm::SearchTargetSimplified(position, direction, target);
  // The target is tested as well because monsterFinded may still be true from an earlier look.
  if (target && monsterFinded)
    if (DangerChecker* d = target->getComponent<DangerChecker>()) d->discoveredTimer = 60;
}

// These traits are assigned and not drawn, so copies keep exactly these values.
Murder::Murder() {
  agressive = true;
  properties.armor = 32767;
  properties.health = 100;
  attentiviness = 120;
  blinkingTimer = 999;
  ThinkingTickrate = 1024;
}

// Replaces the base beat without calling it: stanTime and scaredTimer are not lowered, and heat
// neither hurries its thinking nor sets its pace.
void Murder::CirclingHeart() {
  countBlink();
  thinkingTimer = static_cast<int16_t>(thinkingTimer - 3);
  if (thinkingTimer <= 0) IsThinking.invoke();
  CheckDie(IncludedObjects.parentGameObject);
}

AliveFormFieldGetter::AliveFormFieldGetter(IAliveForm* alive)
    : AliveFormFieldGetter(alive ? alive->GetField() : nullptr) {}

AliveFormFieldGetter::AliveFormFieldGetter(IAliveConfigs* configs) {
  if (!configs) return;
  // The typeid test accepts Man itself but no class derived from it, whereas the cast below also
  // accepts classes derived from Murder and gives null for the rest. The null check comes first
  // because typeid on a null pointer's target throws.
  if (typeid(*configs) == typeid(Man)) {
    form = static_cast<Man*>(configs);
    return;
  }
  form = dynamic_cast<Murder*>(configs);
}

}  // namespace Halvane
