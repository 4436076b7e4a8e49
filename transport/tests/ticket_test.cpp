// Identities, tickets and the choice of addresses for them.
#include "transport/src/ticket.h"

#include <net/if.h>

#include "base/tests/support/support.h"
#include "transport/src/own_addresses.h"

namespace dorvik::transport {
namespace {

using namespace test;

/// The second test vector of RFC 8032.
const SecretKey kKey(must(to_byte_array<32>(
    must(parse_hex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb")))));
constexpr std::string_view kId = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";

std::set<SocketAddress> addresses(std::initializer_list<std::string_view> texts) {
  std::set<SocketAddress> parsed;
  for (const auto text : texts) parsed.insert(must(parse_socket_address(text)));
  return parsed;
}

InterfaceAddress interface(std::string name, const std::string& ip,
                           unsigned flags = IFF_UP | IFF_RUNNING) {
  return {.name = std::move(name), .flags = flags, .ip = boost::asio::ip::make_address(ip)};
}

TEST(Identity, IsStandardEd25519) {
  const Bytes message = {0x72};
  Signature signature = kKey.sign(message);
  EXPECT_EQ(to_text(kKey.node_id()), kId);
  EXPECT_THAT(hex_text(signature), testing::StartsWith("92a009a9f0d4cab8720e820b5f642540"));
  EXPECT_TRUE(kKey.node_id().verify(message, signature));
  EXPECT_FALSE(kKey.node_id().verify(Bytes{0x73}, signature));
  EXPECT_FALSE(must(SecretKey::generate()).node_id().verify(message, signature));
  signature.back() ^= 1;
  EXPECT_FALSE(kKey.node_id().verify(message, signature));
}

TEST(Identity, HasOneTextForm) {
  const std::string text(kId);
  EXPECT_EQ(parse_node_id(text), kKey.node_id());
  for (const auto& bad : {text.substr(2), text + "00", "3D" + text.substr(2), std::string()}) {
    EXPECT_FALSE(parse_node_id(bad)) << bad;
  }
}

TEST(Ticket, CarriesEveryKindOfAddress) {
  const NodeAddress address{kKey.node_id(),
                            addresses({"192.0.2.1:4433", "[2001:db8::1]:443"}),
                            {must(parse_url("https://relay.example/"))}};
  const std::string text = ticket_text(address);
  EXPECT_EQ(text,
            "dv1hvabpq7iioevvevxbktu2g36xsojqlgpf3cjndgazvk7ckxumygajqaaaiarcuigeaa"
            "q3oaaaaaaaaaaaaaaaaaaaea3waiaczuhi5dqom5c6l3smvwgc6jomv4gc3lqnrss6");
  EXPECT_EQ(must(parse_ticket(text)), address);
  EXPECT_EQ(must(parse_ticket(ticket_text({kKey.node_id()}))), NodeAddress{kKey.node_id()});
}

TEST(Ticket, IsParsedStrictly) {
  const std::string good = ticket_text({kKey.node_id(), addresses({"192.0.2.1:4433"})});
  NodeAddress crowded{kKey.node_id()};
  for (std::uint16_t port = 1; port < 500; ++port) crowded.direct.insert({IpAddress{}, port});
  const std::string bad[] = {
      "",
      "dv1",
      "dv2" + good.substr(3),
      good.substr(0, good.size() - 2),
      good + "aa",
      good + " ",
      good.substr(0, good.size() - 1) + static_cast<char>(good.back() + 1),
      "dv1H" + good.substr(4),
      ticket_text({kKey.node_id(), {}, {must(parse_url("http://relay.example/"))}}),
      ticket_text(crowded),
  };
  for (const std::string& text : bad) EXPECT_FALSE(parse_ticket(text)) << text;
}

TEST(OwnAddresses, IncludeLoopbackOnlyWhenBoundToItOrAlone) {
  const std::vector alone = {interface("lo", "127.0.0.1"), interface("lo", "::1"),
                             interface("eth0", "fe80::1"), interface("eth1", "10.0.0.1", 0)};
  std::vector online = alone;
  online.push_back(interface("eth0", "192.168.1.5"));
  const auto choose = [](const std::set<SocketAddress>& bound, const auto& interfaces) {
    return choose_own_addresses(std::vector(bound.begin(), bound.end()), interfaces, {});
  };
  const auto everywhere = addresses({"0.0.0.0:4", "[::]:6"});
  EXPECT_EQ(choose(everywhere, alone), addresses({"127.0.0.1:4", "[::1]:6"}));
  EXPECT_EQ(choose(everywhere, online), addresses({"192.168.1.5:4"}));
  EXPECT_EQ(choose(addresses({"127.0.0.1:4"}), online), addresses({"127.0.0.1:4"}));
}

TEST(OwnAddresses, KeepTheTicketShortAndUsefulAmongManyInterfaces) {
  std::vector<InterfaceAddress> interfaces;
  for (int n = 1; n <= 30; ++n) {
    interfaces.push_back(interface(fmt::format("br-{}", n), fmt::format("172.16.{}.1", n)));
    interfaces.push_back(interface("wlan0", fmt::format("2001:db8::{}", n)));
  }
  interfaces.push_back(interface("eth0", "192.168.1.5"));
  const IpAddress outward[] = {boost::asio::ip::make_address("2001:db8::30")};
  const auto bound = addresses({"0.0.0.0:4", "[::]:6"});

  const auto chosen =
      choose_own_addresses(std::vector(bound.begin(), bound.end()), interfaces, outward);
  EXPECT_THAT(chosen, testing::IsSupersetOf(addresses({"192.168.1.5:4", "[2001:db8::30]:6"})));
  const Url relay = must(parse_url("https://relay-1.eu.example.com/"));
  EXPECT_LE(ticket_text({kKey.node_id(), chosen, {relay}}).size(), 220u);
}

}  // namespace
}  // namespace dorvik::transport
