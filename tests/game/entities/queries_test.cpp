// The spatial query family: order, ties, walls, the searcher itself, buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/component.h"
#include "entities_fixture.h"
#include "game/entities/near_obj_utilities.h"

using namespace Halvane;

namespace {
// Checks the searches for the nearest object, which come in two forms: over a given list of
// collider slots, and over what an overlap around the searcher gathers. A visibility pass may come
// between, replacing each candidate with whatever its ray met, so that a later search by component
// or tag passes over hidden ones. The cases build bodies and walls around a searcher at the
// origin. They sync the transforms before any ray or overlap, because no frame does it for them;
// searches over bare slots need no sync.
class QueryPrey : public hv::Component {
  HV_CLASS(QueryPrey, hv::Component)
};
// Derives from QueryPrey so that a search for the base name has to accept it.
class QueryBigPrey : public QueryPrey {
  HV_CLASS(QueryBigPrey, QueryPrey)
};
// No object here carries it. It is passed as the class to ignore, where it must exclude nothing.
class QueryShy : public hv::Component {
  HV_CLASS(QueryShy, hv::Component)
};
// The string searches find a class through its registered name; an unregistered one such as
// "NoSuchClass" matches nothing.
HV_REGISTER_COMPONENT(QueryPrey);
HV_REGISTER_COMPONENT(QueryBigPrey);
HV_REGISTER_COMPONENT(QueryShy);

struct Queries : entities_test::EntitiesFixture {
  hv::SceneObject* searcher = nullptr;
  Queries() { searcher = body("Searcher", {0, 0, 0}); }
  hv::SceneObject* prey(const char* name, const hv::Vec3& pos) {
    hv::SceneObject* o = body(name, pos);
    o->addComponent<QueryPrey>();
    return o;
  }
  hv::Collider* col(hv::SceneObject* o) { return o->getComponent<hv::Collider>(); }
  // The pointer belongs to the object's name, so it is good only while the object lives.
  const char* nameOf(const hv::Ref<hv::SceneObject>& r) { return r ? r->name().c_str() : "none"; }
};
}  // namespace

TEST_F(Queries, NearestByComponentSkipsEmptySlotsAndPrefersTheEarlierOfEqualDistances) {
  hv::SceneObject* left = prey("Left", {-10, 0, 0});
  hv::SceneObject* right = prey("Right", {10, 0, 0});
  hv::SceneObject* far = body("Far", {0, 0, 30});
  far->addComponent<QueryBigPrey>();
  hv::SceneObject* rock = body("Rock", {0, 0, 3});
  struct Case {
    // Left and Right are both 10 away, and swapping their slots swaps the answer, so the earlier
    // slot wins a tie.
    std::vector<hv::Collider*> slots;
    const char* want;
  } cases[] = {
      {{col(left), col(right)}, "Left"},
      {{col(right), col(left)}, "Right"},
      {{nullptr, col(rock), col(far), nullptr}, "Far"},  // a derived class counts
      {{col(rock)}, "none"},
      {{}, "none"},
  };
  for (const Case& c : cases) {
    // Starts on an object that is not prey, so the rows that expect "none" also prove that an old
    // result does not survive.
    hv::Ref<hv::SceneObject> found = rock;  // cleared first
    NearObiUtilitiesSimpleStatic::NearestTargetComponent(searcher->transform(), 8, c.slots, "QueryPrey",
                                                         found);
    EXPECT_STREQ(nameOf(found), c.want);
    NearObiUtilitiesSimple simple;
    EXPECT_STREQ(nameOf(simple.NearestTargetComponent(searcher->transform(), 8, c.slots, "QueryPrey")),
                 c.want);
    EXPECT_STREQ(nameOf(simple.NearestTargetGeneric<QueryPrey>(searcher->transform(), 8, c.slots)), c.want);
  }
  hv::Ref<hv::SceneObject> found;
  NearObiUtilitiesSimpleStatic::NearestTargetComponent(searcher->transform(), 8, std::vector{col(left)},
                                                       "NoSuchClass", found);
  EXPECT_TRUE(found.empty()) << "an unknown class finds nothing";
  NearObiUtilitiesSimpleStatic::NearestTargetComponent(
      searcher->transform(), 8, std::vector{col(far), col(left)}, "QueryPrey", "QueryBigPrey", found);
  EXPECT_STREQ(nameOf(found), "Left") << "the ignored class is skipped";
}

