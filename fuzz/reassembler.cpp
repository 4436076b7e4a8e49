// Video datagrams in any order, with losses, repeats, lies and floods.
#include "viewer/src/session/reassembler.h"

#include <map>
#include <set>
#include <tuple>

#include <sanitizer/allocator_interface.h>

#include "fuzz/fuzzer.h"
#include "proto/src/fragment.h"

namespace dorvik::fuzz {
namespace {

/// The reassembler's own 8 MiB, and its tables.
constexpr std::size_t kMostMemory = 10 * 1024 * 1024;
/// Two such floods are more than may be kept.
constexpr std::uint16_t kFloodFragments = 24;
constexpr std::size_t kFloodChunkSize = 256 * 1024;

Bytes make_datagram(std::uint32_t id, std::uint16_t index, std::uint16_t count, ByteView chunk) {
  Bytes datagram{0};
  append_big_endian(datagram, id);
  append_big_endian(datagram, index);
  append_big_endian(datagram, count);
  append(datagram, chunk);
  return datagram;
}

/// A reassembler, and a record of all that it was given.
class Receiver {
 public:
  std::vector<viewer::WholeMessage> push(const Bytes& datagram) {
    const auto fragment = proto::read_fragment(datagram);
    if (fragment) {
      chunks_[{fragment->message_id, fragment->count, fragment->index}].insert(
          to_bytes(fragment->chunk));
    }
    return check_out(reassembler_.push(datagram, now_));
  }

  /// Everything held back is given up at once: the clock jumps past every grace.
  std::vector<viewer::WholeMessage> give_up_all() {
    now_ += kGrace;
    return check_out(reassembler_.give_up_overdue(now_, kGrace));
  }

  /// Whatever came before, a later message gets through, even backwards.
  void send_whole(ByteView frame, std::size_t chunk_size) {
    const std::uint32_t highest = chunks_.empty() ? 0 : std::get<0>(chunks_.rbegin()->first);
    if (highest == UINT32_MAX) return;
    const auto datagrams =
        proto::fragment_frame(frame, highest + 1, proto::kFragmentHeaderSize + chunk_size);
    std::vector<viewer::WholeMessage> out;
    for (auto datagram = datagrams->rbegin(); datagram != datagrams->rend(); ++datagram) {
      check(out.empty() || out.back().id != highest + 1, "a message waits for its last fragment");
      out = push(*datagram);
    }
    if (out.empty() || out.back().id != highest + 1) {
      check(reassembler_.deadline(kGrace).has_value(), "a message held back has a deadline");
      out = give_up_all();
    }
    check(!out.empty() && std::ranges::equal(out.back().frame, frame),
          "the newest message gets through");
  }

  void drop_partials() { reassembler_.drop_partials(); }

 private:
  /// The lengths of rival chunks differ, so every place where one may end is followed up.
  bool is_made_of_chunks(ByteView frame, std::uint32_t id) {
    // Every count that its fragments claimed; the one that made it whole must fit.
    for (auto entry = chunks_.lower_bound({id, 0, 0});
         entry != chunks_.end() && std::get<0>(entry->first) == id;) {
      const std::uint16_t count = std::get<1>(entry->first);
      if (is_made_of_chunks(frame, id, count)) return true;
      entry = chunks_.lower_bound({id, count + 1, 0});
    }
    return false;
  }

  bool is_made_of_chunks(ByteView frame, std::uint32_t id, std::uint16_t count) {
    std::set<std::size_t> ends{0};
    for (std::uint16_t index = 0; index < count; ++index) {
      for (const std::size_t start : std::exchange(ends, {})) {
        for (const Bytes& chunk : chunks_[{id, count, index}]) {
          if (chars_of(frame.subspan(start)).starts_with(chars_of(chunk))) {
            ends.insert(start + chunk.size());
          }
        }
      }
    }
    return ends.contains(frame.size());
  }

  /// The messages let out are checked against what was sent.
  std::vector<viewer::WholeMessage> check_out(std::vector<viewer::WholeMessage> out) {
    for (const viewer::WholeMessage& whole : out) {
      check(whole.id >= next_id_, "messages come in order, and once");
      check(whole.lost == whole.id - next_id_, "every skipped message is counted");
      check(is_made_of_chunks(whole.frame, whole.id), "a message is made of its own fragments");
      next_id_ = whole.id + std::uint64_t{1};
    }
    return out;
  }

  static constexpr Duration kGrace = 50ms;
  Instant now_;
  viewer::FragmentReassembler reassembler_;
  /// By message id, count and index.
  std::map<std::tuple<std::uint32_t, std::uint16_t, std::uint16_t>, std::set<Bytes>> chunks_;
  std::uint64_t next_id_ = 0;
};

/// Sends large messages that never become whole, one for each byte of `ids`.
void check_flood(ByteView ids) {
  static const Bytes chunk(kFloodChunkSize);
  const std::size_t before = __sanitizer_get_current_allocated_bytes();
  viewer::FragmentReassembler reassembler;
  for (const std::uint8_t id : ids) {
    for (std::uint16_t index = 0; index < kFloodFragments; ++index) {
      reassembler.push(make_datagram(id, index, proto::kMostFragments, chunk), Instant{});
    }
    check(__sanitizer_get_current_allocated_bytes() < before + kMostMemory, "memory is bounded");
  }
}

}  // namespace

void run(ByteView input) {
  if (chars_of(input).starts_with("flood")) return check_flood(Script(input.subspan(5)).take(4));

  Receiver receiver;
  for (Script script(input); !script.finished();) {
    switch (script.byte()) {
      case 'd':  // Any datagram.
        receiver.push(to_bytes(script.piece()));
        break;
      case 'f': {  // A fragment with a small id, index and count.
        const auto id = script.choice(16), index = script.choice(4), count = script.choice(5);
        receiver.push(make_datagram(id, index, count, script.take(2)));
        break;
      }
      case 'm': {  // A whole message.
        const std::size_t chunk_size = 8 + script.choice(10);
        receiver.send_whole(script.piece(), chunk_size);
        break;
      }
      case 'x':
        receiver.drop_partials();
        break;
      case 'g':
        receiver.give_up_all();
        break;
      default:
        break;
    }
  }
}

}  // namespace dorvik::fuzz
