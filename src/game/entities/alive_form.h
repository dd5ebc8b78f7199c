#pragma once
// The state record of every living thing (AliveForm, with the kinds Man and
// Murder), the health record of damageable things, and the interfaces through
// which other code reaches them. A record is a plain object owned by its
// creature's component, which feeds it one heartbeat per tick.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"
#include "game/entities/void_no_param_deleg.h"

namespace hv {
class Animator;
class NavAgent;
class SceneObject;
}  // namespace hv

namespace Halvane {

// The headless report's counters of deaths, by template name.
inline constexpr const char* kDeadReportGroup = "dead";

// Health record of living things and of damageable props.
struct ObjectFormProperties {
  int16_t health = 100;
  int16_t armor = 2;
  int16_t heatLevel = 0;  // burning while 1 or more
  bool invulnerable = false;

  static void reflect(hv::RecordBuilder<ObjectFormProperties>& r) {
    r.field("health", &ObjectFormProperties::health)
        .field("armor", &ObjectFormProperties::armor)
        .field("heatLevel", &ObjectFormProperties::heatLevel)
        .field("invulnerable", &ObjectFormProperties::invulnerable);
  }
};

class IAliveConfigs {
 public:
  virtual ~IAliveConfigs() = default;
  virtual void SetDamage(int damageValue, bool setBloodLust) = 0;
  virtual void KillForm(bool WithBlood) = 0;
};

// On creature components: their record, and the height to aim at above their origin.
class IAliveForm {
 public:
  virtual ~IAliveForm() = default;
  virtual IAliveConfigs* GetField() = 0;
  virtual float heigh() const = 0;
};

class IPassportData {
 public:
  virtual ~IPassportData() = default;
  virtual std::string dName() const = 0;
  virtual std::string dSurname() const = 0;
  virtual int16_t dAges() const = 0;
};

// On damageable props.
class IObjectParameters {
 public:
  virtual ~IObjectParameters() = default;
  virtual ObjectFormProperties& GetProperties() = 0;
};

class AliveForm : public IAliveConfigs {
 public:
  // Death templates, set on the entity's template.
  struct GameObjectPrefabs {
    hv::Ref<hv::SceneObject> parentGameObject;  // the object that owns the record
    hv::TemplateRef DeadRagdoll;
    std::vector<hv::TemplateRef> Drop;
    std::vector<int16_t> DropChance;  // percent, one per Drop entry

    static void reflect(hv::RecordBuilder<GameObjectPrefabs>& r) {
      r.field("parentGameObject", &GameObjectPrefabs::parentGameObject)
          .field("DeadRagdoll", &GameObjectPrefabs::DeadRagdoll)
          .field("Drop", &GameObjectPrefabs::Drop)
          .field("DropChance", &GameObjectPrefabs::DropChance);
    }
  };

  struct IncludedComponents {
    hv::Ref<hv::Animator> animator;
    hv::Ref<hv::NavAgent> navMeshAgent;
    void Set(hv::Animator* anim, hv::NavAgent* navAgent);
  };

  int16_t ThinkingTickrate = 0;
  int16_t walking = 0;
  int16_t attentiviness = 0;
  int16_t thinkingTimer = 0;
  int16_t blinkingTimer = 0;
  int16_t stanTime = 0;
  int16_t scaredTimer = 0;
  bool agressive = false;
  bool bloodlust = false;
  std::array<std::string, 10> InventorySlots{};
  hv::Vec3 PointOfInterests{0, 0, 0};
  bool monsterFinded = false;
  GameObjectPrefabs IncludedObjects;
  ObjectFormProperties properties;
  IncludedComponents components;
  VoidNoParamDeleg IsThinking;
  VoidNoParamDeleg IsDamaged;
  VoidNoParamDeleg OnDying;

  // The eyes are shut while blinkingTimer is at or below this: the sight test
  // looks at nothing, and a person's model shows closed lids.
  static constexpr int16_t kEyesClosedAtOrBelow = 25;
  bool eyesOpen() const { return blinkingTimer > kEyesClosedAtOrBelow; }

  AliveForm();
  // Copies carry the state, never the callbacks: handlers belong to the owner
  // that added them, and IsThinking must call this record's own IsThinked.
  // Traits the source drew for itself are drawn again, so every copy of a
  // template is an individual; a trait its file gave is copied as it is.
  AliveForm(const AliveForm& other);
  AliveForm& operator=(const AliveForm& other);
  ~AliveForm() override = default;

