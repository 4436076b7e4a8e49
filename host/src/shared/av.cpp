#include "host/src/shared/av.h"

#include <array>
#include <cstdarg>
#include <mutex>

#include "base/src/log.h"
#include "base/src/text.h"

namespace dorvik::shared {
namespace {

const Logger kLog("ffmpeg");

/// Left alone, the library writes pages to standard error, also about encoders we only try out.
void log_at_debug_level(void* source, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_INFO) return;
  std::array<char, 1024> line{};
  int with_source = 1;
  av_log_format_line(source, level, format, arguments, line.data(), line.size(), &with_source);
  kLog.debug("{}", trim(line.data()));
}

}  // namespace

Result<> av_check(std::string_view call, int code) {
  if (code >= 0) return {};
  std::array<char, 128> text{};
  av_strerror(code, text.data(), text.size());
  return fail("{}: {}", call, utf8_lossy(text.data()));
}

Result<AvCodecContext> make_codec_context(const AVCodec* (*find)(const char*), const char* name) {
  static std::once_flag log_taken_over;
  std::call_once(log_taken_over, av_log_set_callback, log_at_debug_level);

  const AVCodec* codec = find(name);
  if (codec == nullptr) return fail("{} is not in this FFmpeg", name);
  AvCodecContext context(avcodec_alloc_context3(codec));
  if (!context) return fail("no codec context");
  return context;
}

}  // namespace dorvik::shared
