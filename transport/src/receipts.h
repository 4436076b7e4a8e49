// Which of a connection's newest datagrams the peer has acknowledged.
#pragma once

#include <bitset>

#include "transport/src/connection.h"

namespace dorvik::transport {

class DatagramReceipts {
 public:
  /// The number for one more datagram.
  DatagramNumber issue() {
    arrived_.reset(issued_ % kRemembered);
    return issued_++;
  }
  DatagramNumber issued() const { return issued_; }

  void acknowledge(DatagramNumber number) {
    if (remembers(number)) arrived_.set(number % kRemembered);
  }
  bool arrived(DatagramNumber number) const {
    return remembers(number) && arrived_.test(number % kRemembered);
  }

 private:
  /// The largest video frame twice over.
  static constexpr std::size_t kRemembered = 8192;

  bool remembers(DatagramNumber number) const {
    return number < issued_ && issued_ - number <= kRemembered;
  }

  DatagramNumber issued_ = 0;
  std::bitset<kRemembered> arrived_;
};

}  // namespace dorvik::transport
