#pragma once
// Reading the animation module's content files (controllers, pose sets): each
// reader checks one value, and a wrong one is one error line (file and JSON
// path) that leaves the default. Only the module's .cpp files include this.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/core/reflect.h"
#include "engine/platform/application.h"

namespace hv::anim_detail {

// How error lines name a content file: "assets/..." for one in the assets
// folder, else its full path.
inline std::string contentLabel(const std::filesystem::path& file) {
  std::error_code ec;
  auto rel = std::filesystem::relative(file, Application::assetsPath(), ec);
  return ec || rel.empty() || rel.native().starts_with("..") ? file.string()
                                                             : "assets/" + rel.generic_string();
}

class ContentReader {
 public:
  using json = nlohmann::json;

  explicit ContentReader(LoadContext& ctx) : ctx_(ctx) {}

  void keys(const json& obj, std::initializer_list<std::string_view> allowed) {
    for (auto it = obj.begin(); it != obj.end(); ++it)
      if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
        LoadPathScope s(ctx_, it.key());
        ctx_.error("unknown key");
      }
  }
  bool has(const json& obj, const char* key) { return obj.contains(key) && !obj[key].is_null(); }
  void str(const json& obj, const char* key, std::string& out) {
    if (!has(obj, key)) return;
    LoadPathScope s(ctx_, key);
    if (obj[key].is_string())
      out = obj[key].get<std::string>();
    else
      wrong("a string", obj[key]);
  }
  void number(const json& obj, const char* key, float& out, float min = -1e30f, float max = 1e30f) {
    if (!has(obj, key)) return;
    LoadPathScope s(ctx_, key);
    number(obj[key], out, min, max);
  }
  // A number at the current path; false (and out unchanged) when it is not one
  // or lies outside min..max.
  bool number(const json& v, float& out, float min = -1e30f, float max = 1e30f) {
    if (!v.is_number()) {
      wrong("a number", v);
      return false;
    }
    double d = v.get<double>();
    if (!std::isfinite(d) || d < min || d > max) {
      ctx_.error("out of range (" + fmt(min) + " to " + fmt(max) + ")");
      return false;
    }
    out = static_cast<float>(d);
    return true;
  }
  void boolean(const json& obj, const char* key, bool& out) {
    if (!has(obj, key)) return;
    LoadPathScope s(ctx_, key);
    if (obj[key].is_boolean())
      out = obj[key].get<bool>();
    else
      wrong("true or false", obj[key]);
  }
  // An array under key, or nothing; a non-array is an error.
  const json* array(const json& obj, const char* key) {
    if (!has(obj, key)) return nullptr;
    if (obj[key].is_array()) return &obj[key];
    LoadPathScope s(ctx_, key);
    wrong("an array", obj[key]);
    return nullptr;
  }
  bool object(const json& v) {
    if (v.is_object()) return true;
    wrong("an object", v);
    return false;
  }
  void wrong(const char* expected, const json& v) {
    ctx_.error(std::string("expected ") + expected + ", got " + v.type_name());
  }
  LoadContext& ctx() { return ctx_; }

 private:
  static std::string fmt(float v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  LoadContext& ctx_;
};

}  // namespace hv::anim_detail
