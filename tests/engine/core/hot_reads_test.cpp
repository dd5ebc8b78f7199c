// What a class declares its hooks read (ClassBuilder::hotReads): the byte ranges
// and handles it becomes, and that the hook lists' asks ahead change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace hv {
void PrintTo(const ByteRange& r, std::ostream* os) { *os << "[" << r.from << ", " << r.to << ")"; }
}  // namespace hv

namespace {

using hv::ByteRange;
using hv::ClassBuilder;
using hv::Component;
using hv::Ref;
using hv::SceneObject;
using hv::World;

struct Record {
  int32_t head = 0;
  char notes[200] = {};  // seldom read
  int32_t tail = 0;
};

class Followed : public Component {
  HV_CLASS(Followed, Component)
 public:
  int64_t early = 0;
  char middle[256] = {};
  int64_t late = 0;
  void update() override {}
  static void reflect(ClassBuilder<Followed>& c) { c.hotReads(Hook::Update, &Followed::late); }
};

class Reader : public Component {
  HV_CLASS(Reader, Component)
 public:
  int32_t first = 0, second = 0;
  char between[24] = {};
  int32_t third = 0;
  char unread[200] = {};
  Ref<Followed> leader, buddy;
  Ref<SceneObject> spot;
  Record record;
  void fixedUpdate() override {}
  static void reflect(ClassBuilder<Reader>& c) {
    c.hotReads(Hook::FixedUpdate, &Reader::first, &Reader::second, &Reader::third,
               hv::through(&Reader::leader), hv::through(&Reader::buddy, &Followed::early), &Reader::spot,
               hv::except(&Reader::record, &Record::notes), hv::ownTransform);
  }
};

// Declares nothing of its own.
class LateReader : public Reader {};
class Plain : public Component {
 public:
  int64_t value = 0;
  void update() override {}
};

uint32_t at(const Component& c, const void* member) {
  return static_cast<uint32_t>(static_cast<const char*>(member) - reinterpret_cast<const char*>(&c));
}
uint32_t end(const Component& c, const void* member, size_t size) {
  return at(c, member) + static_cast<uint32_t>(size);
}

// Members side by side join (the handles and the record's head), and so does a
// member less than a cache line from the next; one further off starts a stretch
// of its own. Offsets are checked against a live object's members, of
// the class itself and of one it follows.
TEST(HotReads, DeclarationsBecomeRangesAndHandles) {
  World world;
  SceneObject* o = world.createObject("R");
  const Reader& r = *o->addComponent<Reader>();
  const Followed& f = *o->addComponent<Followed>();

  const hv::HotReads* hot = hv::classOf<Reader>().hotReads(Component::Hook::FixedUpdate);
  ASSERT_NE(hot, nullptr);
  EXPECT_EQ(hot->own.all(), (std::vector<ByteRange>{
                                {at(r, &r.first), end(r, &r.third, 4)},
                                {at(r, &r.leader), end(r, &r.record.head, 4)},
                                {at(r, &r.record.tail), end(r, &r.record.tail, 4)},
                            }));
  EXPECT_TRUE(hot->transform);
  ASSERT_EQ(hot->handles.size(), 3u);
  EXPECT_EQ(hot->handles[0].at, at(r, &r.leader));
  EXPECT_EQ(hot->handles[0].target.all(), (std::vector<ByteRange>{{at(f, &f.late), end(f, &f.late, 8)}}))
      << "unnamed: what the target's class declares it reads";
  EXPECT_EQ(hot->handles[1].at, at(r, &r.buddy));
  EXPECT_EQ(hot->handles[1].target.all(), (std::vector<ByteRange>{{at(f, &f.early), end(f, &f.early, 8)}}));
  EXPECT_EQ(hot->handles[2].at, at(r, &r.spot));
  EXPECT_TRUE(hot->handles[2].target.empty()) << "a plain handle: only its table entry";

  EXPECT_EQ(hv::classOf<Reader>().hotReads(Component::Hook::Update), nullptr) << "declared for one hook";
  const hv::HotReads* inherited = hv::classOf<LateReader>().hotReads(Component::Hook::FixedUpdate);
  ASSERT_NE(inherited, nullptr);
  EXPECT_EQ(inherited->own, hot->own);
  EXPECT_EQ(inherited->handles.size(), 3u);
  // A class declaring nothing is read whole by whoever follows a handle to it.
  EXPECT_EQ(hv::classOf<Plain>().hotReads(Component::Hook::Update), nullptr);
  EXPECT_EQ(hv::classOf<Plain>().hotBytes().all(), (std::vector<ByteRange>{{0, sizeof(Plain)}}));
}

// A crowd whose class declares its reads runs exactly as the same crowd whose
// class does not, while hooks switch off, destroy and rest components whose
// entries the loop has still to ask for in the same pass.
std::vector<std::string>* g_walked = nullptr;
template <bool Declares>
class Walker : public Component {
 public:
  Ref<Walker> next;
  Ref<SceneObject> home;
  Ref<Component> switchesOff;
  Ref<SceneObject> destroys;
  bool naps = false;
  void update() override {
    g_walked->push_back(sceneObject().name());
    if (Component* c = switchesOff.get()) c->setEnabled(false);
    if (SceneObject* o = destroys.get()) hv::destroy(o);
    if (naps) rest(Hook::Update);
  }
  static void reflect(ClassBuilder<Walker>& c) {
    if constexpr (Declares)
      c.hotReads(Hook::Update, hv::ownTransform, hv::through(&Walker::next), &Walker::home,
                 &Walker::switchesOff, &Walker::destroys, &Walker::naps);
  }
};

template <bool Declares>
std::vector<std::string> walk() {
  std::vector<std::string> walked;
  g_walked = &walked;
  {
    World world;
    std::vector<Walker<Declares>*> w;
    for (int i = 0; i < 40; ++i)
      w.push_back(world.createObject("W" + std::to_string(i))->template addComponent<Walker<Declares>>());
    for (size_t i = 0; i < w.size(); ++i) {
      if (i + 1 < w.size()) w[i]->next = w[i + 1];
      w[i]->home = &w[i]->sceneObject();
    }
    // Further down than the farthest ask, so every stage still comes to them.
    w[10]->switchesOff = w[30];
    w[10]->destroys = &w[32]->sceneObject();  // followed by w[31]
    w[20]->naps = true;
    world.frame(20'000'000);
    world.frame(20'000'000);
  }
  g_walked = nullptr;
  return walked;
}

TEST(HotReads, AskingAheadChangesNothing) {
  const std::vector<std::string> plain = walk<false>();
  EXPECT_EQ(walk<true>(), plain);
  EXPECT_EQ(plain.size(), 38u + 37u);
  for (auto [name, times] : {std::pair{"W20", 1}, {"W30", 0}, {"W32", 0}, {"W31", 2}})
    EXPECT_EQ(std::count(plain.begin(), plain.end(), name), times) << name;
}

}  // namespace
