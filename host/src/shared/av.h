// What the encoder and the decoder both need around FFmpeg: its headers, owners for its objects,
// and its error codes as results.
#pragma once

#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "base/src/handle.h"
#include "base/src/result.h"

namespace dorvik::shared {

using AvCodecContext = Handle<AVCodecContext, avcodec_free_context>;
using AvFrame = Handle<AVFrame, av_frame_free>;
using AvPacket = Handle<AVPacket, av_packet_free>;

/// A negative `code` is a failure, told by the name of the call and the library's text.
Result<> av_check(std::string_view call, int code);

/// A context, not yet opened, for the codec `name`. `find` is `avcodec_find_encoder_by_name` or
/// `avcodec_find_decoder_by_name`.
Result<AvCodecContext> make_codec_context(const AVCodec* (*find)(const char*), const char* name);

}  // namespace dorvik::shared
