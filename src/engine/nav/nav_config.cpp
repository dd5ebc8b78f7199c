/*
 * Turns JSON text into a NavConfig that starts at its defaults. Text that cannot be read or
 * parsed, or has the wrong format version, leaves the defaults whole. Past those checks each key
 * stands alone: a bad value or unknown key is noted and the others still apply. Two tables drive
 * this, pairing a key with its member and range. Problems go to the log only, so a caller cannot
 * tell from the result.
 */
#include "engine/nav/nav_config.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/base/json_util.h"
#include "engine/base/log.h"
#include "engine/platform/application.h"
#include "engine/platform/files.h"

namespace hv {

namespace {

constexpr int kFormatVersion = 1;

// The member pointer lets one loop write whichever setting matched; both bounds are inclusive.
struct FloatKey {
  const char* name;
  float NavConfig::*member;
  float min, max;
};
struct IntKey {
  const char* name;
  int NavConfig::*member;
  int min, max;
};

// A setting can be read from the file only if it has a row in one of the two tables; without one
// its key is reported as unknown.
const FloatKey kFloatKeys[] = {
    {"agentRadius", &NavConfig::agentRadius, 0.0f, 50.0f},
    {"agentHeight", &NavConfig::agentHeight, 0.1f, 200.0f},
    {"agentMaxClimb", &NavConfig::agentMaxClimb, 0.0f, 50.0f},
    {"agentMaxSlope", &NavConfig::agentMaxSlope, 0.0f, 89.0f},
    {"cellSize", &NavConfig::cellSize, 0.05f, 10.0f},
    {"cellHeight", &NavConfig::cellHeight, 0.05f, 10.0f},
    {"regionMinSize", &NavConfig::regionMinSize, 0.0f, 150.0f},
    {"regionMergeSize", &NavConfig::regionMergeSize, 0.0f, 150.0f},
    {"edgeMaxLength", &NavConfig::edgeMaxLength, 0.0f, 1000.0f},
    {"edgeMaxError", &NavConfig::edgeMaxError, 0.1f, 10.0f},
    {"detailSampleDistance", &NavConfig::detailSampleDistance, 0.0f, 100.0f},
    {"detailSampleMaxError", &NavConfig::detailSampleMaxError, 0.0f, 100.0f},
    {"minIslandArea", &NavConfig::minIslandArea, 0.0f, 1e9f},
    {"retargetReach", &NavConfig::retargetReach, 0.0f, 1000.0f},
    {"placementDownRange", &NavConfig::placementDownRange, 0.0f, 1000.0f},
    {"separationWeight", &NavConfig::separationWeight, 0.0f, 100.0f},
};
const IntKey kIntKeys[] = {
    {"tileSize", &NavConfig::tileSize, 16, 1024},
    {"vertsPerPoly", &NavConfig::vertsPerPoly, 3, 6},
    {"maxSearchNodes", &NavConfig::maxSearchNodes, 64, 65535},
    {"maxPathPolys", &NavConfig::maxPathPolys, 8, 4096},
    {"pathSearchesPerStep", &NavConfig::pathSearchesPerStep, 1, 1000},
};

// Compared as the float the value is stored as, so a bound written in the file
// (0.05, read as a double a little below 0.05f) is accepted.
bool inRange(double d, float min, float max) {
  // Written as a negated test so that NaN fails too. It has to come before the cast, which is
  // undefined for a finite double beyond float's range, such as 1e300.
  if (!(std::abs(d) <= std::numeric_limits<float>::max())) return false;
  const float f = static_cast<float>(d);
  return f >= min && f <= max;
}

}  // namespace

NavConfig parseNavConfig(std::string_view text, std::string_view name) {
  NavConfig cfg;
  nlohmann::json doc;
  std::string error;
  // Only logs; each use is followed by returning cfg while it still holds nothing but defaults.
  auto fail = [&](const std::string& why) {
    Log::error(std::string(name) + ": " + why + "; navigation uses default settings");
  };
  if (!jsonutil::parse(text, doc, error)) {
    fail(error);
    return cfg;
  }
  if (!doc.is_object()) {
    fail("expected an object");
    return cfg;
  }
  // The type is tested before the value is fetched, since get throws on a string. A version
  // written as 1.0 is refused, being no integer in JSON.
  auto format = doc.find("format");
  if (format == doc.end() || !format->is_number_integer() || format->get<int64_t>() != kFormatVersion) {
    fail(format == doc.end() ? "no format version" : "format version " + format->dump() + ", expected 1");
    return cfg;
  }
  // Gathered over the whole document, so one log line names every bad key at once.
  std::vector<std::string> problems;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& key = it.key();
    // Checked above and in neither table, so it would otherwise count as unknown.
    if (key == "format") continue;
    const nlohmann::json& v = it.value();
    bool known = false;
    for (const FloatKey& k : kFloatKeys) {
      if (key != k.name) continue;
      known = true;
      // Whole numbers pass as well: a cellSize of 2 is as good as 2.0.
      if (!v.is_number()) {
        problems.push_back("/" + key + ": expected a number, got " + v.type_name());
      } else if (double d = v.get<double>(); !inRange(d, k.min, k.max)) {
        problems.push_back("/" + key + ": " + v.dump() + " is out of range");
      } else {
        cfg.*k.member = static_cast<float>(d);
      }
    }
    for (const IntKey& k : kIntKeys) {
      if (key != k.name) continue;
      known = true;
      if (!v.is_number_integer()) {
        problems.push_back("/" + key + ": expected an integer, got " + v.type_name());
      } else if (int64_t i = v.get<int64_t>(); i < k.min || i > k.max) {
        problems.push_back("/" + key + ": " + v.dump() + " is out of range");
      } else {
        // The range was tested in 64 bits, so narrowing cannot wrap: 4294967312 would turn into
        // 16, a valid tileSize, if it were cast first.
        cfg.*k.member = static_cast<int>(i);
      }
    }
    if (!known) problems.push_back("/" + key + ": unknown key");
  }
  if (!problems.empty()) {
    std::string line = std::string(name) + ": ";
    for (size_t i = 0; i < problems.size(); ++i) line += (i ? "; " : "") + problems[i];
    Log::error(line + " (defaults kept for these)");
  }
  return cfg;
}

NavConfig loadNavConfig(const std::filesystem::path& file) {
  files::ReadResult r = files::read(file, 1u << 20);
  if (!r.ok()) {
    // The file's path leads the message here and, passed on as the name, those of parseNavConfig.
    Log::error(file.string() + ": " + (r.status == files::ReadResult::Status::Missing ? "missing" : r.error) +
               "; navigation uses default settings");
    return {};
  }
  return parseNavConfig(r.data, file.string());
}

std::filesystem::path defaultNavConfigPath() {
  return Application::assetsPath() / "config" / "navigation.json";
}

}  // namespace hv
