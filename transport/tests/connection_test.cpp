// Streams, datagrams and closing, between two endpoints on loopback.
#include <set>

#include <malloc.h>

#include "base/src/crypto.h"
#include "base/tests/support/network.h"
#include "transport/src/buffers.h"
#include "transport/tests/support/endpoints.h"

namespace dorvik::transport {
namespace {

using namespace test;

Bytes noise(std::size_t size) {
  Bytes bytes(size);
  must(fill_random(bytes));
  return bytes;
}

/// The tight limits of a side that only takes input.
EndpointOptions frugal_acceptor() {
  EndpointOptions options = acceptor_options();
  options.settings = {.peer_streams = 1,
                      .stream_receive_window = 65536,
                      .connection_receive_window = 65536,
                      .datagram_receive_buffer = 2048};
  return options;
}

class Connections : public testing::Test, protected Loop {
 protected:
  /// The dialler's end first.
  std::pair<Stream, Stream> open_stream() {
    Stream opened = must(pair.dialler.open_stream());
    must(opened.try_write(bytes_of("!")));
    Stream accepted = must(run(pair.acceptor.accept_stream(patiently())));
    read(accepted, 1);
    return {opened, accepted};
  }

  Endpoint server = bind(frugal_acceptor());
  Endpoint client = bind(dialler_options());
  ConnectedPair pair = connect(client, server);
};

TEST_F(Connections, KnowTheirPeerAndPath) {
  EXPECT_EQ(pair.dialler.peer(), server.id());
  EXPECT_EQ(pair.acceptor.peer(), client.id());
  const SelectedPath path = must(pair.acceptor.selected_path());
  EXPECT_TRUE(client.address().direct.contains(std::get<SocketAddress>(path.remote)));
  EXPECT_GT(path.rtt, 0ns);
}

TEST_F(Connections, AStreamHoldsTheWriterBackUntilThePeerReads) {
  const auto [writer, reader] = open_stream();
  const Bytes sent = noise(3 << 20);
  ByteView left = sent;
  const auto write_some = [&] { left = left.subspan(must(writer.try_write(left))); };

  for (int turn = 0; turn < 20; ++turn, run(sleep_for(10ms))) write_some();
  EXPECT_LT(sent.size() - left.size(), 400'000u);
  // A blocked stream must not block datagrams.
  must(pair.dialler.send_datagram({1}));
  EXPECT_EQ(must(run(pair.acceptor.receive_datagram(patiently()))), Bytes{1});

  Bytes received;
  while (received.size() < sent.size()) {
    write_some();
    append(received, must(run(reader.read(5000, patiently()))).bytes);
  }
  EXPECT_TRUE(received == sent);
  writer.finish();
  EXPECT_TRUE(must(run(reader.read(1, patiently()))).finished);
  EXPECT_EQ(failure_of(writer.try_write(sent)), "the stream is finished");
}

TEST_F(Connections, AWriteThatIsNeverReadMeetsItsDeadline) {
  const auto [writer, reader] = open_stream();
  const Bytes sent(1 << 20);
  EXPECT_EQ(run(writer.write_all(sent, Clock::now() + 100ms)).error().kind, kDeadlinePassed);
}

TEST_F(Connections, AllowAnotherStreamOnlyWhenTheFirstIsOver) {
  const auto [opened, accepted] = open_stream();
  EXPECT_EQ(failure_of(pair.dialler.open_stream()), "the peer allows no more streams");
  opened.finish();
  accepted.finish();
  EXPECT_TRUE(run_until([&] { return pair.dialler.open_stream().has_value(); }));
}

TEST_F(Connections, DeliverWhatWasWrittenAheadOfTheClose) {
  const auto [reader, writer] = open_stream();
  const Bytes sent = noise(100'000);
  must(run(writer.write_all(sent)));
  must(pair.acceptor.send_datagram({7}));
  pair.acceptor.close(5, "enough");
  EXPECT_EQ(failure_of(writer.try_write(sent)), "closed locally");

  ASSERT_TRUE(run_until([&] { return pair.dialler.ended().has_value(); }));
  EXPECT_EQ(pair.dialler.peer_close_code(), 5u);
  EXPECT_EQ(pair.acceptor.peer_close_code(), std::nullopt);
  EXPECT_FALSE(pair.dialler.selected_path());
  EXPECT_TRUE(read(reader, sent.size()) == sent);
  EXPECT_EQ(must(pair.dialler.try_receive_datagram()), Bytes{7});
  EXPECT_EQ(failure_of(reader.try_read(1)), "closed by the peer with code 5: enough");
  EXPECT_FALSE(pair.dialler.try_receive_datagram());
}

TEST_F(Connections, CloseEvenIfThePeerNeverReads) {
  const auto [writer, reader] = open_stream();
  must(writer.try_write(Bytes(200'000)));
  run(client.close());
  EXPECT_TRUE(run_until([&] { return pair.acceptor.peer_close_code() == 0u; }));
  EXPECT_EQ(failure_of(client.connect(server.address(), kAlpn)), "the endpoint is closed");
}

TEST_F(Connections, TellThePeerWhenTheirWholeEndpointIsDropped) {
  const Connection accepted = connect(bind(dialler_options()), server).acceptor;
  EXPECT_TRUE(run_until([&] { return accepted.peer_close_code() == 0u; }));
}

TEST_F(Connections, TakeTheLargestFrameInOneBurst) {
  constexpr std::uint32_t kFragments = 4096;
  const std::size_t all_free = pair.acceptor.datagram_send_space();
  for (std::uint32_t index = 0; index < kFragments; ++index) {
    Bytes datagram;
    append_big_endian(datagram, index);
    datagram.resize(1100);
    if (pair.acceptor.datagram_send_space() < datagram.size()) {
      run(pair.acceptor.wait_for_datagram_space(datagram.size()));
    }
    must(pair.acceptor.send_datagram(std::move(datagram)));
  }
  run(pair.acceptor.wait_for_datagram_space(all_free));
  for (std::uint32_t index = 0; index < kFragments; ++index) {
    const Bytes datagram = must(run(pair.dialler.receive_datagram(patiently())));
    ASSERT_EQ(read_big_endian<std::uint32_t>(datagram), index);
  }
}

TEST_F(Connections, TellWhichOfTheirNewestDatagramsHaveArrived) {
  const auto send = [&] { return must(pair.acceptor.send_datagram({1})); };
  const DatagramNumber first = send();
  EXPECT_FALSE(pair.acceptor.datagram_arrived(first));
  ASSERT_TRUE(run_until([&] { return pair.acceptor.datagram_arrived(first); }));

  // The last of these takes over the place where the first was remembered.
  DatagramNumber last = first;
  while (last < first + 8192) last = send();
  EXPECT_FALSE(pair.acceptor.datagram_arrived(last));
  EXPECT_FALSE(pair.acceptor.datagram_arrived(first));
}

TEST_F(Connections, TellWhichDatagramsWereLostAndSendRepeatsFirst) {
  std::set<DatagramNumber> missing;
  std::set<DatagramNumber> lost;
  {
    const test::PacketFilter loss("meta l4proto udp meta length > 1000 numgen inc mod 7 == 0");
    std::vector<DatagramNumber> sent;
    for (std::uint32_t index = 0; index < 200; ++index) {
      Bytes datagram;
      append_big_endian(datagram, index);
      datagram.resize(1100);
      if (pair.acceptor.datagram_send_space() < datagram.size()) {
        run(pair.acceptor.wait_for_datagram_space(datagram.size()));
      }
      sent.push_back(must(pair.acceptor.send_datagram(std::move(datagram))));
    }
    ASSERT_TRUE(run_until([&] {
      while (const auto number = pair.acceptor.take_lost_datagram()) lost.insert(*number);
      return std::ranges::all_of(sent, [&](DatagramNumber number) {
        return pair.acceptor.datagram_arrived(number) || lost.contains(number);
      });
    }));
    std::set<std::uint32_t> received;
    while (const auto datagram = must(pair.dialler.try_receive_datagram())) {
      received.insert(read_big_endian<std::uint32_t>(*datagram));
    }
    for (std::uint32_t index = 0; index < sent.size(); ++index) {
      if (!received.contains(index)) missing.insert(sent[index]);
    }
  }
  EXPECT_GE(missing.size(), 20U);
  EXPECT_EQ(lost, missing);
  EXPECT_EQ(pair.acceptor.datagram_losses().declared, lost.size());

  // Queued in one turn, they leave in one batch.
  for (const std::uint8_t mark : {1, 2}) must(pair.acceptor.send_datagram({mark}));
  for (const std::uint8_t mark : {3, 4}) must(pair.acceptor.send_datagram_first({mark}));
  for (const std::uint8_t mark : {3, 4, 1, 2}) {
    EXPECT_EQ(must(run(pair.dialler.receive_datagram(patiently()))), Bytes{mark});
  }

  // One sent first that is due no more is taken for lost, without counting as one.
  const DatagramNumber expired = must(pair.acceptor.send_datagram_first({5}, Clock::now()));
  must(pair.acceptor.send_datagram({6}));
  EXPECT_EQ(pair.acceptor.datagrams_waiting(), 2U);
  EXPECT_EQ(must(run(pair.dialler.receive_datagram(patiently()))), Bytes{6});
  EXPECT_EQ(pair.acceptor.take_lost_datagram(), expired);
  EXPECT_EQ(pair.acceptor.datagrams_waiting(), 0U);

  // Nor does one behind another sent first that is due for ever.
  must(pair.acceptor.send_datagram_first({7}));
  const DatagramNumber behind = must(pair.acceptor.send_datagram_first({8}, Clock::now()));
  must(pair.acceptor.send_datagram({9}));
  for (const std::uint8_t mark : {7, 9}) {
    EXPECT_EQ(must(run(pair.dialler.receive_datagram(patiently()))), Bytes{mark});
  }
  EXPECT_EQ(pair.acceptor.take_lost_datagram(), behind);
  EXPECT_EQ(pair.acceptor.datagram_losses().declared, lost.size());
}

TEST_F(Connections, GiveThePeersLongestSilenceSinceTheyWereLastAsked) {
  std::optional<Silence> outage;
  {
    const test::PacketFilter dropping("meta l4proto udp");
    must(pair.acceptor.send_datagram({1}));
    ASSERT_TRUE(run_until([&] {
      outage = pair.acceptor.take_longest_silence();
      return outage && outage->length() > 10ms;
    }));
    run(sleep_for(50ms));
    const Silence longer = pair.acceptor.take_longest_silence().value();
    EXPECT_EQ(longer.from, outage->from) << "from the first packet that went unanswered";
    EXPECT_GE(longer.length(), 60ms) << "one that goes on is given again";
  }

  // The outage ends, and so does a short silence after it, before anyone asks again.
  const auto [opened, accepted] = open_stream();
  must(pair.acceptor.send_datagram({2}));
  must(run(pair.dialler.receive_datagram(patiently())));
  must(opened.try_write(bytes_of("!")));
  read(accepted, 1);

  const Silence longest = pair.acceptor.take_longest_silence().value();
  EXPECT_EQ(longest.from, outage->from);
  EXPECT_GE(longest.length(), 60ms);
  const auto after = pair.acceptor.take_longest_silence();
  EXPECT_TRUE(!after || after->from > longest.from) << "a silence is given until it is taken";
}

TEST_F(Connections, BoundTheirDatagrams) {
  const std::size_t limit = must(pair.acceptor.max_datagram_size());
  const std::size_t all_free = pair.dialler.datagram_send_space();
  EXPECT_GE(limit, 1100u);
  EXPECT_EQ(pair.acceptor.send_datagram(Bytes(limit + 1)).error().kind, kDatagramTooLarge);
  for (const std::size_t size : {limit, std::size_t{0}}) {
    must(pair.acceptor.send_datagram(Bytes(size)));
    EXPECT_EQ(must(run(pair.dialler.receive_datagram(patiently()))).size(), size);
  }

  // The acceptor's receive buffer holds two of these, and keeps the newest.
  for (const std::uint8_t mark : {1, 2, 3}) must(pair.dialler.send_datagram(Bytes(900, mark)));
  run(pair.dialler.wait_for_datagram_space(all_free));
  open_stream();
  EXPECT_EQ(must(pair.acceptor.try_receive_datagram()), Bytes(900, 2));

  // One sent first leaves room for the largest datagram after it.
  auto first = pair.acceptor.send_datagram_first(Bytes(limit));
  while (first) first = pair.acceptor.send_datagram_first(Bytes(limit));
  EXPECT_EQ(failure_of(first), "the datagram send buffer is full");
  must(pair.acceptor.send_datagram(Bytes(limit)));
  EXPECT_EQ(failure_of(pair.acceptor.send_datagram(Bytes(limit))),
            "the datagram send buffer is full");
}

TEST(DatagramQueue, HoldsNoMoreMemoryThanItsCapacity) {
  constexpr std::size_t kCapacity = 256 << 10;
  for (const std::size_t size : {0, 1, 40, 1100}) {
    const std::size_t before = mallinfo2().uordblks;
    DatagramQueue queue(kCapacity);
    for (int n = 0; n < 100'000; ++n) queue.push(Bytes(size));
    EXPECT_LE(mallinfo2().uordblks - before, kCapacity) << size;
    EXPECT_GT(queue.count(), kCapacity / (size + 100)) << size;
  }
}

}  // namespace
}  // namespace dorvik::transport
