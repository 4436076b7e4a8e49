#include "mdns/src/responder.h"

#include <mutex>

#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-core/core.h>
#include <avahi-core/log.h>
#include <avahi-core/publish.h>

#include "base/src/log.h"
#include "base/src/thread.h"
#include "mdns/src/dns.h"
#include "mdns/src/network.h"

namespace dorvik::mdns {
namespace {

const Logger kLog("dorvik_mdns::responder");

constexpr std::string_view kDomain = "local.";
/// Where DNS-SD lists the types of the services on the network (RFC 6763, 9).
constexpr std::string_view kServiceTypes = "_services._dns-sd._udp.local.";

using RecordHandle = Handle<AvahiRecord, avahi_record_unref>;

RecordHandle new_record(std::string_view name, std::uint16_t type, std::uint32_t ttl) {
  return RecordHandle(
      avahi_record_new_full(std::string(name).c_str(), AVAHI_DNS_CLASS_IN, type, ttl));
}

Result<> checked(int code) {
  if (code < 0) return fail("{}", avahi_strerror(code));
  return {};
}

/// "name" of "name.local.".
std::string without_domain(const std::string& name) {
  return name.ends_with(kDomain) ? name.substr(0, name.size() - kDomain.size() - 1) : name;
}

/// The text, shortened by whole characters until it fits one label together with the suffix.
std::string fit_label(std::string_view text, std::string_view suffix) {
  std::size_t length = std::min(text.size(), kMaxLabelBytes - suffix.size());
  const auto continues_character = [](char byte) { return (byte & 0xc0) == 0x80; };
  while (length > 0 && length < text.size() && continues_character(text[length])) --length;
  return fmt::format("{}{}", text.substr(0, length), suffix);
}

AvahiAddress to_avahi(const IpAddress& ip) {
  AvahiAddress address{.proto = ip.is_v4() ? AVAHI_PROTO_INET : AVAHI_PROTO_INET6};
  if (ip.is_v4()) {
    address.data.ipv4.address = htonl(ip.to_v4().to_uint());
  } else {
    std::ranges::copy(ip.to_v6().to_bytes(), address.data.ipv6.address);
  }
  return address;
}

}  // namespace

class Responder::Server {
 public:
  Server(Registration registration, NetworkWatch network, StopSignal stop)
      : registration_(std::move(registration)),
        network_(std::move(network)),
        stop_(std::move(stop)) {}
  Server(const Server&) = delete;
  ~Server() { stop_.raise(); }

  Result<> start() {
    if (const auto opened = open(); !opened) return opened;
    if (const auto published = publish_addresses(); !published) return published;
    if (const auto published = publish_service(); !published) return published;

    on_readable<&Server::follow_network>(network_.descriptor());
    on_readable<&Server::quit>(stop_.descriptor());
    auto thread = start_thread("mdns-responder", [this] { avahi_simple_poll_loop(loop_.get()); });
    if (!thread) return fail(thread);
    thread_ = std::move(*thread);
    return {};
  }

 private:
  Result<> open() {
    static std::once_flag logging;
    std::call_once(logging, avahi_set_log_function,
                   [](AvahiLogLevel, const char* text) { kLog.debug("{}", text); });
    if (!loop_) return fail("cannot create the responder's event loop");

    AvahiServerConfig config;
    const Handle<AvahiServerConfig, avahi_server_config_free> owner(
        avahi_server_config_init(&config));
    config.host_name = strdup(host_label().c_str());
    // The library's own address records come with reverse ones. Those collide with the desktop's
    // daemon, which then renames itself without end.
    config.publish_addresses = config.publish_hinfo = 0;
    config.publish_workstation = config.publish_domain = 0;

    int error = 0;
    server_.reset(
        avahi_server_new(avahi_simple_poll_get(loop_.get()), &config, nullptr, nullptr, &error));
    if (!server_) return fail("{}", avahi_strerror(error));
    addresses_ = avahi_s_entry_group_new(server_.get(), on_group_state, this);
    service_ = avahi_s_entry_group_new(server_.get(), on_group_state, this);
    return checked(addresses_ && service_ ? AVAHI_OK : AVAHI_ERR_NO_MEMORY);
  }

  template <void (Server::*Handler)()>
  void on_readable(int descriptor) {
    const AvahiPoll* poll = avahi_simple_poll_get(loop_.get());
    const auto call = [](AvahiWatch*, int, AvahiWatchEvent, void* self) {
      (static_cast<Server*>(self)->*Handler)();
    };
    poll->watch_new(poll, descriptor, AVAHI_WATCH_IN, call, this);
  }

  std::string host_label() const {
    return fit_label(without_domain(registration_.host),
                     host_number_ > 1 ? fmt::format("-{}", host_number_) : "");
  }

  std::string host_name() const { return fmt::format("{}.{}", host_label(), kDomain); }

  std::string instance() const {
    return fit_label(registration_.instance,
                     instance_number_ > 1 ? fmt::format(" ({})", instance_number_) : "");
  }

  /// Each address only on its own interface, where it can be reached.
  Result<> publish_addresses() {
    avahi_s_entry_group_reset(addresses_);
    if (network_.addresses().empty()) return {};
    for (const InterfaceAddress& own : network_.addresses()) {
      AvahiAddress address = to_avahi(own.ip);
      // Over IPv4, many IPv6 addresses would crowd the others out of a one-shot reply's 512 bytes.
      const AvahiProtocol carrier = own.ip.is_v4() ? AVAHI_PROTO_UNSPEC : AVAHI_PROTO_INET6;
      const auto added = checked(avahi_server_add_address(
          server_.get(), addresses_, static_cast<AvahiIfIndex>(own.index), carrier,
          AVAHI_PUBLISH_NO_REVERSE, host_name().c_str(), &address));
      if (!added) kLog.debug("not publishing {}: {}", own.ip.to_string(), added.error());
    }
    return checked(avahi_s_entry_group_commit(addresses_));
  }

