#include "engine/core/object.h"

#include <algorithm>
#include <cstdint>

#include "engine/platform/large_pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace hv {

namespace {
uint64_t g_nextInstance = 1;
uint64_t g_nextTemplateInstance = Object::kTemplateNumbers;
bool g_templateNumbering = false;
}  // namespace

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

// Objects by size. A crowd walks the same few classes every step (its people's
// components, their scene objects), each as a separate allocation; from the
// general heap those sit among each person's many parts that the step never
// reads (meshes, slots, bubbles), so every person costs cache lines and pages of
// their own. Here objects of one size share blocks, in creation order, so one
// class's instances lie side by side and a pass over them reads memory almost
// in sequence. A freed place is taken by the next object of its size.
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPooled = false;  // the sanitizers watch every allocation themselves
#else
constexpr bool kPooled = true;
#endif
constexpr size_t kGrain = 16;      // sizes are rounded up to this (and so aligned)
constexpr size_t kLargest = 4096;  // larger objects are rare: the general heap

// The blocks themselves come from regions the kernel is asked to back with
// large pages (2 MiB on x86-64): a crowd's objects fill tens of megabytes, and
// on 4 KiB pages nearly every read of one also misses the processor's address
// cache.
char* newBlock(size_t bytes) {
#if defined(__linux__)
  constexpr size_t kRegion = size_t{256} << 20;  // address space; pages come on first touch
  // Large pages that would not fill a region many times over (512 MiB ones on
  // ARM64 with 64 KiB base pages) are not asked for.
  static const size_t largePage = [] {
    const size_t large = largePageSize();
    return large <= kRegion / 8 ? large : 0;
  }();
  static char* next = nullptr;
  static size_t left = 0;
  if (left < bytes) {
    void* r = mmap(nullptr, kRegion + largePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (r == MAP_FAILED) return static_cast<char*>(::operator new (bytes, std::align_val_t{64}));
    next = static_cast<char*>(r);
    left = kRegion;
    if (largePage) {
      const auto at = reinterpret_cast<uintptr_t>(r);
      next = reinterpret_cast<char*>((at + largePage - 1) & ~(largePage - 1));
      madvise(next, kRegion, MADV_HUGEPAGE);  // a hint: without it the pages are small
    }
  }
  char* p = next;
  next += bytes;
  left -= bytes;
  return p;
#else
  return static_cast<char*>(::operator new (bytes, std::align_val_t{64}));
#endif
}

struct SizePool {
  void* freed = nullptr;  // places given back, each holding the next
  char* next[2] = {};     // the unused rest of the newest block, per stream
  size_t left[2] = {};
};

bool g_topLevel = false;  // new objects go to the top-level stream

SizePool& poolFor(size_t grains) {
  static SizePool* pools = new SizePool[kLargest / kGrain + 1];
  return pools[grains];
}

}  // namespace

void* Object::operator new(std::size_t size) { return sizedAllocate(size); }

void Object::operator delete(void* p, std::size_t size) noexcept { sizedFree(p, size); }

void* sizedAllocate(std::size_t size) {
  if (!kPooled || size > kLargest) return ::operator new(size);
  const size_t grains = (size + kGrain - 1) / kGrain;
  SizePool& pool = poolFor(grains);
  if (void* p = pool.freed) {
    pool.freed = *static_cast<void**>(p);
    return p;
  }
  const size_t bytes = grains * kGrain;
  // A freed place is taken whichever stream it came from; new places come from
  // the stream's own blocks.
  const int stream = g_topLevel ? 1 : 0;
  if (pool.left[stream] < bytes) {
    // The rest of the old block (less than one place) stays unused.
    const size_t block = std::max<size_t>(64 * 1024, 32 * bytes);
    pool.next[stream] = newBlock(block);
    pool.left[stream] = block;
  }
  void* p = pool.next[stream];
  pool.next[stream] += bytes;
  pool.left[stream] -= bytes;
  return p;
}

Object::TopLevelScope::TopLevelScope() : was_(g_topLevel) { g_topLevel = true; }
Object::TopLevelScope::~TopLevelScope() { g_topLevel = was_; }

void sizedFree(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (!kPooled || size > kLargest) return ::operator delete(p, size);
  SizePool& pool = poolFor((size + kGrain - 1) / kGrain);
  *static_cast<void**>(p) = pool.freed;
  pool.freed = p;
}

Object::Object()
    : id_(ObjectTable::add(this)),
      instanceId_(g_templateNumbering ? g_nextTemplateInstance++ : g_nextInstance++) {}

Object::~Object() { ObjectTable::release(id_); }

void Object::resetInstanceCounter() {
  g_nextInstance = 1;
  g_nextTemplateInstance = kTemplateNumbers;
}

Object::TemplateNumbering::TemplateNumbering() : was_(g_templateNumbering) { g_templateNumbering = true; }
Object::TemplateNumbering::~TemplateNumbering() { g_templateNumbering = was_; }

}  // namespace hv
