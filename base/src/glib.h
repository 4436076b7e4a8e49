// Owners for GLib's values, and the way from any thread to the main loop.
#pragma once

#include <functional>
#include <memory>

#include <glib-object.h>

#include "base/src/channel.h"
#include "base/src/handle.h"
#include "base/src/result.h"

namespace dorvik {

template <typename T>
using GlibObject = Handle<T, g_object_unref>;
using GlibText = Handle<char, g_free>;

/// Receives the error of one GLib call: `if (!g_call(..., error.out())) return error.failure();`
class GlibError {
 public:
  GlibError() = default;
  GlibError(const GlibError&) = delete;
  GlibError& operator=(const GlibError&) = delete;
  ~GlibError() { g_clear_error(&error_); }

  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  std::unexpected<Error> failure() const {
    return fail("{}", error_ ? error_->message : "unknown error");
  }

 private:
  GError* error_ = nullptr;
};

/// Runs `job` once on the thread of the default main context. Safe on any thread.
void post_to_main(std::move_only_function<void()> job, int priority = G_PRIORITY_DEFAULT);

/// Hands each item of the channel to `handle` on the main context, until the channel ends.
template <typename T, typename Handler>
void receive_on_main(Receiver<T> receiver, Handler handle) {
  struct Pump {
    Receiver<T> receiver;
    Handler handle;
    Wakeup wakeup;

    static void run(std::shared_ptr<Pump> self) {
      while (auto item = self->receiver.try_receive()) self->handle(std::move(*item));
      if (self->receiver.finished()) return;
      self->wakeup.on_next([self] { post_to_main([self] { run(self); }); });
    }
  };
  auto pump = std::make_shared<Pump>(Pump{std::move(receiver), std::move(handle), {}});
  pump->receiver.watch(pump->wakeup);
  post_to_main([pump] { Pump::run(pump); });
}

}  // namespace dorvik
