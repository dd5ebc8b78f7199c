/*
 * Checks where engine objects land in memory by comparing their raw addresses. Objects of one size
 * should lie side by side, a freed place should be taken again, and objects made under a
 * TopLevelScope should form a run apart from the rest. The placement tests keep their objects
 * alive in vectors, so that no place is reused before the test means it to be, and they skip under
 * the address and thread sanitizers. The alignment test runs in every build.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/object.h"

namespace {

struct Small : hv::Object {
  char bytes[40] = {};
};
struct SameSize : hv::Object {  // another class of the same size shares its places
  char bytes[40] = {};
};
struct Wide : hv::Object {
  alignas(64) float lanes[16] = {};
};
struct Huge : hv::Object {
  char bytes[10000] = {};
};

uintptr_t at(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(ObjectMemory, OneSizeSideBySideAndFreedPlacesTakenAgain) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizer builds allocate every object on its own";
#else
  // Rounds the size up to a multiple of 16, the spacing expected between neighbours: 56 bytes
  // would give 64, and 64 stays 64.
  const size_t step = (sizeof(Small) + 15) / 16 * 16;
  std::vector<std::unique_ptr<hv::Object>> run;
  for (int i = 0; i < 8; ++i) run.push_back(std::make_unique<Small>());
  // A new block may start within the run; all the others follow one another.
  int adjacent = 0;
  // Eight objects make seven neighbouring pairs, so one break between blocks still leaves six.
  for (size_t i = 1; i < run.size(); ++i) adjacent += at(run[i].get()) == at(run[i - 1].get()) + step;
  EXPECT_GE(adjacent, 6);

  const void* freed = run[3].get();
  run[3].reset();
  auto next = std::make_unique<SameSize>();
  EXPECT_EQ(next.get(), freed);
  EXPECT_TRUE(next->alive());
  EXPECT_EQ(hv::ObjectTable::get(next->id()), next.get());
#endif
}

TEST(ObjectMemory, TopLevelObjectsLieApartFromTheRest) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizer builds allocate every object on its own";
#else
  struct Part : hv::Object {
    char bytes[200] = {};
  };
  const uintptr_t step = (sizeof(Part) + 15) / 16 * 16;
  std::vector<std::unique_ptr<hv::Object>> parts, tops;
  // Each round makes three tops and one part in turn, 18 and 6 in total, so a shared run would put
  // a part between the tops. One break in each leaves at least 16 and 4 adjacent pairs.
  for (int i = 0; i < 6; ++i) {
    {
      hv::Object::TopLevelScope top;
      tops.push_back(std::make_unique<Part>());
      {
        hv::Object::TopLevelScope nested;  // nesting keeps the stream
        tops.push_back(std::make_unique<Part>());
      }
      tops.push_back(std::make_unique<Part>());
    }
    parts.push_back(std::make_unique<Part>());  // the scope has ended
  }
  int topsAdjacent = 0, partsAdjacent = 0;
  for (size_t i = 1; i < tops.size(); ++i) topsAdjacent += at(tops[i].get()) == at(tops[i - 1].get()) + step;
  for (size_t i = 1; i < parts.size(); ++i)
    partsAdjacent += at(parts[i].get()) == at(parts[i - 1].get()) + step;
  // One new block may start within either run.
  EXPECT_GE(topsAdjacent, static_cast<int>(tops.size()) - 2);
  EXPECT_GE(partsAdjacent, static_cast<int>(parts.size()) - 2);
#endif
}

TEST(ObjectMemory, AlignmentAndLargeObjectsHold) {
  std::vector<std::unique_ptr<hv::Object>> keep;
  for (int i = 0; i < 5; ++i) {
    auto w = std::make_unique<Wide>();
    EXPECT_EQ(at(w.get()) % 64, 0u);
    EXPECT_EQ(at(w->lanes) % 64, 0u);
    keep.push_back(std::move(w));
    auto s = std::make_unique<Small>();
    EXPECT_EQ(at(s.get()) % 16, 0u);
    keep.push_back(std::move(s));
    auto h = std::make_unique<Huge>();
    // Writes the last of the 10000 bytes, so the place must cover the whole object.
    h->bytes[9999] = 1;
    keep.push_back(std::move(h));
  }
  // Every object is its own: writing one leaves its neighbours as they were.
  for (auto& o : keep)
    if (auto* s = dynamic_cast<Small*>(o.get())) s->bytes[39] = 7;
  for (auto& o : keep) {
    if (auto* h = dynamic_cast<Huge*>(o.get())) {
      EXPECT_EQ(h->bytes[0], 0);
    }
  }
}

}  // namespace
