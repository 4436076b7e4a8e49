// What arrives beside QUIC: the relay's frames, STUN, and path probes.
#include "fuzz/fuzzer.h"
#include "transport/src/probe.h"
#include "transport/src/relay/stun.h"
#include "transport/src/relay/wire.h"

namespace dorvik::fuzz {
namespace {

using namespace transport;

constexpr ProbeCipher::Key kOurKey{1};
constexpr ProbeCipher::Key kTheirKey{2};

/// Passes the frames on as the relay does.
void check_relay_message(ByteView message) {
  RelayOutbox outbox;
  ByteView rest = message;
  while (const auto frame = take_relay_frame(rest)) {
    check(outbox.push(*frame), "a frame that was read can be passed on");
    if (const auto* proof = std::get_if<RelayProof>(&*frame)) {
      check(!verify_relay_proof(*proof, {{3}}, {4}), "a proof cannot be made up");
    }
  }
  Bytes written;
  while (const auto packed = outbox.take_message()) {
    check(packed->size() <= kMaxRelayMessageBytes, "a message fits a TLS record");
    append(written, *packed);
  }
  append(written, rest);
  check(std::ranges::equal(written, message), "frames are passed on as they came");
}

void check_stun(ByteView packet) {
  if (const auto transaction = read_binding_request(packet)) {
    check(read_binding_request(write_binding_request(*transaction)) == transaction,
          "a request reads as it was written");
  }
  if (auto response = read_binding_response(packet)) {
    response->address.ip = unmapped(response->address.ip);
    check(read_binding_response(write_binding_response(*response)) == response,
          "a response reads as it was written");
  }
}

std::optional<OpenedProbe> open(ProbeCipher& cipher, ByteView packet) {
  const auto sealed = parse_sealed_probe(packet);
  return sealed ? cipher.open(*sealed) : std::nullopt;
}

/// The input as a stranger's packet, and as what the real peer has sealed.
void check_probe(ByteView input) {
  ProbeCipher ours(kOurKey, kTheirKey);
  check(!open(ours, input), "a probe cannot be made up");

  const auto probe = parse_probe(input);
  if (!probe) return;
  Bytes packet = ProbeCipher(kTheirKey, kOurKey).seal(probe->nonce, *probe);
  std::uint8_t& damaged = packet[probe->nonce.front() % packet.size()];
  damaged ^= 1;
  check(!open(ours, packet), "a damaged probe is refused");
  damaged ^= 1;
  const auto first = open(ours, packet), second = open(ours, packet);
  check(first && first->probe == probe && !first->repeated, "a probe reads as it was written");
  check(second && second->repeated, "a repeated probe is known as one");
  check(!open(ours, ours.seal(probe->nonce, *probe)), "our own probe is no answer");
}

}  // namespace

void run(ByteView input) {
  check_relay_message(input);
  check_stun(input);
  check_probe(input);
  const int readings = read_binding_request(input).has_value() +
                       read_binding_response(input).has_value() +
                       parse_sealed_probe(input).has_value();
  constexpr std::uint8_t kQuicBits = 0xC0;
  check(readings == 0 || (readings == 1 && (input[0] & kQuicBits) == 0),
        "the protocols on one socket cannot be taken for each other");
}

}  // namespace dorvik::fuzz
