#pragma once
// The event report of headless runs: one line per event (spawn, destroy, and
// what the game adds: damage, deaths, conversions) and a closing summary. Text
// lines for people, JSON lines with --json; both identical for identical runs.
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

class Reporter {
 public:
  explicit Reporter(std::FILE* out, bool json) : out_(out), json_(json) {}
  void event(uint64_t step, const std::string& name, const ReportFields& fields);
  void spawned(uint64_t step, const SceneObject& obj);
  void destroyed(uint64_t step, const SceneObject& obj);
  // The game reports deaths itself; without any, destroyed templates count as dead.
  void died(uint64_t step, const SceneObject& obj, const ReportFields& extra = {});
  void summary(uint64_t steps);
  const std::map<std::string, int64_t>& alive() const { return alive_; }
  const std::map<std::string, int64_t>& dead() const { return dead_; }

 private:
  std::FILE* out_;
  bool json_;
  std::map<std::string, int64_t> alive_;
  std::map<std::string, int64_t> dead_;
  std::map<std::string, int64_t> destroyedCount_;
  bool deathsReported_ = false;
};

}  // namespace hv
