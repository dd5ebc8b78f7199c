#pragma once
// Marks a creature as a danger. A person who sees it sets discoveredTimer (60);
// anomalies read it (the statue moves only while it is 4 or less). On its
// registry turn the marker alarms the test subjects within 90 units.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "game/entities/consistent_obj_container.h"
#include "game/entities/kind_index.h"

namespace hv {
class World;
}

namespace Halvane {

class DangerChecker : public hv::Component {
  HV_CLASS(DangerChecker, hv::Component)
 public:
  static constexpr float kAlarmRadius = 90;
  static constexpr int kAlarmBuffer = 512;

  int16_t discoveredTimer = 0;
  static inline ConsistentObjContainer dangersContainer;
  // The component class and its bool field that the alarm sets: the test
  // subject's "enemyIsNear". Looked up by name so this marker does not depend
  // on the people's code.
  static inline std::string alarmClassName = "Dclass";
  static inline std::string alarmFieldName = "enemyIsNear";

  // Every object of a World carrying a marker.
  static KindIndex<DangerChecker>& Index(hv::World& world);

  void onCreate() override;
  void onDestroy() override;
  void start() override;
  void fixedUpdate() override;
  // Every test subject within kAlarmRadius learns that an enemy is near.
  void Alarm();
  static void reflect(hv::ClassBuilder<DangerChecker>& c) {
    c.field("discoveredTimer", &DangerChecker::discoveredTimer);
  }
};

}  // namespace Halvane
