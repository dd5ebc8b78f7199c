#pragma once
// The event report of headless runs: one line per event and a closing summary
// of counters. The engine reports the spawn and destroy of every object made
// from a template and counts them by template name (live ones under "alive",
// destroyed ones under "destroyed"); whatever else there is to tell, the game
// reports through event() and count(). Text lines for people, JSON lines with
// --json; both identical for identical runs.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/math.h"

namespace hv {

class SceneObject;

using ReportValue = std::variant<int64_t, double, std::string, Vec3, bool>;
using ReportFields = std::vector<std::pair<std::string, ReportValue>>;
using ReportCounts = std::map<std::string, int64_t>;  // by key, in key order

class Reporter {
 public:
  static constexpr const char* kAlive = "alive";
  static constexpr const char* kDestroyed = "destroyed";

  explicit Reporter(std::FILE* out, bool json) : out_(out), json_(json) {}
  // One line: the step, the event's name, then its fields in order.
  void event(uint64_t step, const std::string& name, const ReportFields& fields);
  // Adds to one counter of a group. Counts are of things there are: one that
  // falls to 0 or below leaves its group.
  void count(const std::string& group, const std::string& key, int64_t delta = 1);
  // A group's counters (none for a group never counted).
  const ReportCounts& counts(const std::string& group) const;
  // The closing line: the steps run, then each group given under its name, in
  // the order given (a group without counters too).
  void summary(uint64_t steps, const std::vector<std::pair<std::string, ReportCounts>>& groups);

  // An object's template name, instance id and position: the fields an event
  // about one object starts with.
  static ReportFields objectFields(const SceneObject& obj);
  // From the World, for objects made from templates.
  void spawned(uint64_t step, const SceneObject& obj);
  void destroyed(uint64_t step, const SceneObject& obj);

 private:
  std::FILE* out_;
  bool json_;
  std::map<std::string, ReportCounts> groups_;
};

}  // namespace hv
