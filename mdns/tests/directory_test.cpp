// Reading replies, and what a browser makes of them over time.
#include "mdns/src/directory.h"

#include "base/tests/support/support.h"

namespace dorvik::mdns {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

const Question kBrowse{"_t._udp.local", RecordType::Ptr};
const Question kSrv{"desk._t._udp.local", RecordType::Srv};
const Question kTxt{"desk._t._udp.local", RecordType::Txt};
const Question kAddress{"pc.local", RecordType::A};

const Record kPtrRecord{kBrowse, PtrData{kSrv.name, "Desk"}, 4500s};
const Record kSrvRecord{kSrv, SrvData{"pc.local", 4000}, 100s, true};
const Record kTxtRecord{kTxt, TxtData{{"a=1"}}, 4500s, true};

Record address_record(std::uint8_t last, std::chrono::seconds ttl = 4500s) {
  return {kAddress, AData{{10, 0, 0, last}}, ttl, true};
}

/// PTR "Desk" at 12, with "local" at 20 and the instance at 37; then SRV, TXT and A.
const Bytes kReply = *parse_hex(
    "000084000000000100000003"
    "025f74045f756470056c6f63616c00000c0001000011940007044465736bc00c"
    "c0250021800100000064000b000000000fa0025043c014"
    "c0250010800100001194000403613d31"
    "027063c014000180010000119400040a000001");

TEST(ReadReply, ReadsCompressedRecordsOfEverySection) {
  const Record expected[] = {kPtrRecord, kSrvRecord, kTxtRecord, address_record(1)};
  EXPECT_TRUE(std::ranges::equal(read_reply(kReply), expected, [](const auto& a, const auto& b) {
    return a.question == b.question && a.data == b.data && a.ttl == b.ttl &&
           a.replaces == b.replaces;
  }));
}

TEST(ReadReply, PassesOverWhatIsMalformed) {
  const struct {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
    std::size_t records;
  } cases[] = {
      {"a query", 2, 0x00, 0},
      {"an error", 3, 0x03, 0},
      {"more records than there are", 11, 4, 0},
      {"another class", 30, 3, 3},
      {"a name that points at itself", 66, 65, 3},
      {"a name that points past the end", 66, 0xff, 3},
      {"a TXT entry longer than its record", 79, 4, 3},
  };
  for (const auto& [what, offset, value, records] : cases) {
    Bytes packet = kReply;
    packet[offset] = value;
    EXPECT_EQ(read_reply(packet).size(), records) << what;
  }
  for (std::size_t size = 0; size < kReply.size(); ++size) {
    EXPECT_THAT(read_reply(ByteView(kReply).first(size)), IsEmpty()) << size;
  }
}

TEST(Service, GivesPropertiesAsText) {
  const Service service{.txt = {"Node=a=b", "node=second", "bare", "raw=\xff"}};
  EXPECT_EQ(service.property("node"), "a=b");
  EXPECT_EQ(service.property("bare"), "");
  EXPECT_EQ(service.property("raw"), "");
  EXPECT_EQ(service.property("nod"), std::nullopt);
}

class DirectoryTest : public testing::Test {
 protected:
  void hear(Duration at, const std::vector<Record>& records, unsigned interface = 1) {
    directory.learn(records, interface, Instant(at));
  }

  /// The seconds, up to `end`, at which it asks this question when nobody answers.
  std::vector<long> times_asking(const Question& question, Duration from, Duration end) {
    std::vector<long> times;
    for (Instant now(from); now <= Instant(end); now = directory.next_deadline()) {
      if (std::ranges::count(directory.advance(now), question)) {
        times.push_back(now.time_since_epoch() / 1s);
      }
    }
    return times;
  }

  Service desk() const { return directory.services().at("Desk._t._udp.local."); }

  std::vector<int> last_octets() const {
    std::vector<int> octets;
    for (const auto& ip : desk().ipv4_addresses) octets.push_back(ip.to_v4().to_bytes()[3]);
    return octets;
  }

