#pragma once
// The person: class-D personnel, scientists, security, task-force soldiers,
// insurgents and berserkers. Owns a Man record, registers in the test-subject
// registry, and every physics step walks, feels, searches its surroundings on
// its registry turn and decides to flee, punch or shoot.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"
#include "game/entities/alive_form.h"
#include "game/entities/consistent_obj_container.h"
#include "game/entities/kind_index.h"
#include "game/entities/near_obj_utilities.h"
#include "game/skills/obx_skill_node.h"

namespace hv {
class Animator;
class NavAgent;
class Rigidbody;
class World;
}  // namespace hv

namespace Halvane {

class CommentCloud;
class dclassEyes;

enum class ManTypeEnum : int32_t {
  Dclass = 0,
  Scientist = 1,
  Security = 2,
  MTF = 3,
  Chaos = 4,
  AbsolutelyAgressive = 5,
};

class Dclass : public hv::Component, public IAliveForm, public IPassportData, public IOBXSkillRequest {
  HV_CLASS(Dclass, hv::Component)
 public:
  // Reach of the searches and reactions.
  static constexpr float kSearchRadius = 95;
  static constexpr float kChatRadius = 25;
  static constexpr float kChatNearRadius = 6;  // looked at first (see ChatterCheck)
  static constexpr float kDoorRadius = 10;
  static constexpr float kHostileRadius = 90;
  static constexpr float kPickUpDistance = 7;
  static constexpr float kScaredDistance = 12.5f;
  static constexpr float kRunOrPunchDistance = 20;
  static constexpr float kPunchDistance = 8;
  static constexpr float kWalkSpeed = 16;
  static constexpr float kRunSkillSpeed = 70;

  // The registry of all test subjects.
  static ConsistentObjContainer& Container() { return DclassContainer(); }
  // Every object of a World carrying a person, for the searches' "is this a
  // person?" (kept by onCreate and onDestroy: a class derived from this one must
  // call them).
  static KindIndex<Dclass>& People(hv::World& world);

  Man DClassConfigs;
  int16_t patrons = 0;
  int16_t bravery = 0;
  int16_t damage = 0;
  uint16_t dialogTimer = 0;
  bool shootIfIsScared = false;
  bool enemyIsNear = false;
  hv::Ref<hv::SceneObject> HatSlot;
  hv::Ref<hv::SceneObject> HandPut;
  hv::Ref<hv::SceneObject> HandWeaponSlot;
  hv::Ref<hv::SceneObject> Spina;
  // A gun template to start with, later the gun in the hand; empty when unarmed.
  hv::TemplateRef Weapon;
  ManTypeEnum ManType = ManTypeEnum::Dclass;
  std::vector<ManTypeEnum> EnemiesType;
  std::string dName_;
  std::string dSurname_;
  int16_t dAges_ = 0;
  int16_t _animationAwait = 0;
  float _distanceToScared = 0;
  hv::Ref<hv::SceneObject> _enemiesTypesMan;
  hv::Ref<hv::SceneObject> _monster;

  Dclass();

  // IAliveForm
  IAliveConfigs* GetField() override { return &DClassConfigs; }
  float heigh() const override { return 7; }
  // IPassportData
  std::string dName() const override { return dName_; }
  std::string dSurname() const override { return dSurname_; }
  int16_t dAges() const override { return dAges_; }
  // IOBXSkillRequest: 0 "Run", 1 "Say".
  const std::vector<std::shared_ptr<OBXSkillNode>>& skills() const override { return skills_; }

  void ClearEnemies();
  std::array<std::string, 10>& GetInventory() { return DClassConfigs.InventorySlots; }
  // The piece of a slot (slots are split at "/") equal to searchName, or "Empty slot".
  static std::string FindInventorySlot(const std::array<std::string, 10>& massive,
                                       const std::string& searchName);
  // Puts copies of Weapon into the gun hand and on the back; tops up the ammunition.
  void TakeGunFinally();
  void PlayAttackAnimation(const std::string& animName, int16_t setLocalAnimStan);