  void SetDamage(int damageValue, bool setBloodLust) override;
  void KillForm(bool WithBlood) override;
  virtual void EyesFOV(const hv::Vec3& transferPos, const hv::Vec3& transferPosForward);
  // EyesFOV from the owner's transform, whose position and forward are worked out
  // only when the look can happen at all (most heartbeats it cannot: eyes shut,
  // not this entity's turn, no danger anywhere). An override of EyesFOV that looks
  // in other cases must widen lookCanHappen too.
  void EyesFOVFrom(const hv::Transform& eyes);
  bool lookCanHappen() const;
  virtual void SearchTargetSimplified(const hv::Vec3& position, const hv::Vec3& direction,
                                      hv::SceneObject* target);
  virtual void CirclingHeart();
  virtual void IsThinked();

  void CheckDie(const hv::Ref<hv::SceneObject>& gameObj);
  void SetStan(int stanValue);
  void IsBurning();
  // Flight: the owner's agent heads 15 units straight away from `from` (standing
  // on it: its own position), and that point becomes the point of interest with
  // the wish to walk, so the owner's own walking decision keeps the flight going
  // until it next thinks. Nothing happens while the agent is off or not on the
  // navigation surface.
  void FleeFrom(const hv::Vec3& from);

  // The fields as templates and scenes name them, for the records' reflect().
  template <typename R>
  static void reflectFields(hv::RecordBuilder<R>& r) {
    r.field("ThinkingTickrate", &AliveForm::ThinkingTickrate)
        .whenRead([](AliveForm& f) { f.givenByFile(kDrawnTickrate); })
        .field("walking", &AliveForm::walking)
        .field("attentiviness", &AliveForm::attentiviness)
        .whenRead([](AliveForm& f) { f.givenByFile(kDrawnAttention); })
        .field("thinkingTimer", &AliveForm::thinkingTimer)
        .field("blinkingTimer", &AliveForm::blinkingTimer)
        .whenRead([](AliveForm& f) { f.givenByFile(kDrawnBlink); })
        .field("stanTime", &AliveForm::stanTime)
        .field("scaredTimer", &AliveForm::scaredTimer)
        .field("agressive", &AliveForm::agressive)
        .field("bloodlust", &AliveForm::bloodlust)
        .field("InventorySlots", &AliveForm::InventorySlots)
        .field("PointOfInterests", &AliveForm::PointOfInterests)
        .field("monsterFinded", &AliveForm::monsterFinded)
        .field("IncludedObjects", &AliveForm::IncludedObjects)
        .field("properties", &AliveForm::properties);
  }

 protected:
  // The traits a person draws for itself: field of view, blink phase, thinking rate.
  static constexpr uint8_t kDrawnAttention = 1;
  static constexpr uint8_t kDrawnBlink = 2;
  static constexpr uint8_t kDrawnTickrate = 4;
  static constexpr uint8_t kDrawnTraits = kDrawnAttention | kDrawnBlink | kDrawnTickrate;

  // Steps 1-3 of the heartbeat pieces shared by the kinds.
  void countBlink();
  hv::Vec3 ownerPosition() const;
  // Draws these traits (kDrawn... bits) from the people's ranges and marks them drawn.
  void drawTraits(uint8_t traits);

 private:
  void installDefaultHandlers();
  void copyState(const AliveForm& other);
  // A file gave the trait: copies take it as it is.
  void givenByFile(uint8_t trait) { drawnTraits_ = static_cast<uint8_t>(drawnTraits_ & ~trait); }

  uint8_t drawnTraits_ = 0;  // kDrawn... bits of the traits drawn, not given
};

// People.
class Man : public AliveForm {
 public:
  Man();
  void SearchTargetSimplified(const hv::Vec3& position, const hv::Vec3& direction,
                              hv::SceneObject* target) override;
  static void reflect(hv::RecordBuilder<Man>& r) { reflectFields(r); }
};

// Hostile creatures: never blink, never get stunned or scared by the heartbeat,
// ignore heat.
class Murder : public AliveForm {
 public:
  Murder();
  void CirclingHeart() override;
  static void reflect(hv::RecordBuilder<Murder>& r) { reflectFields(r); }
};

// A living thing's record: a Man when its kind is exactly Man, else a Murder,
// else empty.
struct AliveFormFieldGetter {
  AliveForm* form = nullptr;

  explicit AliveFormFieldGetter(IAliveForm* alive);
  explicit AliveFormFieldGetter(IAliveConfigs* configs);
  explicit operator bool() const { return form != nullptr; }
};

}  // namespace Halvane
