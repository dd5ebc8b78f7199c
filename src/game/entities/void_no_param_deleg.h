#pragma once
// A multicast callback without arguments or result. Handlers run in the order
// they were added; the list is copied before a call, so a handler may add or
// remove handlers (the change counts from the next call).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Halvane {

class VoidNoParamDeleg {
 public:
  using Handler = std::function<void()>;
  using Token = uint32_t;

  // Returns a token that removes this handler again.
  Token add(Handler handler) {
    const Token t = ++lastToken_;
    handlers_.emplace_back(t, std::move(handler));
    return t;
  }
  VoidNoParamDeleg& operator+=(Handler handler) {
    add(std::move(handler));
    return *this;
  }
  bool remove(Token token) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
      if (it->first == token) {
        handlers_.erase(it);
        return true;
      }
    return false;
  }
  void invoke() const {
    if (handlers_.size() == 1) {  // the common case: no vector copy
      const Handler h = handlers_.front().second;
      if (h) h();
      return;
    }
    const auto copy = handlers_;
    for (auto& [t, h] : copy)
      if (h) h();
  }
  void operator()() const { invoke(); }
  size_t size() const { return handlers_.size(); }
  bool empty() const { return handlers_.empty(); }

 private:
  std::vector<std::pair<Token, Handler>> handlers_;
  Token lastToken_ = 0;
};

}  // namespace Halvane
