// Owners for what C libraries and the kernel hand out.
#pragma once

#include <memory>
#include <utility>

#include <unistd.h>

namespace dorvik {

/// Calls `Free` with the handle, or with its address for functions like `av_frame_free`.
template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* handle) const {
    if constexpr (requires { Free(handle); }) {
      Free(handle);
    } else {
      Free(&handle);
    }
  }
};

/// `Handle<AVFrame, av_frame_free> frame(av_frame_alloc());`
template <typename T, auto Free>
using Handle = std::unique_ptr<T, FreeWith<Free>>;

/// An owned file descriptor. Open it close-on-exec, or a started program inherits it.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int descriptor) : descriptor_(descriptor) {}
  Fd(Fd&& other) noexcept : descriptor_(other.release()) {}
  Fd& operator=(Fd other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  ~Fd() {
    if (*this) ::close(descriptor_);
  }

  explicit operator bool() const { return descriptor_ >= 0; }
  int get() const { return descriptor_; }
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_ = -1;
};

}  // namespace dorvik
