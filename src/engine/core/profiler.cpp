/*
 * Gathers per-call timings into cells and turns them into one sorted report. The difference
 * between two nowNs() readings is what a cell's add() takes, and the cell comes from hook(),
 * system() or work(). entries() copies all three tables into one list and leaves the counts
 * running.
 */
#include "engine/core/profiler.h"

#include <algorithm>
#include <chrono>
#include <typeinfo>

#include "engine/core/component.h"
#include "engine/core/engine_system.h"

namespace hv {

namespace {
// Indexed by the list number passed to hook(), so the order here must match it; the two tables
// below follow Profiler::Phase and Profiler::Work in the same way.
const char* const kListNames[3] = {"update", "lateUpdate", "fixedUpdate"};
const char* const kPhaseNames[Profiler::kPhases] = {"beginFrame", "physicsStep", "afterPhysicsStep", "render",
                                                    "endFrame"};
const char* const kWorkNames[Profiler::kWorks] = {"starts", "scene loading", "routines and timers",
                                                  "destruction", "settings"};

// "N2hv12PhysicsWorldE" gives "hv::PhysicsWorld": each decimal length says how many characters to
// take, and the closing E ends the loop. A name that yields no parts is returned as it came.
std::string systemName(const EngineSystem& s) {
  // typeid names are mangled; the plain class name is enough to read a table.
  std::string n = typeid(s).name();
  size_t i = 0;
  std::string out;
  // Itanium mangling: N <len><name>... E, or <len><name>.
  if (!n.empty() && n[0] == 'N') ++i;
  while (i < n.size() && n[i] >= '0' && n[i] <= '9') {
    size_t len = 0;
    while (i < n.size() && n[i] >= '0' && n[i] <= '9') len = len * 10 + static_cast<size_t>(n[i++] - '0');
    std::string part = n.substr(i, len);
    i += len;
    if (part.rfind("_GLOBAL__N", 0) == 0) continue;  // an anonymous namespace
    if (!out.empty()) out += "::";
    out += part;
  }
  return out.empty() ? n : out;
}
}  // namespace

int64_t Profiler::nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The name is worked out only when a system first appears in a phase. The returned cell stays in
// place as the map grows, because unordered_map never moves its elements.
Profiler::Cell& Profiler::system(int phase, const EngineSystem& s) {
  auto [it, fresh] = systems_[phase].try_emplace(&s);
  if (fresh) it->second.first = systemName(s);
  return it->second.second;
}

std::vector<ProfileEntry> Profiler::entries() const {
  std::vector<ProfileEntry> out;
  for (int l = 0; l < 3; ++l)
    for (auto& [cls, cell] : hooks_[l])
      out.push_back({std::string(kListNames[l]) + " " + cls->name, cell.ns, cell.calls});
  for (int p = 0; p < kPhases; ++p)
    for (auto& [sys, named] : systems_[p])
      out.push_back({std::string(kPhaseNames[p]) + " " + named.first, named.second.ns, named.second.calls});
  // works_ is a fixed array, so kinds of work that never ran are left out here.
  for (int w = 0; w < kWorks; ++w)
    if (works_[w].calls) out.push_back({kWorkNames[w], works_[w].ns, works_[w].calls});
  std::sort(out.begin(), out.end(), [](const ProfileEntry& a, const ProfileEntry& b) {
    return a.ns != b.ns ? a.ns > b.ns : a.name < b.name;
  });
  return out;
}

}  // namespace hv
