#pragma once
// A round-robin registry: exactly one registered object has the turn per physics
// step, so the costly queries of a kind of creature run for one of them at a time.
// Every registered object calls Circulate(itself) once per physics step; only the
// first entry advances the turn, so the turn moves on once per step whatever the
// calling order. Destroyed entries are dropped lazily, one per call: the first
// destroyed entry of the list. The entries before the last one found are known to
// be alive until something is destroyed again, so a crowd's calls do not rescan
// the whole list every time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/ref.h"

namespace hv {
class SceneObject;
}

namespace Halvane {

class ConsistentObjContainer {
 public:
  std::vector<hv::Ref<hv::SceneObject>> list;
  int32_t ID = 0;

  void AddToList(hv::SceneObject* gameobject);
  void Circulate(hv::SceneObject* byObject);
  bool isMyID(hv::SceneObject* target) const;
  // The same answer, but only the one whose turn it is has their object looked up:
  // any other handle differs from the entry in its id alone.
  bool isMyID(const hv::Ref<hv::SceneObject>& target) const;

 private:
  size_t aliveBefore_ = 0;      // entries [0, aliveBefore_) were alive at the last scan
  uint64_t killsSeen_ = ~0ull;  // the engine's destroy count at that scan
};

// The test subjects' registry. It lives here because the sight test of every
// record asks it whose turn it is; the test-subject component registers in it.
ConsistentObjContainer& DclassContainer();

}  // namespace Halvane
