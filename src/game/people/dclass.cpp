#include "game/people/dclass.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/nav/nav_agent.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "game/entities/danger_checker.h"
#include "game/entities/mats.h"
#include "game/entities/walking_animation_utility.h"
#include "game/people/check_weapon.h"
#include "game/people/comment_cloud.h"
#include "game/people/dclass_eyes.h"
#include "game/people/important_tools.h"
#include "game/people/man_names.h"
#include "game/people/shooting_by_dclass.h"
#include "game/people/shotgun.h"

namespace Halvane {

namespace {

// A trip with less than this left to walk has arrived.
constexpr float kTripArrived = 2;

// A gun a person can hold: it fires and it says what kind it is.
bool isUsableGun(const hv::SceneObject* gun) {
  return gun && gun->getComponent<Shotgun>() && gun->getComponent<CheckWeapon>();
}

// A held copy of a gun rides on its slot: no physics of its own, and no
// colliders to block the holder's own rays. Switched off straight after the
// copy is made, before the physics world has taken the body and colliders in,
// so arming a crowd costs the physics world nothing.
void makeHeld(hv::SceneObject& gun) {
  for (hv::Collider* c : gun.getComponentsInChildren<hv::Collider>(true)) c->setEnabled(false);
  for (hv::Rigidbody* body : gun.getComponentsInChildren<hv::Rigidbody>(true)) {
    body->setEnabled(false);
    body->setKinematic(true);
  }
}

hv::SceneObject* spawnOn(hv::SceneObject& original, hv::SceneObject* slot, hv::SceneObject& fallback) {
  hv::Transform& parent = slot ? slot->transform() : fallback.transform();
  // Placed in the slot as it is made, so it is reported (and comes alive) there.
  hv::SceneObject* copy =
      fallback.world().instantiateChild(original, parent, {0, 0, 0}, hv::Quat(1, 0, 0, 0));
  if (!copy) return nullptr;
  makeHeld(*copy);
  return copy;
}

// What the searches ask of every collider around, hundreds in a crowd: the
// object's person component, whether it is a danger, whether it is a pick-up,
// from the registries of the searcher's World.
struct Kinds {
  explicit Kinds(hv::World& world)
      : people(Dclass::People(world)),
        dangers(DangerChecker::Index(world)),
        tools(ImportantTools::Index(world)) {}
  const Dclass* personOf(const hv::SceneObject& o) const { return people.find(o); }
  bool isDanger(const hv::SceneObject& o) const { return dangers.has(o); }
  bool isTool(const hv::SceneObject& o) const { return tools.has(o); }

