/*
 * Runs a skill's handlers and then blocks further use until a timed reload ends. The handler list
 * is never edited in place: add and remove publish a changed copy, and invoke walks whichever list
 * it loaded. The reload runs as a detached coroutine that shares ownership of the node.
 */
#include "game/skills/obx_skill_node.h"

#include <algorithm>

#include "engine/base/log.h"
#include "engine/core/coroutine.h"

namespace Halvane {

const OnUseSkillEvent::HandlerPtr& OnUseSkillEvent::sharedNoop() {
  static const HandlerPtr noop = std::make_shared<const Handler>([] {});
  return noop;
}

OnUseSkillEvent::OnUseSkillEvent() : list_(std::make_shared<const List>(List{sharedNoop()})) {}

void OnUseSkillEvent::add(const HandlerPtr& handler) {
  if (!handler) return;
  auto current = list_.load();
  for (;;) {
    auto next = std::make_shared<List>(*current);
    next->push_back(handler);
    // On failure the exchange loads the latest list into current, so the next pass copies that one
    // and no concurrent change is lost.
    if (list_.compare_exchange_weak(current, std::shared_ptr<const List>(std::move(next)))) return;
  }
}

OnUseSkillEvent::HandlerPtr OnUseSkillEvent::add(Handler handler) {
  auto h = std::make_shared<const Handler>(std::move(handler));
  add(h);
  return h;
}

// Matches by pointer, not by what the handler does, so callers need the pointer that add returned.
// A handler added twice loses one entry per call.
bool OnUseSkillEvent::remove(const HandlerPtr& handler) {
  auto current = list_.load();
  for (;;) {
    auto it = std::find(current->begin(), current->end(), handler);
    if (it == current->end()) return false;
    auto next = std::make_shared<List>(*current);
    // The iterator belongs to the old list, so only its offset carries over to the copy.
    next->erase(next->begin() + (it - current->begin()));
    if (list_.compare_exchange_weak(current, std::shared_ptr<const List>(std::move(next)))) return true;
  }
}

void OnUseSkillEvent::invoke() const {
  // Handlers may add or remove entries while running; the change shows from the next invoke.
  const auto snapshot = list_.load();
  for (const HandlerPtr& h : *snapshot)
    if (*h) (*h)();
}

size_t OnUseSkillEvent::size() const { return list_.load()->size(); }

OBXSkillNode::OBXSkillNode(std::string name_, uint16_t reload_) : name(std::move(name_)), reload(reload_) {}

bool OBXSkillNode::UseSkill() {
  // While reloading, handlers are not run and the wait is not restarted.
  if (isReload) return true;
  Reload();
  isReload = true;
  isUsedSkill.invoke();
  return isReload;
}

namespace {
// Taking the pointer by value stores it in the coroutine frame, which keeps the node alive across
// the wait.
hv::Task reloadRoutine(std::shared_ptr<OBXSkillNode> node) {
  co_await hv::waitMs(node->reload);
  node->isReload = false;
}
}  // namespace

void OBXSkillNode::Reload() {
  auto self = weak_from_this().lock();
  if (!self) {
    // Nothing could keep the record alive through the wait: refuse rather than
    // leave a routine pointing at a freed record.
    hv::Log::error("OBXSkillNode \"" + name + "\" is not held by a shared_ptr; its reload cannot run");
    return;
  }
  hv::startDetached(reloadRoutine(std::move(self)), "OBXSkillNode.Reload");
}

}  // namespace Halvane
