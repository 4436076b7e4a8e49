#include "proto/src/pairing.h"

#include "base/src/crypto.h"
#include "base/src/text.h"

namespace dorvik::proto {
namespace {

using namespace std::string_view_literals;

constexpr auto kCommitmentDomain = "tessary-pair-commit-v1\0"sv;
constexpr auto kCodeDomain = "tessary-pair-code-v1\0"sv;

}  // namespace

Commitment pairing_commitment(const NodeKey& viewer, const Nonce& viewer_nonce) {
  return sha256({bytes_of(kCommitmentDomain), viewer, viewer_nonce});
}

std::string pairing_code(const NodeKey& viewer, const NodeKey& host, const Nonce& viewer_nonce,
                         const Nonce& host_nonce) {
  const auto digest = sha256({bytes_of(kCodeDomain), viewer, host, viewer_nonce, host_nonce});
  return fmt::format("{:06}", read_big_endian<std::uint64_t>(digest) % 1'000'000);
}

std::string fingerprint_text(std::string_view node_id) {
  constexpr std::size_t kGroups = 6;
  constexpr std::size_t kGroupSize = 4;
  const std::string upper = to_upper(node_id);
  std::vector<std::string_view> groups;
  for (std::string_view rest = upper; !rest.empty() && groups.size() < kGroups;) {
    groups.push_back(first_characters(rest, kGroupSize));
    rest.remove_prefix(groups.back().size());
  }
  return fmt::format("{}", fmt::join(groups, "-"));
}

std::string uuid_text(const DeviceId& id) {
  const std::string hex = to_upper(hex_text(id));
  return fmt::format("{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4), hex.substr(12, 4),
                     hex.substr(16, 4), hex.substr(20));
}

}  // namespace dorvik::proto
