#include "host/src/capture_linux/capture_loop.h"

#include <algorithm>
#include <mutex>

#include <fcntl.h>

#include "host/src/avcodec/encoder.h"
#include "host/src/capture_linux/pacer.h"
#include "host/src/capture_linux/stats.h"
#include "host/src/shared/annexb.h"
#include "host/src/x11/screen_capture.h"

namespace dorvik::host {
namespace {

/// How often to look again whether the sender has caught up.
constexpr Duration kBacklogWait = 2ms;

/// The file of `--dump-h264`. Its failures never end the stream.
class DumpFile {
 public:
  explicit DumpFile(const std::optional<Path>& path) {
    if (!path) return;
    if (auto opened = open_file(*path, O_WRONLY | O_APPEND)) {
      file_ = std::move(*opened);
    } else {
      kCaptureLog.error("--dump-h264 {}: {}", path->string(), opened.error());
    }
  }

  void write(ByteView access_unit) {
    if (!file_) return;
    if (const auto written = write_all(file_.get(), access_unit); !written) {
      kCaptureLog.error("--dump-h264: {}", written.error());
      file_ = Fd();
    }
  }

 private:
  Fd file_;
};

class Pipeline {
 public:
  Pipeline(CaptureJob& job, ScreenCapture& capture, H264Encoder& encoder, DumpFile& dump)
      : job_(job), shared_(job.shared()), capture_(capture), encoder_(encoder), dump_(dump) {}

  Result<> run_until_stopped() {
    while (!shared_.stop) {
      // While the network falls behind, a picture not encoded yet costs nothing, where one
      // encoded and then dropped would cost a keyframe.
      const bool backlogged = shared_.queue.backlogged();
      if (auto watched = grab_if_changed(backlogged); !watched) return watched;
      if (shared_.keyframe_request.exchange(false)) pacer_.request_keyframe();
      if (backlogged) continue;
      if (const auto turn = pacer_.take_turn(Clock::now())) {
        if (auto encoded = encode(*turn); !encoded) return encoded;
      }
    }
    stats_.video_stats(Clock::now(), shared_.target_bit_rate);
    return {};
  }

 private:
  Result<> grab_if_changed(bool backlogged) {
    const Duration timeout = pacer_.damage_timeout(Clock::now());
    const auto changed =
        capture_.wait_for_damage(backlogged ? std::max(timeout, kBacklogWait) : timeout);
    if (!changed) return fail(changed);
    if (!*changed) return {};

    const auto picture = capture_.grab_frame();
    if (!picture) return fail(picture);
    picture_ = *picture;
    pacer_.note_grab(Clock::now());
    pts_micros_ = now_unix_micros();
    return {};
  }

  Result<> encode(const EncodeTurn& turn) {
    if (turn.is_repeat) pts_micros_ = now_unix_micros();
    encoder_.want_bit_rate(shared_.target_bit_rate);
    job_.set_send_budget(encoder_.applied_bit_rate(), encoder_.kind() != EncoderKind::Vaapi);
    shared_.keyframe_encoding = turn.force_keyframe;
    const auto encoded = encoder_.encode_picture(picture_, turn.force_keyframe);
    if (!encoded) return fail(encoded);

    const bool is_keyframe = encoded->is_keyframe;
    if (is_keyframe) pacer_.note_keyframe();
    Bytes unit = shared::to_access_unit(encoded->bytes, is_keyframe, encoder_.parameter_sets());
    if (is_keyframe && !shared::has_sps_and_pps(unit)) {
      kCaptureLog.warn("keyframe without SPS and PPS: the client will drop it");
    }

    const Instant now = Clock::now();
    stats_.record(now - turn.since, unit.size(), is_keyframe);
    dump_.write(unit);
    job_.queue_encoded_frame(std::move(unit), pts_micros_, is_keyframe);
    shared_.keyframe_encoding = false;
    if (stats_.due(now)) stats_.video_stats(now, shared_.target_bit_rate);
    return {};
  }

  CaptureJob& job_;
  StreamShared& shared_;
  ScreenCapture& capture_;
  H264Encoder& encoder_;
  DumpFile& dump_;
  CapturePacer pacer_;
  CaptureStats stats_{Clock::now()};
  /// The last one grabbed, and the wall clock's time for it.
  BgrxPicture picture_;
  std::uint64_t pts_micros_ = 0;
};

Result<> stream_screen(CaptureJob& job, const CaptureOptions& options) {
  DumpFile dump(options.dump_path);
  auto capture = setup_capture();
  if (!capture) return fail(capture);

  const PixelSize screen = capture->size();
  const PixelSize encoded = encoded_size(screen);
  auto encoder = choose_encoder(
      options.encoders,
      {.source = screen, .encoded = encoded, .bit_rate = job.shared().target_bit_rate});
  if (!encoder) return fail(encoder);
  kCaptureLog.info("capturing the display", field("width", screen.width),
                   field("height", screen.height), field("encoded_width", encoded.width),
                   field("encoded_height", encoded.height), field("encoder", encoder->kind()));

  return Pipeline(job, *capture, *encoder, dump).run_until_stopped();
}

}  // namespace

void capture_loop(CaptureJob& job, const CaptureOptions& options) {
  const auto streamed = stream_screen(job, options);
  if (streamed) return;
  kCaptureLog.error("video: {}", streamed.error(), field("display", job.display().id));
  job.report_failure(streamed.error());
}

CaptureRunner capture_runner(CaptureOptions options) {
  return [options = std::move(options), turn = std::make_shared<std::mutex>()](CaptureJob& job) {
    const std::lock_guard lock(*turn);
    if (!job.shared().stop) capture_loop(job, options);
  };
}

}  // namespace dorvik::host
