// Decodes what the host has encoded. Unlike the app's decoder, it fails the test on any damage.
#pragma once

#include <algorithm>

#include "base/tests/support/support.h"
#include "host/src/shared/av.h"

namespace dorvik::test {

class Decoder {
 public:
  Decoder() {
    context_->err_recognition = AV_EF_EXPLODE;
    must(shared::av_check("open", avcodec_open2(context_.get(), nullptr, nullptr)));
  }

  const AVFrame& decode(ByteView access_unit) {
    const shared::AvPacket packet(av_packet_alloc());
    av_new_packet(packet.get(), static_cast<int>(access_unit.size()));
    std::ranges::copy(access_unit, packet->data);
    must(shared::av_check("send", avcodec_send_packet(context_.get(), packet.get())));
    must(shared::av_check("receive", avcodec_receive_frame(context_.get(), frame_.get())));
    return *frame_;
  }

 private:
  shared::AvCodecContext context_ =
      must(shared::make_codec_context(avcodec_find_decoder_by_name, "h264"));
  shared::AvFrame frame_{av_frame_alloc()};
};

}  // namespace dorvik::test