  Directory directory{"_t._udp.local."};
};

TEST_F(DirectoryTest, AsksEverMoreRarelyAndAfreshOnANewNetwork) {
  EXPECT_THAT(times_asking(kBrowse, 0s, 20s), ElementsAre(0, 1, 3, 7, 15));
  directory.network_changed({1});
  EXPECT_THAT(times_asking(kBrowse, 20s, 24s), ElementsAre(20, 21, 23));
}

TEST_F(DirectoryTest, AsksAtOnceForWhatAReplyLeftOut) {
  directory.advance(Instant(0s));
  hear(1ms, {kPtrRecord});
  EXPECT_THAT(directory.advance(Instant(1ms)), UnorderedElementsAre(kSrv, kTxt));
  EXPECT_THAT(directory.services(), IsEmpty());
  hear(2ms, {kSrvRecord, kTxtRecord});
  EXPECT_THAT(directory.advance(Instant(2ms)), ElementsAre(kAddress));
  hear(3ms, {address_record(1)});
  EXPECT_THAT(directory.advance(Instant(3ms)), IsEmpty());
  EXPECT_THAT(last_octets(), ElementsAre(1));
}

TEST_F(DirectoryTest, DropsAServiceThatStopsAnswering) {
  hear(0s, {address_record(1), kTxtRecord, kSrvRecord, kPtrRecord});
  EXPECT_THAT(times_asking(kSrv, 0s, 99s), ElementsAre(80, 85, 90, 95));
  EXPECT_THAT(last_octets(), ElementsAre(1));
  directory.advance(Instant(100s));
  EXPECT_THAT(directory.services(), IsEmpty());
}

TEST_F(DirectoryTest, NewAnswersReplaceOlderOnesOfTheSameInterface) {
  hear(0s, {kPtrRecord, kSrvRecord, kTxtRecord, address_record(9), address_record(2)});
  hear(0s, {address_record(5)}, 2);
  hear(10ms, {{kSrv, SrvData{"pc.local", 4001}, 100s, true}});
  EXPECT_EQ(desk().port, 4001);
  EXPECT_THAT(last_octets(), ElementsAre(2, 5, 9));
  hear(2s, {address_record(9, 0s)});
  EXPECT_THAT(last_octets(), ElementsAre(2, 5));
  hear(3s, {address_record(3)});
  EXPECT_THAT(last_octets(), ElementsAre(3, 5));
}

TEST_F(DirectoryTest, KeepsNothingOfOtherTypesAndLittleOfAFlood) {
  hear(0s, {{{"_x._tcp.local", RecordType::Ptr}, PtrData{kSrv.name, "Desk"}, 100s},
            {{"desk._x._tcp.local", RecordType::Srv}, kSrvRecord.data, 100s},
            {kBrowse, PtrData{"desk._x._tcp.local", "Desk"}, 100s},
            address_record(1)});
  EXPECT_EQ(directory.next_deadline(), kNever);

  std::vector<Record> flood;
  for (std::size_t number = 0; number < Directory::kMaxRecords; ++number) {
    const std::string name = fmt::format("{}._t._udp.local", number);
    flood.push_back({kBrowse, PtrData{name, fmt::format("\xff{}", number)}, 100s});
    flood.push_back({{name, RecordType::Srv}, kSrvRecord.data, 100s});
    flood.push_back({{name, RecordType::Txt}, kTxtRecord.data, 100s});
    if (number % 64 == 63) hear(number * 1ms, std::exchange(flood, {}));
  }
  hear(2s, {kPtrRecord, kSrvRecord, kTxtRecord});
  const Services services = directory.services();
  EXPECT_LE(services.size(), Directory::kMaxRecords / 3);
  EXPECT_TRUE(services.contains("\uFFFD1023._t._udp.local."));
  EXPECT_EQ(desk().port, 4000);
}

}  // namespace
}  // namespace dorvik::mdns