  void BraveryMethods(hv::SceneObject* monsterTarget);
  void ShootRequiring(hv::SceneObject* monsterTarget);
  void RunOrPunch(hv::SceneObject* monsterTarget);
  // The searches of the registry turn share one visibility filter over the
  // colliders around; each casts only the rays its own search needs.
  void SearchMonster(LazyVisibilityFilter& gameobjects);
  void TryTakeHP(LazyVisibilityFilter& colliders);
  void TryTakeGun(LazyVisibilityFilter& colliders);
  void TryTakeAmmo(LazyVisibilityFilter& colliders);
  void SearchNearestDoor();
  void ChatterCheck();

  // The agent is there, enabled and on the navigation surface.
  bool agentUsable() const;
  hv::NavAgent* agent() const;
  hv::Animator* animator() const;

  void onCreate() override;
  void onDestroy() override;
  void start() override;
  void update() override;
  // Of a kind or mood that marks everyone around as near an enemy every frame.
  bool hostile() const;
  void fixedUpdate() override;

  static void reflect(hv::ClassBuilder<Dclass>& c);  // in the .cpp, where the agent and animator are known

 private:
  void bindComponents();
  void fearCheck();
  void searchProcedure();
  void walkingDecision();
  // Walking to the point the last walking decision sent it to, and not there yet.
  bool onTrip() const;
  void standStill();
  void goTo(const hv::Vec3& point);
  // Whether the searches' ray from 7 up meets the target before anything else.
  bool inSight(const hv::SceneObject& target) const;
  // The held gun falls loose where the drops of a death fall.
  void dropWeapon();
  void face(const hv::Vec3& point);
  float distanceTo(const hv::SceneObject& other) const;
  // The own position raised by add_Y.
  hv::Vec3 originAt(float add_Y) const;
  // Own colliders left out, so a person never finds itself.
  void overlapOthers(float radius, CollidersAround& out) const;

  // Starts a dialogue (the speech bubble shows while the timer runs).
  void startDialog();

  friend class CommentCloud;
  friend class dclassEyes;
  hv::Ref<CommentCloud> bubble_;  // rests while hidden: woken when a dialogue starts
  hv::Ref<dclassEyes> eyes_;      // rest between blinks: woken when the blink crosses over
  bool eyesOpenSeen_ = true;
  // The registry turn came while a shot or punch held the person: the searches
  // run at its next free step instead of waiting for a turn that, with a
  // registry count sharing a factor with the lock, would never land on one.
  bool turnOwed_ = false;
  bool shotLock_ = false;    // the lock is a shot's: the person stands while it lasts
  uint16_t dialogWoke_ = 0;  // the dialogue timer as this person's own counting left it
  // Where the last walking decision sent the person, and the wish to walk then:
  // a think on the way gives them back, so a trip ends where it was going.
  hv::Vec3 tripTo_{0, 0, 0};
  int16_t tripWalking_ = 0;
  std::vector<std::shared_ptr<OBXSkillNode>> skills_;
  hv::Ref<hv::Animator> _animator;
  hv::Ref<hv::NavAgent> _navMeshAgent;
  hv::Ref<hv::Rigidbody> _rigBody;
  // The collider the last chatter check saw (see ChatterCheck); empty after
  // one that saw nobody.
  hv::Ref<hv::Collider> chatMate_;
};

}  // namespace Halvane

HV_ENUM_NAMES(Halvane::ManTypeEnum, {"Dclass", Halvane::ManTypeEnum::Dclass},
              {"Scientist", Halvane::ManTypeEnum::Scientist}, {"Security", Halvane::ManTypeEnum::Security},
              {"MTF", Halvane::ManTypeEnum::MTF}, {"Chaos", Halvane::ManTypeEnum::Chaos},
              {"AbsolutelyAgressive", Halvane::ManTypeEnum::AbsolutelyAgressive})
