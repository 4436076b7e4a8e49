#include "app/src/window/rendering.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace dorvik::app {
namespace {

constexpr const char* kSoftwareSwitches[] = {
    "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER", "LIBGL_ALWAYS_SOFTWARE"};

/// The GPUs that may have no render node: NVIDIA's own driver's, and the one that WSL lends.
constexpr const char* kOtherGpuDevices[] = {"nvidiactl", "dxg"};

/// As WebKit reads its switches: any value but "0" turns one on.
bool is_switched_on(const char* name) { return env_bytes(name).value_or("0") != "0"; }

bool has_gpu(const Path& devices) {
  std::error_code missing;
  for (const auto& node : std::filesystem::directory_iterator(devices / "dri", missing)) {
    if (node.path().filename().string().starts_with("renderD")) return true;
  }
  return std::ranges::any_of(kOtherGpuDevices, [&](const char* name) {
    return std::filesystem::exists(devices / name, missing);
  });
}

}  // namespace

RenderingMode choose_rendering_mode(const Path& devices) {
  const bool software = std::ranges::any_of(kSoftwareSwitches, is_switched_on) || !has_gpu(devices);
  return software ? RenderingMode::Software : RenderingMode::Accelerated;
}

}  // namespace dorvik::app
