#pragma once
// The statue. It moves only while no test subject is looking at it: then it
// wanders, or rushes the nearest test subject it can see, snaps onto it and kills
// it. Every frame it takes the sightings of the subjects around it that look at it
// (that is what keeps it frozen, however many people are about), turns them all to
// stare at it and sends the timid ones close by running.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/reflect.h"
#include "game/entities/alive_form.h"

namespace hv {
class NavAgent;
class SceneObject;
}  // namespace hv

namespace Halvane {

class DangerChecker;
class Dclass;

class obx173 : public hv::Component, public IAliveForm, public IPassportData {
  HV_CLASS(obx173, hv::Component)
 public:
  static constexpr float kEyeHeight = 8;       // rays start this far above the origin
  static constexpr float kTargetRadius = 400;  // reach of the hunt
  static constexpr float kWatchRadius = 90;    // subjects made to stare
  static constexpr float kFearDistance = 17;   // subjects this close may run
  static constexpr int16_t kBraveEnough = 77;  // ...unless braver than this
  static constexpr int16_t kSeenAbove = 4;     // DangerChecker::discoveredTimer
  static constexpr int16_t kSighting = 60;     // ...after a subject has seen it
  // The report's counter of physics steps a statue stood still because it was
  // watched, by template name.
  static constexpr const char* kWatchedReportGroup = "watched";
  static constexpr float kWanderSpeed = 32;
  static constexpr float kChaseSpeed = 128;
  static constexpr float kKillDistance = 5;
  static constexpr int16_t kWalkingWhileFree = 85;

  // The statue's living state; its values come with the template.
  Murder murderconfigs;
  hv::Ref<hv::NavAgent> _navMeshAgent;
  // Loops the scraping sound all the time; audible only while the statue moves
  // (silent while seen, carried, off the surface or switched off).
  hv::Ref<hv::AudioSource> _moveSound;
  // The test subject it is after, or none.
  hv::Ref<hv::SceneObject> _people;

  // IAliveForm
  IAliveConfigs* GetField() override { return &murderconfigs; }
  float heigh() const override { return 7; }
  // IPassportData
  std::string dName() const override { return "OBX - 173"; }
  std::string dSurname() const override { return "Sculpture"; }
  int16_t dAges() const override { return 0; }

  // Someone has looked at it recently: its own danger marker says so.
  bool seen() const;

  // The subject looks at `point` now: eyes open and the point inside its field of
  // view (the people's own sight rule; line of sight is the caller's).
  static bool looksAt(const Dclass& subject, const hv::Vec3& point);
  // Any watcher that looks at the statue renews its marker. The watchers' own
  // sight test runs only on their registry turn, which in a crowd comes round
  // too rarely to hold the statue.
  void takeSightings(const std::vector<hv::Ref<hv::SceneObject>>& watchers);

  void Main173Logic();
  void SearchMens();
  // Every watcher turns on the spot to face the statue.
  void ifManBravery_lookAtMe(const std::vector<hv::Ref<hv::SceneObject>>& watchers);
  // Watchers in list order run away from the statue, until the first one that is
  // brave enough or too far away.
  void ifManBravery_FearAndRun(const std::vector<hv::Ref<hv::SceneObject>>& watchers);

  void onCreate() override;
  // Switched off, it stands still: the scrape goes quiet.
  void onDisable() override;
  void start() override;
  void update() override;
  void fixedUpdate() override;

  static void reflect(hv::ClassBuilder<obx173>& c) { c.field("murderconfigs", &obx173::murderconfigs); }

 private:
  void bindComponents();
  void setVolume(float v);

  hv::Ref<DangerChecker> _danger;
};

}  // namespace Halvane
