/*
 * Turns reported events into single lines of output, as plain text or JSON, and keeps named groups
 * of counters. An event goes from its field list through one of two value converters into a string
 * written with a newline. Spawn and destroy reports first change the counters, then write their
 * line. The closing summary prints the groups its caller passes in, not the stored ones.
 */
#include "engine/core/report.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/base/strings.h"
#include "engine/core/scene_object.h"

namespace hv {

namespace {

std::string textValue(const ReportValue& v) {
  struct V {
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return fixed(d, 3); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const Vec3& p) const {
      return "(" + fixed(p.x, 2) + ", " + fixed(p.y, 2) + ", " + fixed(p.z, 2) + ")";
    }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
  };
  return std::visit(V{}, v);
}

// Reals are rounded to 1/1000 so that the text of a JSON line is stable; a value
// that is not a number (a broken simulation) is written as null, never thrown on.
nlohmann::json real(double d) {
  // Infinities become null as well as NaN, since JSON has no form for either.
  if (!std::isfinite(d)) return nullptr;
  // Parsing the rounded text back gives a number, not a quoted string: 0.12345 is written as
  // 0.123.
  return nlohmann::json::parse(fixed(d, 3));
}

nlohmann::json jsonValue(const ReportValue& v) {
  struct V {
    nlohmann::json operator()(int64_t i) const { return i; }
    nlohmann::json operator()(double d) const { return real(d); }
    nlohmann::json operator()(const std::string& s) const { return s; }
    nlohmann::json operator()(const Vec3& p) const {
      return nlohmann::json::array({real(p.x), real(p.y), real(p.z)});
    }
    nlohmann::json operator()(bool b) const { return b; }
  };
  return std::visit(V{}, v);
}

}  // namespace

void Reporter::event(uint64_t step, const std::string& name, const ReportFields& fields) {
  std::string line;
  if (json_) {
    // The ordered variant keeps keys as inserted, so step and event come first; the plain json
    // type would sort them by name.
    nlohmann::ordered_json j;
    j["step"] = step;
    j["event"] = name;
    for (auto& [k, v] : fields) j[k] = jsonValue(v);
    // Invalid UTF-8 in a string is replaced here; the default handler would throw.
    line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else {
    line = "step " + std::to_string(step) + " " + name;
    for (auto& [k, v] : fields) line += " " + k + "=" + textValue(v);
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), out_);
}

void Reporter::count(const std::string& group, const std::string& key, int64_t delta) {
  ReportCounts& counts = groups_[group];
  // A new key starts at 0, so a first negative delta is erased at once: -1 and then +1 leaves 1,
  // not 0.
  auto [it, fresh] = counts.try_emplace(key, 0);
  it->second += delta;
  if (it->second <= 0) counts.erase(it);
}

const ReportCounts& Reporter::counts(const std::string& group) const {
  // A shared empty map lets an unknown group be answered by reference without adding it to
  // groups_.
  static const ReportCounts none;
  auto it = groups_.find(group);
  return it == groups_.end() ? none : it->second;
}

ReportFields Reporter::objectFields(const SceneObject& obj) {
  return {{"name", obj.templateName()},
          {"id", static_cast<int64_t>(obj.instanceId())},
          {"pos", obj.transform().position()}};
}

void Reporter::spawned(uint64_t step, const SceneObject& obj) {
  count(kAlive, obj.templateName());
  event(step, "spawn", objectFields(obj));
}

void Reporter::destroyed(uint64_t step, const SceneObject& obj) {
  count(kAlive, obj.templateName(), -1);
  count(kDestroyed, obj.templateName());
  event(step, "destroy", objectFields(obj));
}

void Reporter::summary(uint64_t steps, const std::vector<std::pair<std::string, ReportCounts>>& groups) {
  std::string line;
  if (json_) {
    nlohmann::ordered_json j;
    j["event"] = "summary";
    j["steps"] = steps;
    for (auto& [name, counts] : groups) {
      // Assigned before the loop so that a group without counters still appears, as {}.
      j[name] = nlohmann::ordered_json::object();
      for (auto& [k, v] : counts) j[name][k] = v;
    }
    line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else {
    line = "summary steps=" + std::to_string(steps);
    for (auto& [name, counts] : groups) {
      line += " " + name + ":";
      for (auto& [k, v] : counts) line += " " + k + "=" + std::to_string(v);
    }
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), out_);
  // Only the summary flushes; event lines wait in the stdio buffer until then or until it fills.
  std::fflush(out_);
}

}  // namespace hv
