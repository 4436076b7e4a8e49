// What can go wrong on a viewer's connection.
#pragma once

#include <expected>
#include <string>

#include "base/src/format.h"

namespace dorvik::host {

struct NetError {
  enum Kind { Codec, Read, Write, Datagram, Fragment };

  Kind kind;
  /// The text of the error underneath.
  std::string cause;
};

/// "read: connection lost"
std::string to_text(const NetError& error);

/// `return net_failure(NetError::Write, written.error());`
std::unexpected<NetError> net_failure(NetError::Kind kind, const HasText auto& cause) {
  return std::unexpected(NetError{kind, std::string(to_text(cause))});
}

}  // namespace dorvik::host
