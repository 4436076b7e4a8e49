#include "mdns/src/dns.h"

#include <optional>
#include <utility>

#include <arpa/nameser.h>

#include "base/src/text.h"

namespace dorvik::mdns {
namespace {

/// mDNS keeps this flag in the top bit of a record's class (RFC 6762, 10.2).
constexpr std::uint16_t kCacheFlushBit = 0x8000;

/// Priority, weight and port come before an SRV record's target.
constexpr std::size_t kSrvPortOffset = 4;
constexpr std::size_t kSrvTargetOffset = 6;

/// The possibly compressed name that fills `field`, a part of `packet`.
std::optional<PtrData> read_name(ByteView packet, ByteView field) {
  ByteArray<NS_MAXCDNAME> labels{};
  const int used = ns_name_unpack(packet.data(), packet.data() + packet.size(), field.data(),
                                  labels.data(), labels.size());
  if (std::cmp_not_equal(used, field.size())) return std::nullopt;
  char text[NS_MAXDNAME];
  if (ns_name_ntop(labels.data(), text, sizeof text) < 0) return std::nullopt;
  const ByteView first_label = ByteView(labels).subspan(1, labels[0]);
  return PtrData{.target = to_ascii_lower(text), .instance = std::string(chars_of(first_label))};
}

std::optional<SrvData> read_srv(ByteView packet, ByteView data) {
  if (data.size() <= kSrvTargetOffset) return std::nullopt;
  auto name = read_name(packet, data.subspan(kSrvTargetOffset));
  if (!name) return std::nullopt;
  return SrvData{.target = std::move(name->target),
                 .port = read_big_endian<std::uint16_t>(data.subspan(kSrvPortOffset))};
}

std::optional<TxtData> read_txt(ByteView data) {
  if (data.size() > kMaxTxtBytes) return std::nullopt;
  TxtData txt;
  while (!data.empty()) {
    const std::size_t length = data[0];
    if (length >= data.size()) return std::nullopt;
    if (length > 0) txt.entries.emplace_back(chars_of(data.subspan(1, length)));
    data = data.subspan(1 + length);
  }
  return txt;
}

std::optional<RecordData> read_data(RecordType type, ByteView packet, ByteView data) {
  switch (type) {
    case RecordType::A:
      if (const auto address = to_byte_array<4>(data)) return AData{*address};
      break;
    case RecordType::Ptr:
      return read_name(packet, data);
    case RecordType::Txt:
      return read_txt(data);
    case RecordType::Srv:
      return read_srv(packet, data);
  }
  return std::nullopt;
}

std::optional<Record> read_record(ByteView packet, const ns_rr& raw) {
  if ((raw.rr_class & ~kCacheFlushBit) != ns_c_in) return std::nullopt;
  const RecordType type{raw.type};
  auto data = read_data(type, packet, {raw.rdata, raw.rdlength});
  if (!data) return std::nullopt;
  return Record{.question = {to_ascii_lower(raw.name), type},
                .data = std::move(*data),
                .ttl = std::chrono::seconds(raw.ttl),
                .replaces = (raw.rr_class & kCacheFlushBit) != 0};
}

}  // namespace

std::vector<Record> read_reply(ByteView packet) {
  ns_msg message;
  if (packet.size() < NS_HFIXEDSZ || packet.size() > NS_MAXMSG ||
      ns_initparse(packet.data(), static_cast<int>(packet.size()), &message) != 0 ||
      !ns_msg_getflag(message, ns_f_qr) || ns_msg_getflag(message, ns_f_opcode) != ns_o_query ||
      ns_msg_getflag(message, ns_f_rcode) != ns_r_noerror) {
    return {};
  }
  std::vector<Record> records;
  for (const ns_sect section : {ns_s_an, ns_s_ns, ns_s_ar}) {
    for (int index = 0; index < ns_msg_count(message, section); ++index) {
      ns_rr raw;
      if (ns_parserr(&message, section, index, &raw) != 0) return records;
      if (auto record = read_record(packet, raw)) records.push_back(std::move(*record));
    }
  }
  return records;
}

Bytes write_query(std::span<const Question> questions) {
  Bytes body;
  std::uint16_t count = 0;
  for (const auto& [name, type] : questions) {
    ByteArray<NS_MAXCDNAME> labels;
    const int length = ns_name_compress(name.c_str(), labels.data(), labels.size(), {}, {});
    if (length < 0) continue;
    append(body, ByteView(labels).first(length));
    append_big_endian(body, std::to_underlying(type));
    append_big_endian<std::uint16_t>(body, ns_c_in);
    ++count;
  }
  Bytes query;
  append_big_endian<std::uint32_t>(query, 0);  // No id and no flags.
  append_big_endian(query, count);
  query.resize(NS_HFIXEDSZ);  // No records.
  append(query, body);
  return query;
}

}  // namespace dorvik::mdns