TEST_F(Queries, VisibilityFilterPutsTheObstacleInTheSlot) {
  hv::SceneObject* hidden = prey("Hidden", {0, 0, 20});
  hv::SceneObject* open = prey("Open", {25, 0, 0});
  // Stands halfway to the hidden prey and reaches 5 to each side on x, which leaves the way along
  // x to the open one clear.
  hv::SceneObject* w = wall({0, 5, 10}, {10, 20, 1});
  hv::Physics::syncTransforms();
  std::vector<hv::Collider*> in = {col(hidden), col(open), nullptr};
  // Starts with one stale entry, so the call has to resize the list to the input's three slots and
  // overwrite what was there.
  std::vector<hv::Collider*> out{col(hidden)};
  NearObiUtilitiesSimpleStatic::SimpleRaycastAll({0, 0, 0}, in, 90, 8, out);
  ASSERT_EQ(out.size(), 3u);
  // Slot i answers for input i. The wall takes the place of the prey it hides, and an empty slot
  // stays empty.
  EXPECT_EQ(out[0], col(w));
  EXPECT_EQ(out[1], col(open));
  EXPECT_EQ(out[2], nullptr);
  hv::Ref<hv::SceneObject> found;
  // The wall carries no prey component and is passed over, so the prey at 25 wins although the
  // hidden one is at 20.
  NearObiUtilitiesSimpleStatic::NearestTargetComponent(searcher->transform(), 8, out, "QueryPrey", found);
  EXPECT_STREQ(nameOf(found), "Open") << "the hidden one is nearer but not seen";

  NearObiUtilitiesSimple simple;
  EXPECT_TRUE(simple.SimpleRaycastAll({0, 0, 0}, {}, 90, 8).empty());
  // Rays limited to the radius: the open one at 25 is out of reach of 20.
  auto limited = simple.SimpleRaycastAllNonAlloc({0, 0, 0}, in, 20, 8, 4);
  // Three inputs in a buffer of four: the size asked for is kept, not trimmed to the input.
  ASSERT_EQ(limited.size(), 4u);
  EXPECT_EQ(limited[0], col(w));
  EXPECT_EQ(limited[1], nullptr);
}

TEST_F(Queries, LineOfSightMembersSeeOnlyUnobstructedCandidates) {
  prey("Behind", {0, 0, 20});
  prey("Visible", {30, 0, 0});
  wall({0, 5, 10}, {10, 20, 1});
  hv::Physics::syncTransforms();
  // A fresh query object for each search keeps the answers independent of each other.
  NearObjUtilities q;
  // The prey behind the wall is at 20 and the visible one at 30, so the answer shows whether rays
  // were used.
  EXPECT_STREQ(nameOf(q.NearestTarget(searcher->transform(), 4, 90, "QueryPrey")), "Visible");
  NearObjUtilities q2;
  EXPECT_STREQ(nameOf(q2.NearestTarget(searcher->transform(), 4, 90, "QueryPrey", "QueryShy")), "Visible");
  NearObjUtilities q3;
  EXPECT_STREQ(nameOf(q3.NearestComponent<QueryPrey>(searcher->transform(), 4, 90)), "Visible");
  NearObjUtilities q4;
  EXPECT_STREQ(nameOf(q4.NearestTargetNoRay(searcher->transform(), 4, 90, "QueryPrey", "QueryShy")), "Behind")
      << "no ray: the nearer one behind the wall";
  NearObjUtilities q5;
  auto all = q5.RaycastedArrayByComponent(searcher->transform(), 90, "QueryPrey", 4);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_STREQ(nameOf(all[0]), "Visible");
  NearObjUtilities q6;
  // The nearer prey is at 20, beyond the radius of 10.
  EXPECT_TRUE(q6.NearestTarget(searcher->transform(), 4, 10, "QueryPrey").empty()) << "out of radius";
}

