// The bytes between an endpoint and a relay.
#include "transport/src/relay/wire.h"

#include "base/tests/support/support.h"
#include "transport/src/relay/stun.h"

namespace dorvik::transport {
namespace {

using test::must;

Bytes hex(std::string_view text) { return must(parse_hex(text)); }

/// `count` times the byte 0x11, in hexadecimal.
std::string filler(std::size_t count) { return std::string(2 * count, '1'); }

TEST(RelayWire, ReadsAndWritesEveryKindOfFrame) {
  const Bytes message = hex("010020" + filler(32) + "020060" + filler(96) + "030000" + "040021" +
                            filler(32) + "ab" + "050000");
  Bytes rewritten;
  ByteView rest = message;
  for (std::size_t kind = 0; !rest.empty(); ++kind) {
    const RelayFrame frame = must(take_relay_frame(rest));
    EXPECT_EQ(frame.index(), kind);
    append_relay_frame(rewritten, frame);
  }
  EXPECT_EQ(rewritten, message);
}

TEST(RelayWire, RefusesMalformedFrames) {
  const std::string frames[] = {"",
                                "0500",
                                "000000",
                                "060000",
                                "05000111",
                                "010021" + filler(33),
                                "02005f" + filler(95),
                                "040020" + filler(32),
                                "040022" + filler(33),
                                "0405fd" + filler(32 + kMaxRelayPacketBytes + 1)};
  for (const std::string& frame : frames) {
    const Bytes message = hex(frame);
    ByteView rest = message;
    EXPECT_FALSE(take_relay_frame(rest)) << frame;
  }
}

TEST(RelayWire, AProofHoldsForOneNodeOneChallengeAndOneConnection) {
  const SecretKey key({1});
  const RelayChallenge challenge{{2}};
  const ChannelBinding binding{3};
  const RelayProof proof = make_relay_proof(key, challenge, binding);
  EXPECT_TRUE(verify_relay_proof(proof, challenge, binding));
  EXPECT_FALSE(verify_relay_proof(proof, {{9}}, binding));
  EXPECT_FALSE(verify_relay_proof(proof, challenge, {9}));
  EXPECT_FALSE(verify_relay_proof({SecretKey({9}).node_id(), proof.signature}, challenge, binding));
}

TEST(RelayOutbox, PacksFramesInOrderUpToItsBound) {
  RelayOutbox outbox;
  EXPECT_FALSE(outbox.push(RelayPacket{{}, Bytes(kMaxRelayPacketBytes + 1)}));
  std::size_t pushed = 0;
  while (outbox.push(RelayPacket{{}, Bytes(kMaxRelayPacketBytes, pushed % 256)})) ++pushed;
  EXPECT_EQ(pushed, 10 * RelayOutbox::kMaxMessages);

  std::size_t taken = 0;
  while (const auto message = outbox.take_message()) {
    EXPECT_LE(message->size(), kMaxRelayMessageBytes);
    for (ByteView rest = *message; !rest.empty(); ++taken) {
      EXPECT_EQ(std::get<RelayPacket>(must(take_relay_frame(rest))).payload[0], taken % 256);
    }
  }
  EXPECT_EQ(taken, pushed);
}

// The transaction and both addresses are the examples of RFC 5769.
const std::string kCookieAndTransaction = "2112a442b7e7a701bc34d686fa87dfae";
const StunTransaction kTransaction = *to_byte_array<12>(hex(kCookieAndTransaction.substr(8)));
const std::string kIpv4Attribute = "002000080001a147e112a643";

TEST(Stun, ReadsAndWritesTheStandardsExamples) {
  const Bytes request = hex("00010000" + kCookieAndTransaction);
  EXPECT_EQ(write_binding_request(kTransaction), request);
  EXPECT_EQ(read_binding_request(request), kTransaction);

  const std::pair<const char*, std::string> responses[] = {
      {"192.0.2.1:32853", "0101000c" + kCookieAndTransaction + kIpv4Attribute},
      {"[2001:db8:1234:5678:11:2233:4455:6677]:32853",
       "01010018" + kCookieAndTransaction + "002000140002a1470113a9faa5d3f179bc25f4b5bed2b9d9"}};
  for (const auto& [address, packet] : responses) {
    const BindingResponse response{kTransaction, must(parse_socket_address(address))};
    EXPECT_EQ(hex_text(write_binding_response(response)), packet);
    EXPECT_EQ(read_binding_response(hex(packet)), response);
    EXPECT_FALSE(read_binding_request(hex(packet)));
  }
}

TEST(Stun, SkipsOtherAttributesAndRefusesMalformedResponses) {
  const std::string padded_attribute = "8022000141000000";
  EXPECT_TRUE(read_binding_response(
      hex("01010014" + kCookieAndTransaction + padded_attribute + kIpv4Attribute)));

  for (const std::string& packet : {
           "01010000" + kCookieAndTransaction,
           "01010008" + kCookieAndTransaction + kIpv4Attribute,
           "0111000c" + kCookieAndTransaction + kIpv4Attribute,
           "0101000c" + filler(16) + kIpv4Attribute,
           "0101000c" + kCookieAndTransaction + "002000080002a147e112a643",
           "0101000c" + kCookieAndTransaction + "002000140002a147e112a643",
           "01010002" + kCookieAndTransaction + "0020",
       }) {
    EXPECT_FALSE(read_binding_response(hex(packet))) << packet;
  }
}

}  // namespace
}  // namespace dorvik::transport
