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
  if (!std::isfinite(d)) return nullptr;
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
    nlohmann::ordered_json j;
    j["step"] = step;
    j["event"] = name;
    for (auto& [k, v] : fields) j[k] = jsonValue(v);
    line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else {
    line = "step " + std::to_string(step) + " " + name;
    for (auto& [k, v] : fields) line += " " + k + "=" + textValue(v);
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), out_);
}

void Reporter::spawned(uint64_t step, const SceneObject& obj) {
  alive_[obj.templateName()]++;
  event(step, "spawn",
        {{"name", obj.templateName()},
         {"id", static_cast<int64_t>(obj.instanceId())},
         {"pos", obj.transform().position()}});
}

void Reporter::destroyed(uint64_t step, const SceneObject& obj) {
  auto it = alive_.find(obj.templateName());
  if (it != alive_.end() && --it->second == 0) alive_.erase(it);
  destroyedCount_[obj.templateName()]++;
  event(step, "destroy",
        {{"name", obj.templateName()},
         {"id", static_cast<int64_t>(obj.instanceId())},
         {"pos", obj.transform().position()}});
}

void Reporter::died(uint64_t step, const SceneObject& obj, const ReportFields& extra) {
  deathsReported_ = true;
  dead_[obj.templateName()]++;
  ReportFields f{{"name", obj.templateName()},
                 {"id", static_cast<int64_t>(obj.instanceId())},
                 {"pos", obj.transform().position()}};
  f.insert(f.end(), extra.begin(), extra.end());
  event(step, "death", f);
}

void Reporter::summary(uint64_t steps) {
  const auto& dead = deathsReported_ ? dead_ : destroyedCount_;
  if (json_) {
    nlohmann::ordered_json j;
    j["event"] = "summary";
    j["steps"] = steps;
    j["alive"] = nlohmann::ordered_json::object();
    for (auto& [k, v] : alive_) j["alive"][k] = v;
    j["dead"] = nlohmann::ordered_json::object();
    for (auto& [k, v] : dead) j["dead"][k] = v;
    std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(line.data(), 1, line.size(), out_);
  } else {
    std::string line = "summary steps=" + std::to_string(steps) + " alive:";
    for (auto& [k, v] : alive_) line += " " + k + "=" + std::to_string(v);
    line += " dead:";
    for (auto& [k, v] : dead) line += " " + k + "=" + std::to_string(v);
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), out_);
  }
  std::fflush(out_);
}

}  // namespace hv