TEST_F(Queries, SearcherWithThePreyComponentFindsItselfInSlotQueries) {
  searcher->addComponent<QueryPrey>();
  hv::SceneObject* other = prey("Other", {5, 0, 0});
  std::vector<hv::Collider*> slots = {col(other), col(searcher)};
  hv::Ref<hv::SceneObject> found;
  // The searcher is 0 away from itself and beats the other at 5. A caller that does not want
  // itself back has to keep its own collider out of the slots.
  NearObiUtilitiesSimpleStatic::NearestTargetComponent(searcher->transform(), 0, slots, "QueryPrey", found);
  EXPECT_EQ(found.get(), searcher);
  NearObjUtilitiesV2 v2;
  std::vector<hv::SceneObject*> objs = {searcher, other};
  EXPECT_EQ(v2.NearestTargetNoRay(searcher->transform(), objs, 0, "QueryPrey").get(), other)
      << "this member leaves the searcher out";
}

TEST_F(Queries, TagsGenericsAndBuffers) {
  hv::SceneObject* crate = body("Crate", {0, 0, 8});
  crate->setTag("Interactable");
  hv::SceneObject* near = prey("Near", {0, 0, 4});
  std::vector<hv::Collider*> slots = {col(near), col(crate), nullptr};
  hv::Ref<hv::SceneObject> found;
  // The crate at 8 is farther than the prey at 4, but only the crate has the tag.
  NearObiUtilitiesSimpleStatic::NearestTargetTag(searcher->transform(), 0, slots, "Interactable", found);
  EXPECT_EQ(found.get(), crate);
  NearObjUtilitiesStatic::NearestTargetTagNoRay(searcher->transform(), slots, 0, "Interactable", found);
  EXPECT_EQ(found.get(), crate);
  NearObiUtilitiesSimple s;
  auto targets = s.TargetsGeneric<QueryPrey>(searcher->transform(), 0, slots);
  // One result for each slot, empty where the slot is empty or its object lacks the component, so
  // indices still match the input.
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].get(), near);
  EXPECT_TRUE(targets[1].empty());
  EXPECT_TRUE(targets[2].empty());

  hv::Physics::syncTransforms();
  // Three colliders lie within 50: the crate, the prey and the searcher's own, which this overlap
  // does not leave out.
  EXPECT_EQ(s.SimpleOverlapSphere({0, 0, 0}, 50, 2).size(), 2u) << "capped at the buffer size";
  EXPECT_EQ(s.SimpleOverlapSphere({0, 0, 0}, 50, 16).size(), 3u) << "trimmed to what was found";
  EXPECT_TRUE(s.SimpleOverlapSphere({500, 0, 0}, 5, 16).empty());

  hv::Ref<hv::SceneObject> seen;
  NearObjUtilitiesStatic::NearestTarget(searcher->transform(), std::vector{col(crate), col(near)}, 4,
                                        "QueryPrey", seen);
  EXPECT_EQ(seen.get(), near);
}

