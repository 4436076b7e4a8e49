// The DNS messages of a browser: the questions it asks and the records it reads. Pure functions.
//
// Names are in DNS's escaped text form, in lower case and without the final dot.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/src/bytes.h"

namespace dorvik::mdns {

inline constexpr std::size_t kMaxLabelBytes = 63;

/// The most that DNS-SD recommends (RFC 6763, 6.2). A larger TXT record is passed over.
inline constexpr std::size_t kMaxTxtBytes = 1300;

enum class RecordType : std::uint16_t { A = 1, Ptr = 12, Txt = 16, Srv = 33 };

struct Question {
  std::string name;
  RecordType type{};

  auto operator<=>(const Question&) const = default;
};

struct AData {
  ByteArray<4> address{};

  auto operator<=>(const AData&) const = default;
};

struct PtrData {
  std::string target;
  /// The raw bytes of the target's first label, in their own case.
  std::string instance;

  auto operator<=>(const PtrData&) const = default;
};

struct TxtData {
  std::vector<std::string> entries;

  auto operator<=>(const TxtData&) const = default;
};

struct SrvData {
  std::string target;
  std::uint16_t port = 0;

  auto operator<=>(const SrvData&) const = default;
};

using RecordData = std::variant<AData, PtrData, TxtData, SrvData>;

struct Record {
  /// What it is an answer to.
  Question question;
  RecordData data;
  /// Zero is a goodbye.
  std::chrono::seconds ttl{};
  /// The cache-flush bit: it replaces the earlier answers to its question.
  bool replaces = false;
};

/// The records of the four types above in a reply, from all its sections. Malformed ones are passed
/// over, and anything but a successful reply has none.
std::vector<Record> read_reply(ByteView packet);

/// A query with those of the questions whose names are valid.
Bytes write_query(std::span<const Question> questions);

}  // namespace dorvik::mdns
