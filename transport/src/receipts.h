// Which of a connection's newest datagrams the peer has acknowledged, and which ngtcp2 has given
// up for lost.
#pragma once

#include <bitset>
#include <deque>
#include <optional>

#include "transport/src/connection.h"

namespace dorvik::transport {

class DatagramReceipts {
 public:
  /// The number for one more datagram.
  DatagramNumber issue() {
    arrived_.reset(issued_ % kRemembered);
    lost_.reset(issued_ % kRemembered);
    return issued_++;
  }
  DatagramNumber issued() const { return issued_; }

  void acknowledge(DatagramNumber number) {
    if (!remembers(number)) return;
    if (lost_.test(number % kRemembered)) ++counts_.spurious;
    arrived_.set(number % kRemembered);
  }
  bool arrived(DatagramNumber number) const {
    return remembers(number) && arrived_.test(number % kRemembered);
  }

  /// The packet that carried it was declared lost.
  void lose(DatagramNumber number) {
    if (!remembers(number) || arrived(number)) return;
    lost_.set(number % kRemembered);
    ++counts_.declared;
    if (unclaimed_.size() == kRemembered) unclaimed_.pop_front();
    unclaimed_.push_back(number);
  }

  /// It never left, and is given as lost without counting as one that the network lost.
  void give_up(DatagramNumber number) {
    if (!remembers(number)) return;
    if (unclaimed_.size() == kRemembered) unclaimed_.pop_front();
    unclaimed_.push_back(number);
  }

  /// The oldest lost datagram not taken yet, unless it has turned up after all.
  std::optional<DatagramNumber> take_lost() {
    while (!unclaimed_.empty()) {
      const DatagramNumber number = unclaimed_.front();
      unclaimed_.pop_front();
      if (remembers(number) && !arrived(number)) return number;
    }
    return std::nullopt;
  }

  const DatagramLosses& losses() const { return counts_; }

 private:
  /// The largest video frame twice over.
  static constexpr std::size_t kRemembered = 8192;

  bool remembers(DatagramNumber number) const {
    return number < issued_ && issued_ - number <= kRemembered;
  }

  DatagramNumber issued_ = 0;
  std::bitset<kRemembered> arrived_;
  std::bitset<kRemembered> lost_;
  std::deque<DatagramNumber> unclaimed_;
  DatagramLosses counts_;
};

}  // namespace dorvik::transport