  /// As the library's own call for a service would, but that only the SRV record is probed for,
  /// which rests on two ways of the library, each said where it is relied on below. The test of
  /// two responders of one name fails should either change.
  Result<> publish_service() {
    avahi_s_entry_group_reset(service_);
    const std::string type = without_domain(registration_.type);
    if (!avahi_is_valid_service_type_generic(type.c_str())) {
      return checked(AVAHI_ERR_INVALID_SERVICE_TYPE);
    }
    char name[AVAHI_DOMAIN_NAME_MAX];
    if (const auto joined = checked(avahi_service_name_join(name, sizeof name, instance().c_str(),
                                                            type.c_str(), kDomain.data()));
        !joined) {
      return joined;
    }
    const std::string type_name = fmt::format("{}.{}", type, kDomain);

    const RecordHandle pointer = new_record(type_name, AVAHI_DNS_TYPE_PTR, AVAHI_DEFAULT_TTL);
    pointer->data.ptr.name = avahi_normalize_name_strdup(name);
    const RecordHandle location = new_record(name, AVAHI_DNS_TYPE_SRV, AVAHI_DEFAULT_TTL_HOST_NAME);
    location->data.srv = {.port = registration_.port,
                          .name = avahi_normalize_name_strdup(host_name().c_str())};
    const RecordHandle text = new_record(name, AVAHI_DNS_TYPE_TXT, AVAHI_DEFAULT_TTL);
    for (const std::string& entry : registration_.txt) {
      text->data.txt.string_list = avahi_string_list_add(text->data.txt.string_list, entry.c_str());
    }
    const RecordHandle listing = new_record(kServiceTypes, AVAHI_DNS_TYPE_PTR, AVAHI_DEFAULT_TTL);
    listing->data.ptr.name = avahi_normalize_name_strdup(type_name.c_str());

    // The library weighs each probed record that meets another on its own, not the set. So the
    // SRV record alone is probed, and decides which of two services of one name keeps it: were
    // the TXT record probed too, two that rank one way by SRV and the other by TXT would both give
    // the name up, and then the next one, in step for as long as they had started together.
    constexpr int kProbed = AVAHI_PUBLISH_UNIQUE;
    // The library holds back a record that is not probed until its group's probe has succeeded.
    // So the TXT record, unique though not probed, goes out only under a name that is ours, and
    // the shared PTR records only point to one.
    constexpr int kUnprobed = AVAHI_PUBLISH_UNIQUE | AVAHI_PUBLISH_NO_PROBE;
    constexpr int kShared = 0;
    const std::pair<const RecordHandle&, int> records[] = {
        {pointer, kShared}, {location, kProbed}, {text, kUnprobed}, {listing, kShared}};
    for (const auto& [record, flags] : records) {
      const auto added =
          checked(avahi_server_add(server_.get(), service_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                   static_cast<AvahiPublishFlags>(flags), record.get()));
      if (!added) return added;
    }
    return checked(avahi_s_entry_group_commit(service_));
  }

  static void warn_if_failed(const Result<>& published) {
    if (!published) kLog.warn("cannot publish on the local network: {}", published.error());
  }

  static void on_group_state(AvahiServer*, AvahiSEntryGroup* group, AvahiEntryGroupState state,
                             void* self) {
    if (state == AVAHI_ENTRY_GROUP_COLLISION) static_cast<Server*>(self)->take_next_name(group);
  }

  void take_next_name(const AvahiSEntryGroup* taken) {
    if (taken == addresses_) {
      ++host_number_;
      warn_if_failed(publish_addresses());
    } else {
      ++instance_number_;
    }
    warn_if_failed(publish_service());
  }

  void follow_network() {
    if (network_.refresh()) warn_if_failed(publish_addresses());
  }

  void quit() { avahi_simple_poll_quit(loop_.get()); }

  const Registration registration_;
  NetworkWatch network_;
  const StopSignal stop_;
  unsigned host_number_ = 1;
  unsigned instance_number_ = 1;

  Handle<AvahiSimplePoll, avahi_simple_poll_free> loop_{avahi_simple_poll_new()};
  /// Owns both groups, and sends their goodbyes when it is freed.
  Handle<AvahiServer, avahi_server_free> server_;
  AvahiSEntryGroup* addresses_ = nullptr;
  AvahiSEntryGroup* service_ = nullptr;
  std::jthread thread_;
};

Result<Responder> Responder::start(Registration registration) {
  auto network = NetworkWatch::open();
  if (!network) return fail(network);
  auto stop = StopSignal::create();
  if (!stop) return fail(stop);

  auto server =
      std::make_unique<Server>(std::move(registration), std::move(*network), std::move(*stop));
  if (const auto started = server->start(); !started) return fail(started);
  return Responder(std::move(server));
}

Responder::Responder(std::unique_ptr<Server> server) : server_(std::move(server)) {}
Responder::Responder(Responder&&) noexcept = default;
Responder& Responder::operator=(Responder&&) noexcept = default;
Responder::~Responder() = default;

}  // namespace dorvik::mdns
