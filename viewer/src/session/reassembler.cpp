#include "viewer/src/session/reassembler.h"

#include <algorithm>

#include "proto/src/codec.h"
#include "proto/src/fragment.h"

namespace dorvik::viewer {
namespace {

/// Under way or held back. A second's worth of video is far more than a grace holds.
constexpr std::size_t kMostMessages = 16;
constexpr std::size_t kMostHeldBytes = 8 * 1024 * 1024;

/// The bytes of a frame up to the end of its video header, which says whether it is a keyframe.
std::size_t video_header_size() {
  static const std::size_t size = proto::encode_message(proto::VideoFrame{}).value().size();
  return size;
}

bool is_keyframe(const auto& message) {
  const auto header = proto::read_video_frame_header(message.head(video_header_size()));
  return header && header->is_keyframe;
}

}  // namespace

std::vector<WholeMessage> FragmentReassembler::push(Bytes datagram, Instant now) {
  const auto fragment = proto::read_fragment(datagram);
  if (!fragment) return {};
  const auto [id, index, count, chunk] = *fragment;
  if (index >= count || count > proto::kMostFragments) return {};
  if (done_through_ && id <= *done_through_) return {};

  PartialMessage& message = messages_[id];
  if (message.datagrams.empty()) message.datagrams.resize(count);
  if (message.datagrams.size() != count || !message.datagrams[index].empty()) return {};
  message.datagrams[index] = std::move(datagram);
  message.chunk_bytes += chunk.size();
  held_bytes_ += chunk.size();
  newest_id_ = std::max(newest_id_.value_or(id), id);

  std::vector<WholeMessage> out;
  if (++message.received == count) {
    message.whole_since = now;
    let_out(out);
    const auto held = messages_.find(id);
    if (held != messages_.end() && is_keyframe(held->second)) give_up_before(id, out);
  }
  while (messages_.size() > kMostMessages || held_bytes_ > kMostHeldBytes) {
    if (first_whole() != messages_.end()) {
      give_up_first_gap(out);
    } else {
      drop_oldest();
    }
  }
  return out;
}

std::vector<WholeMessage> FragmentReassembler::give_up_overdue(Instant now, Duration grace) {
  std::vector<WholeMessage> out;
  for (auto due = deadline(grace); due && *due <= now; due = deadline(grace)) {
    give_up_first_gap(out);
  }
  return out;
}

std::optional<Instant> FragmentReassembler::deadline(Duration grace) const {
  const auto whole = first_whole();
  if (whole == messages_.end()) return std::nullopt;
  return *whole->second.whole_since + grace;
}

bool FragmentReassembler::drop_partials() {
  const auto dropped = std::erase_if(messages_, [this](const auto& entry) {
    if (entry.second.whole_since) return false;
    held_bytes_ -= entry.second.chunk_bytes;
    done_through_ = std::max(done_through_.value_or(entry.first), entry.first);
    return true;
  });
  return dropped > 0;
}

bool FragmentReassembler::under_way() const {
  return std::ranges::any_of(
      messages_, [](const auto& entry) { return !entry.second.whole_since.has_value(); });
}

void FragmentReassembler::let_out(std::vector<WholeMessage>& out, bool force) {
  while (!messages_.empty()) {
    const auto first = messages_.begin();
    const auto& [id, message] = *first;
    const bool in_line = !done_through_ || id == *done_through_ + 1;
    if (!message.whole_since || (!in_line && !force)) return;
    force = false;
    out.push_back({message.join(), last_completed_ ? id - *last_completed_ - 1 : id, id});
    last_completed_ = id;
    done_through_ = std::max(done_through_.value_or(id), id);
    drop_oldest();
  }
}

void FragmentReassembler::give_up_first_gap(std::vector<WholeMessage>& out) {
  const auto whole = first_whole();
  if (whole != messages_.end()) give_up_before(whole->first, out);
}

void FragmentReassembler::give_up_before(std::uint32_t id, std::vector<WholeMessage>& out) {
  while (messages_.begin()->first < id) drop_oldest();
  let_out(out, true);
}

std::map<std::uint32_t, FragmentReassembler::PartialMessage>::const_iterator
FragmentReassembler::first_whole() const {
  return std::ranges::find_if(
      messages_, [](const auto& entry) { return entry.second.whole_since.has_value(); });
}

void FragmentReassembler::drop_oldest() {
  const auto oldest = messages_.begin();
  held_bytes_ -= oldest->second.chunk_bytes;
  done_through_ = std::max(done_through_.value_or(oldest->first), oldest->first);
  messages_.erase(oldest);
}

Bytes FragmentReassembler::PartialMessage::head(std::size_t size) const {
  Bytes head;
  for (const ByteView datagram : datagrams) {
    if (head.size() >= size) break;
    append(head, datagram.subspan(proto::kFragmentHeaderSize));
  }
  return head;
}

Bytes FragmentReassembler::PartialMessage::join() const {
  Bytes frame;
  frame.reserve(chunk_bytes);
  for (const ByteView datagram : datagrams) {
    append(frame, datagram.subspan(proto::kFragmentHeaderSize));
  }
  return frame;
}

}  // namespace dorvik::viewer
