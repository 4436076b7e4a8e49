#include "host/src/shared/av.h"

#include <array>

#include "base/src/text.h"

namespace dorvik::shared {

Result<> av_check(std::string_view call, int code) {
  if (code >= 0) return {};
  std::array<char, 128> text{};
  av_strerror(code, text.data(), text.size());
  return fail("{}: {}", call, utf8_lossy(text.data()));
}

Result<AvCodecContext> make_codec_context(const AVCodec* (*find)(const char*), const char* name) {
  const AVCodec* codec = find(name);
  if (codec == nullptr) return fail("{} is not in this FFmpeg", name);
  AvCodecContext context(avcodec_alloc_context3(codec));
  if (!context) return fail("no codec context");
  return context;
}

}  // namespace dorvik::shared
