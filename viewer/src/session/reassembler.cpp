#include "viewer/src/session/reassembler.h"

#include "proto/src/fragment.h"

namespace dorvik::viewer {
namespace {

constexpr std::size_t kMostPartials = 8;
constexpr std::size_t kMostHeldBytes = 8 * 1024 * 1024;

}  // namespace

std::optional<WholeMessage> FragmentReassembler::push(Bytes datagram) {
  const auto fragment = proto::read_fragment(datagram);
  if (!fragment) return std::nullopt;
  const auto [id, index, count, chunk] = *fragment;
  if (index >= count || count > proto::kMostFragments) return std::nullopt;
  if (last_completed_ && id <= *last_completed_) return std::nullopt;

  PartialMessage& message = partials_[id];
  if (message.datagrams.empty()) message.datagrams.resize(count);
  if (message.datagrams.size() != count || !message.datagrams[index].empty()) return std::nullopt;
  message.datagrams[index] = std::move(datagram);
  message.chunk_bytes += chunk.size();
  held_bytes_ += chunk.size();
  if (++message.received == count) return complete(id, message);

  while (partials_.size() > kMostPartials || held_bytes_ > kMostHeldBytes) drop_oldest();
  return std::nullopt;
}

bool FragmentReassembler::drop_partials() {
  const bool had_any = !partials_.empty();
  while (!partials_.empty()) drop_oldest();
  return had_any;
}

WholeMessage FragmentReassembler::complete(std::uint32_t id, const PartialMessage& message) {
  WholeMessage whole{message.join(), last_completed_ ? id - *last_completed_ - 1 : id};
  last_completed_ = id;
  while (!partials_.empty() && partials_.begin()->first <= id) drop_oldest();
  return whole;
}

void FragmentReassembler::drop_oldest() {
  held_bytes_ -= partials_.begin()->second.chunk_bytes;
  partials_.erase(partials_.begin());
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
