#include "host/src/capture_linux/capture_loop.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <variant>

#include <fcntl.h>

#include "base/src/thread.h"
#include "host/src/avcodec/encoder.h"
#include "host/src/capture_linux/handover.h"
#include "host/src/capture_linux/pacer.h"
#include "host/src/capture_linux/stale_parts.h"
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

/// The keyframe of a still screen, encoded ahead of the screen's next change and held until it
/// comes: a click on a still desktop then waits for a small picture, not for a whole one. Nothing
/// that the encoder gives after it may go before it. Both threads call it; it locks itself.
class HeldKeyframe {
 public:
  /// Capture thread: one is on its way to the encoder.
  void expect() {
    const std::lock_guard lock(mutex_);
    state_ = Encoding{};
  }

  /// Encoding thread: keeps it, or gives it back if it was asked for while it was encoded.
  std::optional<Bytes> hold(Bytes unit) {
    const std::lock_guard lock(mutex_);
    const auto* encoding = std::get_if<Encoding>(&state_);
    if (encoding && !encoding->wanted) {
      state_ = std::move(unit);
      return std::nullopt;
    }
    state_ = None{};
    return unit;
  }

  /// Capture thread: whether one is held or on its way.
  bool waiting() const {
    const std::lock_guard lock(mutex_);
    return !std::holds_alternative<None>(state_);
  }

  /// Capture thread: the one held, to go now. One still being encoded goes when it is done.
  std::optional<Bytes> release() {
    const std::lock_guard lock(mutex_);
    if (auto* encoding = std::get_if<Encoding>(&state_)) {
      encoding->wanted = true;
      return std::nullopt;
    }
    auto* held = std::get_if<Bytes>(&state_);
    if (!held) return std::nullopt;
    Bytes unit = std::move(*held);
    state_ = None{};
    return unit;
  }

 private:
  struct None {};
  struct Encoding {
    bool wanted = false;
  };

  mutable std::mutex mutex_;
  std::variant<None, Encoding, Bytes> state_;
};

/// Grabs and converts on the capture thread while the picture before is encoded on a thread of
/// its own, so that a large screen takes the longer of the two a picture rather than their sum.
class Pipeline {
  /// As long as a still screen lets a stop go unseen.
  static constexpr Duration kLongestWaitForRoom = 20ms;

 public:
  Pipeline(CaptureJob& job, ScreenCapture& capture, H264Encoder& encoder, Nv12Converter converter,
           std::array<shared::AvFrame, Handover::kFrames> frames, DumpFile& dump)
      : job_(job),
        shared_(job.shared()),
        capture_(capture),
        encoder_(encoder),
        converter_(std::move(converter)),
        frames_(std::move(frames)),
        dump_(dump) {}

  Result<> run_until_stopped() {
    auto encoding = start_thread(fmt::format("encode {}", job_.display().id), [this] {
      while (const auto turn = handover_.take()) {
        if (auto encoded = encode(*turn); !encoded) return handover_.fail(encoded.error());
      }
    });
    if (!encoding) return fail(encoding);
    auto outcome = capture_until_stopped();
    handover_.close();
    encoding->join();
    if (auto failure = handover_.failure()) return std::unexpected(std::move(*failure));
    if (outcome) stats_.video_stats(Clock::now(), shared_.target_bit_rate);
    return outcome;
  }

 private:
  Result<> capture_until_stopped() {
    while (!shared_.stop) {
      if (handover_.failure()) return {};
      if (!handover_.wait_for_room(preparing_, kLongestWaitForRoom)) continue;
      // While the network falls behind, a picture not encoded yet costs nothing, where one
      // encoded and then dropped would cost a keyframe.
      const bool backlogged = shared_.queue.backlogged();
      if (auto watched = grab_if_changed(backlogged); !watched) return watched;
      if (shared_.keyframe_request.exchange(false)) {
        if (held_.waiting()) {
          release_held_keyframe();
        } else {
          pacer_.request_keyframe();
        }
      }
      for (const Instant since : handover_.take_keyframes()) pacer_.note_keyframe(since);
      if (backlogged) continue;
      if (const auto turn = pacer_.take_turn(Clock::now())) {
        if (auto handed = hand_over(*turn); !handed) return handed;
      } else if (const auto ahead = pacer_.take_keyframe_ahead(Clock::now())) {
        held_.expect();
        if (auto handed = hand_over(*ahead); !handed) return handed;
      } else if (pacer_.keyframe_due_at_next_change(Clock::now()) && !picture_.bytes.empty()) {
        const std::size_t frame = handover_.free_frame();
        const auto converted =
            stale_.convert_ahead_of_keyframe(converter_, picture_, frame, *frames_[frame]);
        if (!converted) return converted;
      }
    }
    return {};
  }