// A search over an overlap's packed result (objects beside colliders, liveness
// from the kill count) must answer as the plain filter over the same colliders
// does, before and after something around is destroyed.
TEST_F(Queries, FilterOverAnOverlapAnswersAsOverItsColliders) {
  hv::SceneObject* a = prey("A", {0, 0, 10});
  hv::SceneObject* b = prey("B", {12, 0, 0});
  prey("C", {0, 0, -14});
  body("Rock", {0, 0, 20});
  hv::Physics::syncTransforms();
  const AroundLease around;
  // The last argument names the object whose colliders are left out, so A, B, C and Rock remain.
  overlapAround({0, 0, 0}, 30, *around, searcher);
  ASSERT_EQ(around->size(), 4u) << "all but the searcher's own";
  for (size_t i = 0; i < around->size(); ++i) {
    // The two lists run in parallel: entry i of one belongs to entry i of the other.
    EXPECT_EQ(around->objects[i], &around->colliders[i]->sceneObject());
    EXPECT_NE(around->objects[i], searcher);
  }
  {
    const AroundLease other;
    // Both leases are held at once here, so the inner search cannot overwrite the lists the outer
    // one is still reading.
    EXPECT_NE(&*other, &*around) << "a search inside a search gets buffers of its own";
  }
  auto isPrey = [](const hv::SceneObject& o) { return o.getComponent<QueryPrey>() != nullptr; };
  const hv::Vec3 eye{0, 4, 0};
  auto both = [&](const char* when, const hv::SceneObject* want) {
    SCOPED_TRACE(when);
    // The filters are built anew on each call, so nothing worked out before the destruction can
    // answer for the time after it. One reads the packed objects, the other only the colliders.
    LazyVisibilityFilter packed({0, 0, 0}, *around, 4, searcher);
    LazyVisibilityFilter plain({0, 0, 0}, around->colliders, 4, searcher);
    EXPECT_EQ(packed.nearest(eye, isPrey), want);
    EXPECT_EQ(plain.nearest(eye, isPrey), want);
    // Only the listed slots count: B and C, B the nearer.
    std::vector<uint32_t> listed;
    for (uint32_t i = 0; i < packed.size(); ++i)
      if (const hv::SceneObject* o = packed.candidate(i); o && o != a && isPrey(*o)) listed.push_back(i);
    // A is kept out of the list even while it lives, so B at 12 has to win over C at 14 both
    // times.
    EXPECT_EQ(packed.nearestOf(eye, listed, isPrey), b);
  };
  both("all alive", a);
  // The slot is noted before the destruction, since the overlap is not run again and its entries
  // keep their places.
  const size_t at = static_cast<size_t>(std::find(around->objects.begin(), around->objects.end(), a) -
                                        around->objects.begin());
  // No step follows, so the overlap still lists the object. The filter itself has to notice that
  // it is gone and give null for its slot.
  world.destroy(a);
  both("the nearest destroyed since the overlap", b);
  EXPECT_EQ(LazyVisibilityFilter({0, 0, 0}, *around, 4, searcher).candidate(at), nullptr);
}

// People placed on one spot are looked at with one ray, and what it met answers
// for all of them: here a wall hides the three on the near spot, and the one
// beyond it, farther but in the open, is the answer after two rays.
TEST_F(Queries, CandidatesOnOneSpotShareTheirRay) {
  std::vector<hv::SceneObject*> hidden;
  for (const char* name : {"H1", "H2", "H3"}) hidden.push_back(prey(name, {0, 0, 10}));
  // Spans 3 to each side on x and -2 to 10 in height, in front of the spot at z 10. The open prey
  // at x 16 is clear of it, about 16.5 away.
  wall({0, 4, 6}, {6, 12, 1});
  hv::SceneObject* open = prey("Open", {16, 0, 4});
  hv::Physics::syncTransforms();
  const AroundLease around;
  overlapAround({0, 0, 0}, 40, *around, searcher);
  auto isPrey = [](const hv::SceneObject& o) { return o.getComponent<QueryPrey>() != nullptr; };
  LazyVisibilityFilter visible({0, 0, 0}, *around, 4, searcher);
  EXPECT_EQ(visible.nearest({0, 4, 0}, isPrey), open);
  // One ray for the shared spot and one for the open prey; a ray for each candidate would make
  // four.
  EXPECT_EQ(visible.raysCast(), 2u);
  for (uint32_t i = 0; i < visible.size(); ++i) {
    if (std::find(hidden.begin(), hidden.end(), visible.candidate(i)) != hidden.end()) {
      // Each of the three reports the wall, though a single ray was cast for them all.
      EXPECT_EQ(visible.seen(i)->sceneObject().name(), "Wall");
    }
  }
}
