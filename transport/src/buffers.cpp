#include "transport/src/buffers.h"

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
  if (!urgent) return entries_.push_back(std::move(entry));
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(urgent_++), std::move(entry));
}

void OutgoingDatagrams::pop() {
  used_ -= cost(entries_.front().bytes);
  entries_.pop_front();
  if (urgent_ > 0) --urgent_;
}

}  // namespace dorvik::transport
