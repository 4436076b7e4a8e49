#include "transport/src/udp_socket.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <netinet/udp.h>

#include "base/src/socket.h"

namespace dorvik::transport {
namespace {

/// Packets for each system call, and for each turn that the socket gets on the thread.
constexpr std::size_t kBatch = 32;
/// A keyframe arrives faster than it is read. The system grants as much of this as it allows.
constexpr int kSocketBuffer = 4 << 20;
/// The most packets that the system splits from one message, and the most bytes in it: a UDP
/// datagram's length must still fit its header.
constexpr std::size_t kMostSegments = 64;
constexpr std::size_t kLargestRun = 60 << 10;

struct alignas(cmsghdr) Control {
  ByteArray<CMSG_SPACE(sizeof(in6_pktinfo)) + CMSG_SPACE(sizeof(std::uint16_t))> bytes{};
};

template <typename Info>
Info read_control(const cmsghdr& header) {
  Info info;
  std::memcpy(&info, CMSG_DATA(&header), sizeof info);
  return info;
}

/// Adds a control message after those that `message` has.
template <typename Info>
void write_control(msghdr& message, Control& control, int level, int type, const Info& info) {
  const std::size_t used = message.msg_control ? message.msg_controllen : 0;
  message.msg_control = control.bytes.data();
  message.msg_controllen = used + CMSG_SPACE(sizeof info);
  auto* header = reinterpret_cast<cmsghdr*>(control.bytes.data() + used);
  *header = {.cmsg_len = CMSG_LEN(sizeof info), .cmsg_level = level, .cmsg_type = type};
  std::memcpy(CMSG_DATA(header), &info, sizeof info);
}

/// The address that a received packet was sent to.
IpAddress destination_of(const msghdr& message) {
  const cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (!header) return {};
  if (header->cmsg_level == IPPROTO_IP)
    return ip_of(read_control<in_pktinfo>(*header).ipi_spec_dst);
  return ip_of(read_control<in6_pktinfo>(*header).ipi6_addr);
}

void set_source(msghdr& message, Control& control, const IpAddress& source) {
  const SystemAddress address({source, 0});
  if (source.is_v4()) {
    write_control(message, control, IPPROTO_IP, IP_PKTINFO,
                  in_pktinfo{.ipi_spec_dst = address.v4.sin_addr});
  } else {
    write_control(message, control, IPPROTO_IPV6, IPV6_PKTINFO,
                  in6_pktinfo{.ipi6_addr = address.v6.sin6_addr});
  }
}

/// How many of the packets ahead can leave as one message that the system splits: packets of one
/// size, the last of them perhaps shorter, as the system cuts them.
std::size_t run_length(Packets packets) {
  const std::size_t size = packets.front().size();
  std::size_t count = 1;
  while (count < packets.size() && count < kMostSegments && (count + 1) * size <= kLargestRun &&
         packets[count].size() <= size) {
    if (packets[count++].size() < size) break;
  }
  return count;
}

/// Whether a failed message of several packets says that the system cannot split it, rather than
/// that it could not send those packets at all.
bool cannot_split(int error) { return error == EIO || error == EINVAL || error == ENOPROTOOPT; }

Fd open_socket(const SystemAddress& address) {
  return Fd(::socket(address.any.sa_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

SocketAddress local_address(int socket) {
  SystemAddress address;
  socklen_t size = sizeof address;
  ::getsockname(socket, &address.any, &size);
  return address.to_socket_address();
}

Result<Fd> bind_socket(const SystemAddress& address) {
  Fd socket = open_socket(address);
  if (!socket) return os_failure();
  set_socket_option(socket, SOL_SOCKET, SO_RCVBUF, kSocketBuffer);
  set_socket_option(socket, SOL_SOCKET, SO_SNDBUF, kSocketBuffer);
  const bool configured = address.any.sa_family == AF_INET
                              ? set_socket_option(socket, IPPROTO_IP, IP_PKTINFO, 1)
                              : set_socket_option(socket, IPPROTO_IPV6, IPV6_V6ONLY, 1) &&
                                    set_socket_option(socket, IPPROTO_IPV6, IPV6_RECVPKTINFO, 1);
  if (!configured || ::bind(socket.get(), &address.any, address.size()) != 0) return os_failure();
  return socket;
}

}  // namespace

class UdpSocket::State : public std::enable_shared_from_this<State> {
 public:
  State(const Executor& executor, OnPacket on_packet)
      : descriptor(executor), on_packet_(std::move(on_packet)) {}

  void receive_when_readable() {
    descriptor.async_wait(descriptor.wait_read,
                          [weak = weak_from_this()](boost::system::error_code closed) {
                            const auto self = weak.lock();
                            if (!self || closed) return;
                            self->receive_batch();
                            self->receive_when_readable();
                          });
  }

  asio::posix::stream_descriptor descriptor;
  SocketAddress address;
  /// Whether the system splits a message into packets of a size that it is given, until it says
  /// that it cannot.
  bool splits = true;

 private:
  struct Slot {
    ByteArray<kLargestPacket> bytes;
    iovec vector{bytes.data(), bytes.size()};
    SystemAddress source;
    Control control;
  };

  void receive_batch() {
    std::array<Slot, kBatch> slots;
    std::array<mmsghdr, kBatch> messages;
    for (std::size_t i = 0; i < kBatch; ++i) {
      messages[i].msg_hdr = {.msg_name = &slots[i].source,
                             .msg_namelen = sizeof(SystemAddress),
                             .msg_iov = &slots[i].vector,
                             .msg_iovlen = 1,
                             .msg_control = &slots[i].control,
                             .msg_controllen = sizeof(Control)};
    }
    const int count = ::recvmmsg(descriptor.native_handle(), messages.data(), kBatch, 0, nullptr);
    for (int i = 0; i < count; ++i) {
      const auto& [header, size] = messages[i];
      if (size == 0 || (header.msg_flags & MSG_TRUNC)) continue;
      on_packet_({slots[i].source.to_socket_address(), destination_of(header)},
                 ByteView(slots[i].bytes).first(size));
    }
  }

  OnPacket on_packet_;
};

Result<UdpSocket> UdpSocket::bind(const Executor& executor, const SocketAddress& address,
                                  OnPacket on_packet) {
  auto socket = bind_socket(SystemAddress(address));
  if (!socket) return fail(socket.error().kind, "cannot bind {}: {}", address, socket.error());
  auto state = std::make_shared<State>(executor, std::move(on_packet));
  state->address = local_address(socket->get());
  boost::system::error_code failure;
  state->descriptor.assign(socket->get(), failure);
  if (failure) return fail("cannot watch {}: {}", address, failure.message());
  socket->release();
  state->receive_when_readable();
  return UdpSocket(std::move(state));
}

const SocketAddress& UdpSocket::address() const { return state_->address; }

void UdpSocket::send(const DirectRoute& route, Packets packets) const {
  SystemAddress destination(route.remote);
  msghdr common{.msg_name = &destination, .msg_namelen = destination.size()};

  std::array<iovec, kBatch> vectors;
  std::array<mmsghdr, kBatch> messages;
  std::array<Control, kBatch> controls;
  std::array<std::size_t, kBatch> lengths;
  while (!packets.empty()) {
    // Runs of packets of one size go as one message each, which the system splits: a keyframe
    // then passes through its network stack a few times rather than hundreds.
    const Packets batch = packets.first(std::min(packets.size(), kBatch));
    std::size_t count = 0;
    for (std::size_t at = 0; at < batch.size(); at += lengths[count++]) {
      lengths[count] = state_->splits ? run_length(batch.subspan(at)) : 1;
      for (std::size_t i = at; i < at + lengths[count]; ++i) {
        vectors[i] = {const_cast<std::uint8_t*>(batch[i].data()), batch[i].size()};
      }
      msghdr& message = messages[count].msg_hdr = common;
      message.msg_iov = &vectors[at];
      message.msg_iovlen = lengths[count];
      if (!route.local.is_unspecified()) set_source(message, controls[count], route.local);
      if (lengths[count] > 1) {
        const auto segment = static_cast<std::uint16_t>(batch[at].size());
        write_control(message, controls[count], SOL_UDP, UDP_SEGMENT, segment);
      }
    }
    const int sent = ::sendmmsg(state_->descriptor.native_handle(), messages.data(), count, 0);
    if (sent < 0 && lengths[0] > 1 && cannot_split(errno)) {
      state_->splits = false;
      continue;
    }
    // The call stops at a message that it cannot send; the rest still get their chance.
    const auto done = static_cast<std::size_t>(std::max(sent, 1));
    packets = packets.subspan(std::reduce(lengths.begin(), lengths.begin() + done));
  }
}

std::optional<IpAddress> source_address_for(const IpAddress& destination) {
  constexpr std::uint16_t kAnyPort = 9;
  const SystemAddress address({destination, kAnyPort});
  const Fd socket = open_socket(address);
  if (!socket || ::connect(socket.get(), &address.any, address.size()) != 0) return std::nullopt;
  return local_address(socket.get()).ip;
}

}  // namespace dorvik::transport
