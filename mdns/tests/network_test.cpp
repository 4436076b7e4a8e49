// The responder and the browser on real sockets, on two computers.
#include "base/tests/support/network.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "base/src/overloaded.h"
#include "base/tests/support/support.h"
#include "mdns/src/browser.h"
#include "mdns/src/responder.h"

namespace dorvik::mdns {
namespace {

using namespace test;

constexpr std::string_view kType = "_test._udp.local.";

/// What a browser has reported so far, as "name port addresses..." for each service.
class Listing {
 public:
  /// Browses on this computer, unless another is given.
  explicit Listing(const OtherComputer* computer = nullptr) : computer_(computer) {
    must(on_computer([this] { return browser_.browse(kType); }));
  }

  testing::AssertionResult becomes(const std::set<std::string>& wanted) {
    const Instant deadline = patiently();
    while (lines() != wanted) {
      const auto event = on_computer([&] { return browser_.next(deadline); });
      if (!event) return testing::AssertionFailure() << testing::PrintToString(lines());
      match(
          *event,
          [&](const ServiceResolved& found) { services[found.service.full_name] = found.service; },
          [&](const ServiceRemoved& gone) { EXPECT_EQ(services.erase(gone.full_name), 1u); });
    }
    return testing::AssertionSuccess();
  }

  Services services;

 private:
  template <typename Body>
  std::invoke_result_t<Body> on_computer(Body body) const {
    return computer_ ? computer_->run(body) : body();
  }

  std::set<std::string> lines() const {
    std::set<std::string> lines;
    for (const auto& [name, service] : services) {
      auto line =
          fmt::format("{} {}", name.substr(0, name.size() - kType.size() - 1), service.port);
      for (const IpAddress& ip : service.ipv4_addresses) line += ' ' + ip.to_string();
      lines.insert(line);
    }
    return lines;
  }

