#pragma once
// A named skill of one creature with a reload in milliseconds. The record knows
// nothing of what the skill does: its owner adds callbacks to isUsedSkill.
// Owners keep their records in std::shared_ptr: a pending reload holds the record
// and finishes even after the owner is gone.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Halvane {

// The multicast event of a skill use. Adding and removing are safe from any
// thread: each swaps in a new immutable handler list.
class OnUseSkillEvent {
 public:
  using Handler = std::function<void()>;
  using HandlerPtr = std::shared_ptr<const Handler>;

  OnUseSkillEvent();
  OnUseSkillEvent(const OnUseSkillEvent&) = delete;
  OnUseSkillEvent& operator=(const OnUseSkillEvent&) = delete;

  // The returned handle removes the handler again.
  HandlerPtr add(Handler handler);
  void add(const HandlerPtr& handler);
  bool remove(const HandlerPtr& handler);
  OnUseSkillEvent& operator+=(Handler handler) {
    add(std::move(handler));
    return *this;
  }
  // Calls every handler in the order they were added.
  void invoke() const;
  size_t size() const;
  // The do-nothing handler every record starts with, one for all records.
  static const HandlerPtr& sharedNoop();

 private:
  using List = std::vector<HandlerPtr>;
  std::atomic<std::shared_ptr<const List>> list_;
};

class OBXSkillNode : public std::enable_shared_from_this<OBXSkillNode> {
 public:
  OnUseSkillEvent isUsedSkill;
  std::string name = "undefined";
  uint16_t reload = 0;  // milliseconds
  bool isReload = false;

  OBXSkillNode(std::string name, uint16_t reload);
  OBXSkillNode(const OBXSkillNode&) = delete;
  OBXSkillNode& operator=(const OBXSkillNode&) = delete;

  // While reloading nothing happens. Otherwise starts the reload, fires the
  // callbacks and returns true.
  bool UseSkill();
  // Waits `reload` real milliseconds, then the skill is available again.
  void Reload();
};

// How a creature exposes its skills; the index is the row on the skill panel.
class IOBXSkillRequest {
 public:
  virtual ~IOBXSkillRequest() = default;
  virtual const std::vector<std::shared_ptr<OBXSkillNode>>& skills() const = 0;
};

}  // namespace Halvane
