#include "engine/core/object.h"

namespace hv {

namespace {
uint64_t g_nextInstance = 1;
}

std::vector<uint32_t>& ObjectTable::freeList() {
  static std::vector<uint32_t>* f = new std::vector<uint32_t>();
  return *f;
}

size_t& ObjectTable::live() {
  static size_t n = 0;
  return n;
}

ObjectId ObjectTable::add(Object* object) {
  auto& s = slots();
  auto& f = freeList();
  uint32_t index;
  if (!f.empty()) {
    index = f.back();
    f.pop_back();
  } else {
    index = static_cast<uint32_t>(s.size());
    s.emplace_back();
  }
  s[index].object = object;
  ++live();
  return {index, s[index].generation};
}

void ObjectTable::kill(ObjectId id) {
  auto& s = slots();
  if (id.index >= s.size() || s[id.index].generation != id.generation) return;
  // Bumping the generation makes every handle miss; 0 is skipped so it stays "empty".
  if (++s[id.index].generation == 0) s[id.index].generation = 1;
  if (Object* o = s[id.index].object) o->killed_ = true;
  --live();
  ++kills();
}

void ObjectTable::release(ObjectId id) {
  auto& s = slots();
  if (id.index >= s.size()) return;
  if (s[id.index].generation == id.generation) {
    // Released without being killed first: kill now.
    kill(id);
  }
  s[id.index].object = nullptr;
  freeList().push_back(id.index);
}

size_t ObjectTable::liveCount() { return live(); }

Object::Object() : id_(ObjectTable::add(this)), instanceId_(g_nextInstance++) {}

Object::~Object() { ObjectTable::release(id_); }

void Object::resetInstanceCounter() { g_nextInstance = 1; }

}  // namespace hv