  const OtherComputer* computer_;
  Browser browser_ = must(on_computer(Browser::start));
};

Responder respond(std::string instance, std::uint16_t port = 4000, std::string host = "a.local.") {
  return must(Responder::start({.instance = std::move(instance),
                                .type = std::string(kType),
                                .host = std::move(host),
                                .port = port,
                                .txt = {"b=2", "a=1"}}));
}

Process zeroconf_peer(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(),
                   {"/usr/bin/python3", DORVIK_SOURCE_DIR "/mdns/tests/zeroconf_peer.py"});
  return Process(arguments);
}

class Mdns : public testing::Test {
 protected:
  const LogCapture log;
  const OtherComputer other{"lan", "10.0.0.1/24", "10.0.0.2/24"};
};

TEST_F(Mdns, FollowsAServiceFromItsAnnouncementToItsGoodbye) {
  Listing listing(&other);
  std::optional responder = respond("Studio.PC \\ é");
  ASSERT_TRUE(listing.becomes({"Studio.PC \\ é 4000 10.0.0.1"}));
  EXPECT_THAT(listing.services.begin()->second.txt, testing::ElementsAre("b=2", "a=1"));

  shell("ip address add 10.0.1.1/24 dev lan");
  EXPECT_TRUE(listing.becomes({"Studio.PC \\ é 4000 10.0.0.1 10.0.1.1"}));
  shell("ip address delete 10.0.0.1/24 dev lan");
  EXPECT_TRUE(listing.becomes({"Studio.PC \\ é 4000 10.0.1.1"}));

  responder.reset();
  EXPECT_TRUE(listing.becomes({}));
}

TEST_F(Mdns, FollowsNetworksThatComeAndGoAndTellsEachOnlyItsOwnAddress) {
  const Responder here = respond("here");
  Listing listing;
  ASSERT_TRUE(listing.becomes({"here 4000 10.0.0.1"}));
  {
    const OtherComputer third("wifi", "10.0.5.1/24", "10.0.5.2/24");
    const Responder there = third.run([] { return respond("third", 5000, "c.local."); });
    EXPECT_TRUE(Listing(&third).becomes({"here 4000 10.0.5.1", "third 5000 10.0.5.2"}));
    EXPECT_TRUE(listing.becomes({"here 4000 10.0.0.1 10.0.5.1", "third 5000 10.0.5.2"}));
    shell("ip link set wifi down");
  }
  EXPECT_TRUE(listing.becomes({"here 4000 10.0.0.1"}));
}

TEST_F(Mdns, ShortensALongNameAndNumbersNamesThatAreTaken) {
  const std::string start(58, 'x');
  const std::string name = start + "ééé";
  Listing listing;
  const Responder first = respond(name);
  ASSERT_TRUE(listing.becomes({start + "éé 4000 10.0.0.1"}));

  const Responder second = other.run([&] { return respond(name, 5000); });
  EXPECT_TRUE(listing.becomes({start + "éé 4000 10.0.0.1", start + " (2) 5000 10.0.0.2"}));
}

TEST_F(Mdns, FindsAServiceByEitherKindOfReplyAlone) {
  shell("for host in $(seq 30); do ip -n lan address add 2001:db8::$host/64 dev lan nodad; done");
  const Responder responder = other.run([] { return respond("desk"); });
  for (const auto* dropped : {"udp dport 5353", "udp dport != 5353"}) {
    const PacketFilter firewall(dropped);
    for (int lookup = 0; lookup < 3; ++lookup) {
      EXPECT_TRUE(Listing().becomes({"desk 4000 10.0.0.2"})) << dropped;
    }
  }
}

TEST_F(Mdns, FindsAServiceWithoutIpv4) {
  shell("ip address delete 10.0.0.1/24 dev lan");
  const Responder responder = respond("modern");
  EXPECT_TRUE(Listing(&other).becomes({"modern 4000"}));
}

TEST_F(Mdns, IsFoundByAnotherImplementation) {
  std::optional responder = respond("desk");
  Process peer = other.run([] { return zeroconf_peer({"browse"}); });
  EXPECT_EQ(peer.read_line(),
            R"(added desk._test._udp.local. a.local. 4000 10.0.0.1 b'\x03b=2\x03a=1')");
  responder.reset();
  EXPECT_EQ(peer.read_line(), "removed desk._test._udp.local.");
}

TEST_F(Mdns, FindsAnotherImplementation) {
  Process peer = other.run([] { return zeroconf_peer({"register", "Snake", "10.0.0.2"}); });
  ASSERT_EQ(peer.read_line(), "registered");
  Listing listing;
  ASSERT_TRUE(listing.becomes({"Snake 7000 10.0.0.2"}));
  EXPECT_EQ(listing.services.begin()->second.property("from"), "python");
  peer.close_input();
  EXPECT_TRUE(listing.becomes({}));
}

// A daemon on the same computer owns the reverse records of its addresses, and gives up its host
// name whenever somebody else claims one.
TEST_F(Mdns, ClaimsNoReverseRecords) {
  namespace ip = boost::asio::ip;
  const Responder responder = respond("desk");
  ASSERT_TRUE(Listing(&other).becomes({"desk 4000 10.0.0.1"}));

  boost::asio::io_context context;
  auto socket = other.run([&] { return ip::udp::socket(context, ip::udp::v4()); });
  const Question questions[] = {{"1.0.0.10.in-addr.arpa", RecordType::Ptr},
                                {"a.local", RecordType::A}};
  socket.send_to(boost::asio::buffer(write_query(questions)), {ip::make_address("10.0.0.1"), 5353});
  Bytes reply(512);
  reply.resize(socket.receive(boost::asio::buffer(reply)));
  EXPECT_THAT(read_reply(reply),
              testing::ElementsAre(testing::Field(&Record::question, questions[1])));
}

TEST(MdnsOffline, FindsAServiceOnTheSameComputer) {
  const Responder responder = respond("desk");
  EXPECT_TRUE(Listing().becomes({"desk 4000 127.0.0.1"}));
}

TEST(MdnsOffline, RefusesAnInvalidType) {
  EXPECT_EQ(failure_of(Responder::start({.instance = "a", .type = "no", .host = "a.local."})),
            "Invalid service type");
}

}  // namespace
}  // namespace dorvik::mdns