  Result<> grab_if_changed(bool backlogged) {
    const Duration timeout = pacer_.damage_timeout(Clock::now());
    const auto changed =
        capture_.wait_for_damage(backlogged ? std::max(timeout, kBacklogWait) : timeout);
    if (!changed) return fail(changed);
    if (!*changed) return {};

    const Instant grab_start = Clock::now();
    const auto changes = capture_.grab_changes();
    if (!changes) return fail(changes);
    grab_time_ = Clock::now() - grab_start;
    picture_ = changes->picture;
    stale_.add(*changes);
    // It crosses to the viewer while the change is converted and encoded.
    release_held_keyframe();
    pacer_.note_grab(Clock::now());
    pts_micros_ = now_unix_micros();
    return {};
  }

  /// Sends the held keyframe, if there is one, as a picture of this moment.
  void release_held_keyframe() {
    if (!held_.waiting()) return;
    pacer_.note_keyframe(Clock::now());
    if (auto unit = held_.release()) {
      job_.queue_encoded_frame(std::move(*unit), now_unix_micros(), true);
    }
  }

  Result<> hand_over(const EncodeTurn& turn) {
    if (!turn.is_held) release_held_keyframe();
    if (turn.is_repeat) pts_micros_ = now_unix_micros();
    const std::size_t frame = handover_.free_frame();
    const Instant start = Clock::now();
    // From here on it answers a viewer's request for one; a held one does once it goes.
    const bool announced = turn.force_keyframe && !turn.is_held;
    if (announced) shared_.keyframe_encoding_started();
    const auto converted =
        stale_.convert(converter_, picture_, frame, *frames_[frame], turn.force_keyframe);
    if (!converted) {
      if (announced) shared_.keyframe_encoding_ended();
      return converted;
    }
    // Over about four pictures, as the encoder's time is.
    preparing_ += (grab_time_ + (Clock::now() - start) - preparing_) / 4;
    handover_.put({.turn = turn, .pts_micros = pts_micros_, .frame = frame});
    return {};
  }

  /// On the encoding thread.
  Result<> encode(const Handover::Turn& turn) {
    encoder_.want_bit_rate(shared_.target_bit_rate);
    job_.set_send_budget(encoder_.applied_bit_rate(), encoder_.kind() != EncoderKind::Vaapi);
    const auto encoded = encoder_.encode_frame(*frames_[turn.frame], turn.turn.force_keyframe);
    if (!encoded) return fail(encoded);

    const bool is_keyframe = encoded->is_keyframe;
    handover_.finish(turn, is_keyframe && !turn.turn.force_keyframe);
    Bytes unit = shared::to_access_unit(encoded->bytes, is_keyframe, encoder_.parameter_sets());
    if (is_keyframe && !shared::has_sps_and_pps(unit)) {
      kCaptureLog.warn("keyframe without SPS and PPS: the client will drop it");
    }

    const Instant now = Clock::now();
    stats_.record(now - turn.turn.since, unit.size(), is_keyframe);
    dump_.write(unit);
    if (!turn.turn.is_held) {
      job_.queue_encoded_frame(std::move(unit), turn.pts_micros, is_keyframe);
      if (turn.turn.force_keyframe) shared_.keyframe_encoding_ended();
    } else if (auto wanted = held_.hold(std::move(unit))) {
      job_.queue_encoded_frame(std::move(*wanted), now_unix_micros(), is_keyframe);
    }
    if (stats_.due(now)) stats_.video_stats(now, shared_.target_bit_rate);
    return {};
  }

  CaptureJob& job_;
  StreamShared& shared_;
  ScreenCapture& capture_;
  H264Encoder& encoder_;
  Nv12Converter converter_;
  std::array<shared::AvFrame, Handover::kFrames> frames_;
  DumpFile& dump_;
  Handover handover_;
  HeldKeyframe held_;
  StaleParts stale_;
  CapturePacer pacer_;
  /// Written by the encoding thread only, until it has ended.
  CaptureStats stats_{Clock::now()};
  /// The last one grabbed, and the wall clock's time for it.
  BgrxPicture picture_;
  std::uint64_t pts_micros_ = 0;
  /// How long grabbing and converting a picture lately took.
  Duration grab_time_{};
  Duration preparing_{};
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

  auto converter = Nv12Converter::open(screen, encoded);
  if (!converter) return fail(converter);
  std::array<shared::AvFrame, Handover::kFrames> frames;
  for (auto& frame : frames) {
    auto made = Nv12Converter::make_frame(encoded);
    if (!made) return fail(made);
    frame = std::move(*made);
  }
  return Pipeline(job, *capture, *encoder, std::move(*converter), std::move(frames), dump)
      .run_until_stopped();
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
