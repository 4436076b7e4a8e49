#include "transport/src/buffers.h"

#include <algorithm>

namespace dorvik::transport {

std::size_t SendBuffer::write(ByteView bytes) {
  const std::size_t taken = std::min(bytes.size(), kCapacity - (size_ - acknowledged_));
  if (taken > 0) chunks_.push_back(to_bytes(bytes.first(taken)));
  size_ += taken;
  return taken;
}

std::span<ByteView> SendBuffer::unsent(std::span<ByteView> pieces) const {
  std::size_t count = 0;
  std::size_t to_skip = sent_;
  for (const Bytes& chunk : chunks_) {
    if (count == pieces.size()) break;
    if (to_skip < chunk.size()) pieces[count++] = ByteView(chunk).subspan(to_skip);
    to_skip -= std::min(to_skip, chunk.size());
  }
  return pieces.first(count);
}

void SendBuffer::acknowledge(std::size_t count) {
  acknowledged_ += count;
  while (!chunks_.empty() && chunks_.front().size() <= acknowledged_) {
    const std::size_t done = chunks_.front().size();
    acknowledged_ -= done;
    sent_ -= done;
    size_ -= done;
    chunks_.pop_front();
  }
}

void DatagramQueue::push(Bytes datagram) {
  if (cost(datagram) > capacity_) return;
  while (cost(datagram) > capacity_ - used_) pop();
  used_ += cost(datagram);
  datagrams_.push_back(std::move(datagram));
}

std::optional<Bytes> DatagramQueue::pop() {
  if (datagrams_.empty()) return std::nullopt;
  Bytes datagram = std::move(datagrams_.front());
  datagrams_.pop_front();
  used_ -= cost(datagram);
  return datagram;
}

void DatagramQueue::clear() {
  datagrams_.clear();
  used_ = 0;
}

void OutgoingDatagrams::push(Entry entry, bool urgent) {
  used_ += cost(entry.bytes);
  bytes_ += entry.bytes.size();
  if (!urgent) {
    entry.expires = kNever;
    return entries_.push_back(std::move(entry));
  }
  urgent_bytes_ += entry.bytes.size();
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(urgent_++), std::move(entry));
}

void OutgoingDatagrams::pop() {
  const std::size_t size = entries_.front().bytes.size();
  used_ -= cost(entries_.front().bytes);
  bytes_ -= size;
  entries_.pop_front();
  if (urgent_ == 0) return;
  --urgent_;
  urgent_bytes_ -= size;
}

std::vector<DatagramNumber> OutgoingDatagrams::drop_expired(Instant now) {
  std::vector<DatagramNumber> dropped;
  const auto urgent_end = entries_.begin() + static_cast<std::ptrdiff_t>(urgent_);
  // One that never expires, as the repair of the last frame, keeps no expired one behind it.
  const auto kept_end = std::stable_partition(
      entries_.begin(), urgent_end, [&](const Entry& entry) { return entry.expires > now; });
  for (auto entry = kept_end; entry != urgent_end; ++entry) {
    dropped.push_back(entry->number);
    used_ -= cost(entry->bytes);
    bytes_ -= entry->bytes.size();
    urgent_bytes_ -= entry->bytes.size();
  }
  urgent_ -= dropped.size();
  entries_.erase(kept_end, urgent_end);
  return dropped;
}

}  // namespace dorvik::transport
