// Gives back something that has no handle of its own, such as a count or a turn.
#pragma once

#include <functional>
#include <utility>

namespace dorvik {

/// Runs its action once: when it is dropped, or when another is assigned to it.
class ScopeExit {
 public:
  ScopeExit() = default;
  explicit ScopeExit(std::move_only_function<void()> action) : action_(std::move(action)) {}
  ScopeExit(ScopeExit&& other) noexcept : action_(std::exchange(other.action_, nullptr)) {}
  ScopeExit& operator=(ScopeExit other) noexcept {
    action_.swap(other.action_);
    return *this;
  }
  ~ScopeExit() {
    if (action_) action_();
  }

  void dismiss() { action_ = nullptr; }

 private:
  std::move_only_function<void()> action_;
};

}  // namespace dorvik