  const KindIndex<Dclass>& people;
  const KindIndex<DangerChecker>& dangers;
  const KindIndex<ImportantTools>& tools;
};

constexpr size_t kKinds = static_cast<size_t>(ManTypeEnum::AbsolutelyAgressive) + 1;

// SearchMonster's lists of the slots around by kind, kept in the World from one
// search to the next (searches do not nest).
struct KindScratch {
  std::array<std::vector<uint32_t>, kKinds> lists;
};

AliveForm* recordOf(hv::SceneObject& target) {
  IAliveForm* alive = target.getComponent<IAliveForm>();
  if (!alive) return nullptr;
  return AliveFormFieldGetter(alive).form;
}

}  // namespace

void Dclass::reflect(hv::ClassBuilder<Dclass>& c) {
  c.field("DClassConfigs", &Dclass::DClassConfigs)
      .field("patrons", &Dclass::patrons)
      .field("bravery", &Dclass::bravery)
      .field("damage", &Dclass::damage)
      .field("dialogTimer", &Dclass::dialogTimer)
      .field("shootIfIsScared", &Dclass::shootIfIsScared)
      .field("enemyIsNear", &Dclass::enemyIsNear)
      .field("HatSlot", &Dclass::HatSlot)
      .field("HandPut", &Dclass::HandPut)
      .field("HandWeaponSlot", &Dclass::HandWeaponSlot)
      .field("Spina", &Dclass::Spina)
      .field("Weapon", &Dclass::Weapon)
      .field("ManType", &Dclass::ManType)
      .field("EnemiesType", &Dclass::EnemiesType)
      .field("dName", &Dclass::dName_)
      .field("dSurname", &Dclass::dSurname_)
      .field("dAges", &Dclass::dAges_);
  // The step: where the person stands, its agent and animator, its record (all
  // but the inventory's ten names, which only a few decisions look at) and its
  // own counters.
  c.hotReads(Hook::FixedUpdate, hv::ownTransform, hv::through(&Dclass::_navMeshAgent),
             hv::through(&Dclass::_animator), hv::except(&Dclass::DClassConfigs, &AliveForm::InventorySlots),
             &Dclass::dialogTimer, &Dclass::enemyIsNear, &Dclass::ManType, &Dclass::_animationAwait,
             &Dclass::eyesOpenSeen_, &Dclass::turnOwed_, &Dclass::shotLock_, &Dclass::dialogWoke_);
}

Dclass::Dclass() {
  skills_.push_back(std::make_shared<OBXSkillNode>("Run", 250));
  skills_.push_back(std::make_shared<OBXSkillNode>("Say", 500));
}

void Dclass::bindComponents() {
  if (!_animator) _animator = sceneObject().getComponent<hv::Animator>();
  if (!_navMeshAgent) _navMeshAgent = sceneObject().getComponent<hv::NavAgent>();
  if (!_rigBody) _rigBody = sceneObject().getComponent<hv::Rigidbody>();
  DClassConfigs.components.Set(_animator.get(), _navMeshAgent.get());
}

KindIndex<Dclass>& Dclass::People(hv::World& world) { return world.slot<KindIndex<Dclass>>(); }

void Dclass::onCreate() {
  People(sceneObject().world()).add(*this);
  // The skills outlive nothing of ours: a pending reload keeps only the node.
  hv::Ref<Dclass> self(this);
  skills_[0]->isUsedSkill += [self] {
    if (Dclass* d = self.get())
      if (hv::NavAgent* a = d->agent()) a->speed = kRunSkillSpeed;
  };
  skills_[1]->isUsedSkill += [self] {
    if (Dclass* d = self.get()) d->startDialog();
  };

  Container().AddToList(&sceneObject());
  bindComponents();
  DClassConfigs.IncludedObjects.parentGameObject = &sceneObject();

  DClassConfigs.IsDamaged += [this] {
    if (hv::Animator* a = animator()) {
      a->play("Xhurt", 1, 0);
      a->setLayerWeight(1, 1);
      wake(Hook::Update);
    }
  };
  DClassConfigs.OnDying += [this] { dropWeapon(); };
  DClassConfigs.IsThinking += [this] {
    // A think on the way to a point neither stops the trip nor turns it
    // elsewhere: thinks come every 0.3 to 3.4 s, much sooner than a walk to
    // another storey ends, and walks cut short leave people on the stairs that
    // every such walk crosses.
    if (onTrip()) {
      DClassConfigs.PointOfInterests = tripTo_;
      DClassConfigs.walking = tripWalking_;
    }
    if (hv::Animator* a = animator()) a->setInteger("AmSet", Mats::GetRandomInteger(11, 21));
    ChatterCheck();
  };

  dSurname_ = ManNames::TakeSurname();
  dName_ = ManNames::TakeName();
  dAges_ = static_cast<int16_t>(Mats::GetRandomInteger(19, 66));

  int lo = 0, hi = 256;
  switch (ManType) {
    case ManTypeEnum::Dclass: lo = 0, hi = 96; break;
    case ManTypeEnum::Scientist: lo = 0, hi = 48; break;
    case ManTypeEnum::Security: lo = 30, hi = 256; break;
    case ManTypeEnum::MTF: lo = 85, hi = 256; break;
    case ManTypeEnum::Chaos: lo = 100, hi = 256; break;
    default: break;
  }
  bravery = static_cast<int16_t>(Mats::GetRandomInteger(lo, hi));
  shootIfIsScared = Mats::GetRandomInteger(0, 100) > 50;
  TakeGunFinally();
}

void Dclass::onDestroy() { People(sceneObject().world()).remove(*this); }

void Dclass::start() { bindComponents(); }

hv::NavAgent* Dclass::agent() const { return _navMeshAgent.get(); }
hv::Animator* Dclass::animator() const { return _animator.get(); }

bool Dclass::agentUsable() const {
  const hv::NavAgent* a = _navMeshAgent.get();
  return a && a->enabled() && a->isOnNavMesh();
}

void Dclass::ClearEnemies() {
  _enemiesTypesMan.reset();
  _monster.reset();
}

std::string Dclass::FindInventorySlot(const std::array<std::string, 10>& massive,
                                      const std::string& searchName) {
  for (const std::string& slot : massive) {
    size_t from = 0;
    while (from <= slot.size()) {
      size_t cut = slot.find('/', from);
      if (cut == std::string::npos) cut = slot.size();
      if (slot.compare(from, cut - from, searchName) == 0) return searchName;
      from = cut + 1;
    }
  }
  return "Empty slot";
}

void Dclass::TakeGunFinally() {
  hv::SceneObject* original = Weapon.get();
  if (!original) return;
  if (!isUsableGun(original)) {
    Weapon = hv::TemplateRef();
    return;
  }
  hv::SceneObject* inHand = spawnOn(*original, HandWeaponSlot.get(), sceneObject());
  if (Spina) spawnOn(*original, Spina.get(), sceneObject());
  if (!inHand) {
    Weapon = hv::TemplateRef();
    return;
  }
  Weapon = hv::TemplateRef(inHand);
  const int refill = CheckWeapon::FindPatrons(inHand->getComponent<CheckWeapon>()->WhatWeaponIs);
  patrons = static_cast<int16_t>(patrons <= 0 ? refill : patrons + refill);
}

void Dclass::PlayAttackAnimation(const std::string& animName, int16_t setLocalAnimStan) {
  if (hv::Animator* a = animator()) a->play(animName, 0, 0);
  _animationAwait = setLocalAnimStan;
  shotLock_ = false;
}

hv::Vec3 Dclass::originAt(float add_Y) const { return transform().position() + hv::Vec3(0, add_Y, 0); }

float Dclass::distanceTo(const hv::SceneObject& other) const {
  return hv::math::distance(transform().position(), other.transform().position());
}

void Dclass::overlapOthers(float radius, CollidersAround& out) const {
  overlapAround(transform().position(), radius, out, &sceneObject());
}

void Dclass::standStill() {
  if (agentUsable()) _navMeshAgent->setDestination(transform().position());
}

void Dclass::goTo(const hv::Vec3& point) {
  if (agentUsable()) _navMeshAgent->setDestination(point);
}

bool Dclass::inSight(const hv::SceneObject& target) const {
  std::vector<hv::Collider*> own;
  for (hv::Collider* c : target.getComponents<hv::Collider>())
    if (c->enabled()) own.push_back(c);
  LazyVisibilityFilter visible(transform().position(), own, 7, &sceneObject());
  return visible.nearest(originAt(7), [&](const hv::SceneObject& o) { return &o == &target; }) != nullptr;
}

void Dclass::dropWeapon() {
  hv::SceneObject* gun = Weapon.get();
  // Only a copy in the person's hand: Weapon names a template until one is made.
  if (!gun || !gun->transform().isChildOf(transform())) return;
  Weapon = hv::TemplateRef();
  gun->transform().setParent(nullptr);
  gun->transform().setPosition(transform().position() + hv::Vec3(0, 2, 0));
  gun->transform().setRotation(hv::math::identity());
  // A shot asked for by the dead does not go off from the floor.
  if (Shotgun* s = gun->getComponent<Shotgun>()) s->ShotgunInst.Shooted = false;
  for (hv::Collider* c : gun->getComponentsInChildren<hv::Collider>(true)) c->setEnabled(true);
  for (hv::Rigidbody* body : gun->getComponentsInChildren<hv::Rigidbody>(true)) {
    body->setKinematic(false);
    body->setEnabled(true);
  }
}

void Dclass::face(const hv::Vec3& point) {
  const hv::Vec3 own = transform().position();
  const hv::Vec3 flat(point.x, own.y, point.z);
  if (hv::math::distance(flat, own) > 1e-4f) transform().lookAt(flat);
}

bool Dclass::hostile() const {
  return ManType == ManTypeEnum::AbsolutelyAgressive || DClassConfigs.agressive;
}

void Dclass::update() {
  float hurt = 0;  // the hurt layer's weight, fading back to nothing
  if (hv::Animator* a = animator()) {
    if (const float w = a->getLayerWeight(1); w != 0) {
      hurt = w + (0 - w) * 0.1f;
      a->setLayerWeight(1, hurt);
    }
  }
  const bool hostile = this->hostile();
  if (DClassConfigs.stanTime <= 0 && hostile) {
    // Everyone around, the person itself included; objects read from the
    // overlap's own list, colliders only if something was destroyed since.
    const AroundLease around;
    overlapAround(transform().position(), kHostileRadius, *around);
    const bool allAlive = around->kills == hv::ObjectTable::killCount();
    const KindIndex<Dclass>& people = People(sceneObject().world());
    for (size_t i = 0; i < around->size(); ++i) {
      const hv::Collider* c = around->colliders[i];
      if (c && (allAlive || c->alive()))
        if (Dclass* other = people.find(*around->objects[i])) other->enemyIsNear = true;
    }
  }
  // A calm person with the hurt faded has nothing to do here: the frame loop
  // passes it by until a hit (IsDamaged) or its own step finds it hostile.
  if (hurt == 0 && !hostile) rest(Hook::Update);
}

void Dclass::fixedUpdate() {
  hv::SceneObject& me = sceneObject();
  // The body's speed is read only when the agent is not walking the person.
  hv::NavAgent* walker = agent();
  const bool walked = walker && walker->enabled() && walker->isOnNavMesh();
  WalkingAnimationUtility::Animate(animator(), walker, walked ? nullptr : _rigBody.get(), 2, 0.015f, 5, 0.4f);
  if (_animationAwait > 0) --_animationAwait;
  if (dialogTimer > 0) --dialogTimer;
  DClassConfigs.CirclingHeart();
  if (const bool open = DClassConfigs.eyesOpen(); open != eyesOpenSeen_) {
    eyesOpenSeen_ = open;
    if (dclassEyes* eyes = eyes_.get()) eyes->wake(Hook::Update);
  }
  DClassConfigs.EyesFOVFrom(transform());
  Container().Circulate(&me);
  if (_animationAwait <= 0) {
    fearCheck();
    searchProcedure();
  } else {
    if (Container().isMyID(&me)) turnOwed_ = true;
    if (hv::Animator* a = animator()) {
      a->setLayerWeight(1, 0);
      a->setLayerWeight(2, 0);
    }
  }
  enemyIsNear = false;
  if (hv::NavAgent* a = agent()) {
    const float s = a->speed;
    a->speed = std::abs(kWalkSpeed - s) <= 0.75f ? kWalkSpeed : s + (s < kWalkSpeed ? 0.75f : -0.75f);
    if (hv::Animator* anim = animator()) anim->setBool("ifRunning", a->speed > 20);
  }
  if (DClassConfigs.stanTime <= 0) walkingDecision();
  if (hostile()) wake(Hook::Update);  // made hostile since the last frame (a loaded or edited value)
  // A timer set some other way (a loaded value, a script) shows the bubble too.
  if (dialogTimer > 0 && dialogTimer != dialogWoke_)
    if (CommentCloud* bubble = bubble_.get()) bubble->wake(Hook::FixedUpdate);
  // What the timer will read next step if nothing else sets it.
  dialogWoke_ = dialogTimer > 0 ? static_cast<uint16_t>(dialogTimer - 1) : 0;
}

void Dclass::fearCheck() {
  hv::Animator* a = animator();
  if (!a) return;
  if (DClassConfigs.scaredTimer > 0 && !a->getCurrentStateInfo(0).isTag("scared")) {
    a->setBool("IfScared", true);
    a->play("IfScaredState");
  } else {
    a->setBool("IfScared", false);
  }
}

void Dclass::walkingDecision() {
  if (!agentUsable()) return;
  if (DClassConfigs.walking <= 34 || (shotLock_ && _animationAwait > 0))
    _navMeshAgent->setDestination(transform().position());
  else
    _navMeshAgent->setDestination(DClassConfigs.PointOfInterests);
  tripTo_ = DClassConfigs.PointOfInterests;
  tripWalking_ = DClassConfigs.walking;
}

bool Dclass::onTrip() const {
  if (tripWalking_ <= 34 || DClassConfigs.properties.heatLevel >= 1 || !agentUsable()) return false;
  const hv::NavAgent& a = *_navMeshAgent;
  return a.pathPending() || (a.hasPath() && a.remainingDistance() > kTripArrived);
}

void Dclass::searchProcedure() {
  if (!agentUsable()) return;
  // A target that died stays dead: its handle is emptied, so later steps read the
  // table's first entry (always cached) instead of the dead one's, far off.
  auto live = [](hv::Ref<hv::SceneObject>& target) {
    hv::SceneObject* o = target.get();
    if (!o) target.reset();
    return o;
  };
  if (hv::SceneObject* monster = live(_monster))
    BraveryMethods(monster);
  else if (hv::SceneObject* enemy = live(_enemiesTypesMan))
    BraveryMethods(enemy);
  if (!Container().isMyID(&sceneObject()) && !turnOwed_) return;
  turnOwed_ = false;

  const AroundLease around;
  overlapOthers(kSearchRadius, *around);
  LazyVisibilityFilter visible(transform().position(), *around, 7, &sceneObject());
  TryTakeHP(visible);
  TryTakeGun(visible);
  TryTakeAmmo(visible);
  SearchNearestDoor();
  SearchMonster(visible);
}

void Dclass::TryTakeHP(LazyVisibilityFilter& colliders) {
  if (DClassConfigs.properties.health >= 50) return;
  const Kinds kinds(sceneObject().world());
  hv::SceneObject* kit =
      colliders.nearest(originAt(5), [&](const hv::SceneObject& o) { return kinds.isTool(o); });
  if (!kit || kit->getComponent<ImportantTools>()->ToolType != ImportantToolsList::Medkit) return;
  DClassConfigs.PointOfInterests = kit->transform().position();
  goTo(DClassConfigs.PointOfInterests);
  if (distanceTo(*kit) < kPickUpDistance) {
    hv::destroy(kit);
    DClassConfigs.properties.health = 100;
  }
}

void Dclass::TryTakeGun(LazyVisibilityFilter& colliders) {
  if (Weapon.get()) return;
  // Nothing below looks at a gun while any of these holds, so no ray is cast.
  if (_animationAwait > 0 || DClassConfigs.stanTime > 0 || DClassConfigs.walking <= 34) return;
  hv::SceneObject* gun = colliders.nearest(
      originAt(5), [](const hv::SceneObject& o) { return o.compareTag("Weapon_interactive"); });
  if (!gun || gun->transform().parent() || !isUsableGun(gun)) return;
  DClassConfigs.PointOfInterests = gun->transform().position();
  goTo(DClassConfigs.PointOfInterests);
  if (distanceTo(*gun) < kPickUpDistance) {
    Weapon = hv::TemplateRef(gun);
    TakeGunFinally();
    hv::destroy(gun);
  }
}

void Dclass::TryTakeAmmo(LazyVisibilityFilter& colliders) {
  if (patrons > 4 || DClassConfigs.properties.health < 50) return;
  const Kinds kinds(sceneObject().world());
  hv::SceneObject* box =
      colliders.nearest(originAt(5), [&](const hv::SceneObject& o) { return kinds.isTool(o); });
  if (!box || box->getComponent<ImportantTools>()->ToolType != ImportantToolsList::AmmoBox) return;
  DClassConfigs.PointOfInterests = box->transform().position();
  goTo(DClassConfigs.PointOfInterests);
  if (distanceTo(*box) < kPickUpDistance) {
    hv::SceneObject* gun = Weapon.get();
    if (isUsableGun(gun))
      patrons =
          static_cast<int16_t>(CheckWeapon::FindPatrons(gun->getComponent<CheckWeapon>()->WhatWeaponIs));
    else
      patrons = static_cast<int16_t>(patrons + 4);
    hv::destroy(box);
  }
}

void Dclass::SearchNearestDoor() {
  if (!agentUsable()) return;
  if (FindInventorySlot(GetInventory(), "KeyCard") == "Empty slot") return;
  const AroundLease near;
  overlapOthers(kDoorRadius, *near);
  hv::Ref<hv::SceneObject> found;
  NearObiUtilitiesSimpleStatic::NearestTargetTag(transform(), 7, near->colliders, "DoorGates", found);
  hv::SceneObject* door = found.get();
  if (!door) return;
  hv::Animator* a = door->getComponent<hv::Animator>();
  if (!a) a = door->getComponentInChildren<hv::Animator>();
  if (a) a->setInteger("Timer", 45);
}

void Dclass::SearchMonster(LazyVisibilityFilter& gameobjects) {
  if (gameobjects.empty() || Container().list.empty()) return;
  const hv::Vec3 from = originAt(7);
  hv::World& world = sceneObject().world();
  const Kinds kinds(world);
  if (enemyIsNear) {
    if (DClassConfigs.agressive)
      _monster = gameobjects.nearest(
          from, [&](const hv::SceneObject& o) { return kinds.personOf(o) && !kinds.isDanger(o); });
    else
      _monster = gameobjects.nearest(from, [&](const hv::SceneObject& o) { return kinds.isDanger(o); });
  }
  if (_monster) return;
  if (EnemiesType.empty()) return;
  // The people around sorted by kind in one pass, rather than every collider
  // around tested again (and its person read again) for each enemy kind.
  std::array<std::vector<uint32_t>, kKinds>& byKind = world.slot<KindScratch>().lists;
  for (auto& slots : byKind) slots.clear();
  uint32_t wanted = 0;  // bits of the kinds looked for
  for (ManTypeEnum kind : EnemiesType)
    if (static_cast<size_t>(kind) < kKinds) wanted |= 1u << static_cast<int>(kind);
  for (uint32_t i = 0; i < gameobjects.size(); ++i)
    if (const hv::SceneObject* o = gameobjects.candidate(i))
      if (const Dclass* d = kinds.personOf(*o);
          d && static_cast<size_t>(d->ManType) < kKinds && ((wanted >> static_cast<int>(d->ManType)) & 1u))
        byKind[static_cast<size_t>(d->ManType)].push_back(i);
  for (ManTypeEnum kind : EnemiesType) {
    auto ofKind = [kind, &kinds](const hv::SceneObject& o) {
      const Dclass* d = kinds.personOf(o);
      return d && d->ManType == kind;
    };
    if (static_cast<size_t>(kind) < kKinds)
      _enemiesTypesMan = gameobjects.nearestOf(from, byKind[static_cast<size_t>(kind)], ofKind);
    else
      _enemiesTypesMan = gameobjects.nearest(from, ofKind);
    if (_enemiesTypesMan) return;
  }
}

void Dclass::ChatterCheck() {
  // The draw decides first: when it says no, nobody needs looking for (the search
  // draws nothing, so the random sequence is the same either way).
  if (Mats::GetRandomInteger(0, 100) <= 60) return;
  const hv::SceneObject* me = &sceneObject();
  const KindIndex<Dclass>& people = People(me->world());
  auto someoneElse = [me, &people](const hv::SceneObject& o) { return &o != me && people.find(o); };
  // Only whether anyone within kChatRadius is in sight matters, not who, so any
  // one of them seen settles it. Whoever the last check saw usually still is:
  // if they are still among those the wide look would find, one ray at them
  // decides it without looking around at all.
  hv::Collider* mate = chatMate_.get();
  if (mate && hv::Physics::sphereHolds(*mate, transform().position(), kChatRadius)) {
    hv::Collider* const one[] = {mate};
    LazyVisibilityFilter visible(transform().position(), one, 8, me);
    if (visible.nearest(originAt(8), someoneElse)) {
      chatMate_ = visible.found();
      startDialog();
      return;
    }
  }
  // The people close by are among those of the wide look, so one of them in
  // sight settles it too; in a crowd that spares the wide overlap, which
  // returns hundreds of colliders.
  const AroundLease around;
  auto someoneInSight = [&](float radius) {
    overlapOthers(radius, *around);
    LazyVisibilityFilter visible(transform().position(), *around, 8, me);
    if (!visible.nearest(originAt(8), someoneElse)) return false;
    chatMate_ = visible.found();
    return true;
  };
  if (someoneInSight(kChatNearRadius) || someoneInSight(kChatRadius))
    startDialog();
  else
    chatMate_.reset();
}

void Dclass::startDialog() {
  dialogTimer = 100;
  if (CommentCloud* bubble = bubble_.get()) bubble->wake(Hook::FixedUpdate);
}

void Dclass::BraveryMethods(hv::SceneObject* monsterTarget) {
  if (!monsterTarget || monsterTarget == &sceneObject()) return;
  _distanceToScared = shootIfIsScared ? 0 : kScaredDistance;
  const float dist = distanceTo(*monsterTarget);
  if (Weapon.get()) {
    if (patrons <= 0) {
      RunOrPunch(monsterTarget);
      return;
    }
    if (_animationAwait <= 0 && dist > _distanceToScared) {
      // Fired at only while seen: an unseen target is let go, and the searches
      // take it up again once it shows.
      if (!inSight(*monsterTarget)) {
        (_monster.get() == monsterTarget ? _monster : _enemiesTypesMan).reset();
        return;
      }
      standStill();
      face(monsterTarget->transform().position());
      ShootRequiring(monsterTarget);
      return;
    }
  }
  if (patrons > 0) {
    if (dist < _distanceToScared) RunOrPunch(monsterTarget);
  } else {
    RunOrPunch(monsterTarget);
  }
}

void Dclass::ShootRequiring(hv::SceneObject* monsterTarget) {
  if (!monsterTarget || monsterTarget == &sceneObject()) return;
  hv::SceneObject* gun = Weapon.get();
  if (!isUsableGun(gun)) return;
  _animationAwait = static_cast<int16_t>(gun->getComponent<Shotgun>()->ShotgunInst.ShootSpeed);
  shotLock_ = true;
  --patrons;
  const char* anim = nullptr;
  switch (gun->getComponent<CheckWeapon>()->WhatWeaponIs) {
    case WhatWeaponType::pistol: anim = "DclassBones|Fire_pistol"; break;
    case WhatWeaponType::shotgun: anim = "DclassBones|Shotgun_Shoot"; break;
    case WhatWeaponType::automatic_rifle: anim = "DclassBones|Fire_rifle"; break;
  }
  if (!anim) return;
  const IAliveForm* alive = monsterTarget->getComponent<IAliveForm>();
  const float raise = alive ? alive->heigh() : 0;
  startRoutine(ShootingByDclass::FireByWeapon(_animator, anim, hv::Ref<hv::SceneObject>(gun),
                                              monsterTarget->transform().position() + hv::Vec3(0, raise, 0)));
}

void Dclass::RunOrPunch(hv::SceneObject* monsterTarget) {
  if (!monsterTarget || !agentUsable()) return;
  // A target without a living record is not fought nor fled from.
  AliveForm* record = recordOf(*monsterTarget);
  if (!record) return;
  const hv::Vec3 targetPos = monsterTarget->transform().position();
  const float dist = distanceTo(*monsterTarget);
  const bool invulnerable = record->properties.invulnerable;
  if (dist < kRunOrPunchDistance) {
    DClassConfigs.walking = 100;
    if (bravery > 45 && _navMeshAgent->enabled() && !invulnerable) {
      DClassConfigs.PointOfInterests = targetPos;
      _navMeshAgent->setDestination(targetPos);
    } else if (bravery < 45 || invulnerable) {
      DClassConfigs.FleeFrom(targetPos);
    }
  }
  if (bravery >= 36 && _animationAwait <= 0 && dist < kPunchDistance) {
    face(targetPos);
    PlayAttackAnimation("DclassBones|MAttack", 20);
    record->SetDamage(damage, false);
  }
}

HV_REGISTER_COMPONENT(Dclass);

}  // namespace Halvane
