#include "transport/src/quic_session.h"

#include "base/src/socket.h"
#include "base/src/text.h"

namespace dorvik::transport {
namespace {

/// Longer than callers wait, so that their own deadlines decide.
constexpr Duration kHandshakeTimeout = 15s;
/// A lost first packet is sent again after three times this, instead of after a second.
constexpr Duration kAssumedRoundTrip = 100ms;
constexpr int kKeepAlivesPerTimeout = 4;
constexpr std::size_t kLongestReason = 200;

/// The path that ngtcp2 is shown. A server that sees another one starts measuring afresh.
class StandInPath {
 public:
  explicit StandInPath(std::uint32_t number) : remote_({asio::ip::address_v4(number), 1}) {}
  StandInPath(const StandInPath&) = delete;

  const ngtcp2_path* get() const { return &path_; }

 private:
  SystemAddress local_{{asio::ip::address_v4::loopback(), 1}};
  SystemAddress remote_;
  ngtcp2_path path_{{&local_.any, local_.size()}, {&remote_.any, remote_.size()}};
};

ngtcp2_settings library_settings(ngtcp2_tstamp now) {
  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  settings.initial_ts = now;
  // Stray losses make CUBIC queue video for a second; BBR2 does not take them for congestion.
  settings.cc_algo = NGTCP2_CC_ALGO_BBR2;
  settings.initial_rtt = nanos(kAssumedRoundTrip);
  settings.handshake_timeout = nanos(kHandshakeTimeout);
  settings.max_tx_udp_payload_size = kPacketSize;
  settings.no_pmtud = 1;
  return settings;
}

ngtcp2_transport_params transport_parameters(const TransportSettings& settings) {
  ngtcp2_transport_params parameters;
  ngtcp2_transport_params_default(&parameters);
  parameters.initial_max_streams_bidi = settings.peer_streams;
  parameters.initial_max_stream_data_bidi_local = settings.stream_receive_window;
  parameters.initial_max_stream_data_bidi_remote = settings.stream_receive_window;
  parameters.initial_max_data = settings.connection_receive_window;
  parameters.max_idle_timeout = nanos(settings.idle_timeout);
  parameters.max_udp_payload_size = kLargestPacket;
  parameters.max_datagram_frame_size = std::min(settings.datagram_receive_buffer, kLargestPacket);
  return parameters;
}

std::string alert_text(std::uint64_t alert) {
  const char* name = gnutls_alert_get_name(static_cast<gnutls_alert_description_t>(alert));
  return name ? to_ascii_lower(name) : fmt::format("alert {}", alert);
}

std::string transport_error_text(std::uint64_t code) {
  constexpr std::uint64_t kAlertMask = 0xff;
  if (code == NGTCP2_CONNECTION_REFUSED) return "the peer refused the connection";
  if ((code & ~kAlertMask) == NGTCP2_CRYPTO_ERROR) {
    return "the peer rejected the handshake: " + alert_text(code & kAlertMask);
  }
  return fmt::format("aborted by the peer with QUIC error {}", code);
}

}  // namespace

struct QuicSession::Callbacks {
  static QuicSession& session(void* user) { return *static_cast<QuicSession*>(user); }

  /// The session in `read`. ngtcp2 hands decryption no user data.
  static thread_local QuicSession* reading;

  static int decrypt(std::uint8_t* plain, const ngtcp2_crypto_aead* aead,
                     const ngtcp2_crypto_aead_ctx* context, const std::uint8_t* sealed,
                     std::size_t size, const std::uint8_t* nonce, std::size_t nonce_size,
                     const std::uint8_t* header, std::size_t header_size) {
    const int status = ngtcp2_crypto_decrypt_cb(plain, aead, context, sealed, size, nonce,
                                                nonce_size, header, header_size);
    if (status == 0 && reading && reading->received_.take({header, header_size})) {
      reading->heard_ = true;
    }
    return status;
  }

  static int completed(ngtcp2_conn* connection, void* user) {
    if (!session(user).tls_.peer()) return NGTCP2_ERR_CALLBACK_FAILURE;
    // A client's handshake completes before the server has judged its certificate.
    if (ngtcp2_conn_is_server(connection)) session(user).confirmed_ = true;
    return 0;
  }

  static int confirmed(ngtcp2_conn*, void* user) {
    session(user).confirmed_ = true;
    return 0;
  }

  static int new_id(ngtcp2_conn*, ngtcp2_cid* id, std::uint8_t* reset_token, std::size_t,
                    void* user) {
    *id = new_connection_id(session(user).key_);
    randomize({reset_token, NGTCP2_STATELESS_RESET_TOKENLEN});
    return 0;
  }

  static void random(std::uint8_t* bytes, std::size_t size, const ngtcp2_rand_ctx*) {
    randomize({bytes, size});
  }

  static int stream_opened(ngtcp2_conn*, std::int64_t id, void* user) {
    session(user).payload_.on_stream_opened(id);
    return 0;
  }

  static int stream_bytes(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t,
                          const std::uint8_t* bytes, std::size_t size, void* user, void*) {
    session(user).payload_.on_stream_bytes(id, {bytes, size}, flags & NGTCP2_STREAM_DATA_FLAG_FIN);
    return 0;
  }

  static int stream_acknowledged(ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t count,
                                 void* user, void*) {
    session(user).payload_.on_stream_acknowledged(id, count);
    return 0;
  }

  static int stream_reset(ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t code,
                          void* user, void*) {
    session(user).payload_.on_stream_reset(id, code);
    return 0;
  }

  static int stream_closed(ngtcp2_conn*, std::uint32_t, std::int64_t id, std::uint64_t, void* user,
                           void*) {
    session(user).payload_.on_stream_closed(id);
    return 0;
  }

  static int datagram(ngtcp2_conn*, std::uint32_t, const std::uint8_t* bytes, std::size_t size,
                      void* user) {
    session(user).payload_.on_datagram({bytes, size});
    return 0;
  }

  static int datagram_acknowledged(ngtcp2_conn*, DatagramNumber number, void* user) {
    session(user).payload_.receipts().acknowledge(number);
    return 0;
  }

  static int datagram_lost(ngtcp2_conn*, DatagramNumber number, void* user) {
    session(user).payload_.on_datagram_lost(number);
    return 0;
  }

  static constexpr ngtcp2_callbacks kTable = {
      .client_initial = ngtcp2_crypto_client_initial_cb,
      .recv_client_initial = ngtcp2_crypto_recv_client_initial_cb,
      .recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb,
      .handshake_completed = completed,
      .encrypt = ngtcp2_crypto_encrypt_cb,
      .decrypt = decrypt,
      .hp_mask = ngtcp2_crypto_hp_mask_cb,
      .recv_stream_data = stream_bytes,
      .acked_stream_data_offset = stream_acknowledged,
      .stream_open = stream_opened,
      .stream_close = stream_closed,
      .recv_retry = ngtcp2_crypto_recv_retry_cb,
      .rand = random,
      .get_new_connection_id = new_id,
      .update_key = ngtcp2_crypto_update_key_cb,
      .stream_reset = stream_reset,
      .handshake_confirmed = confirmed,
      .delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb,
      .delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb,
      .recv_datagram = datagram,
      .ack_datagram = datagram_acknowledged,
      .lost_datagram = datagram_lost,
      .get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb,
      .version_negotiation = ngtcp2_crypto_version_negotiation_cb,
  };
};

thread_local QuicSession* QuicSession::Callbacks::reading = nullptr;

QuicSession::QuicSession(const SessionSetup& setup)
    : key_(setup.key), idle_timeout_(setup.settings.idle_timeout), payload_(setup.settings) {}

Result<std::unique_ptr<QuicSession>> QuicSession::dial(const SessionSetup& setup, Instant now) {
  auto session = std::make_unique<QuicSession>(setup);
  const ngtcp2_settings settings = library_settings(timestamp(now));
  const ngtcp2_transport_params parameters = transport_parameters(setup.settings);
  const ngtcp2_cid destination = random_connection_id();
  const ngtcp2_cid source = new_connection_id(setup.key);
  ngtcp2_conn* made = nullptr;
  const int status = ngtcp2_conn_client_new(&made, &destination, &source, StandInPath(0).get(),
                                            NGTCP2_PROTO_VER_V1, &Callbacks::kTable, &settings,
                                            &parameters, nullptr, session.get());
  if (const auto started = session->start(status, made, setup); !started) return fail(started);
  return session;
}

Result<std::unique_ptr<QuicSession>> QuicSession::accept(const SessionSetup& setup,
                                                         const Attempt& attempt, Instant now) {
  auto session = std::make_unique<QuicSession>(setup);
  ngtcp2_settings settings = library_settings(timestamp(now));
  ngtcp2_transport_params parameters = transport_parameters(setup.settings);
  parameters.original_dcid = attempt.original_destination.value_or(attempt.destination);
  if (attempt.original_destination) {
    settings.token = {const_cast<std::uint8_t*>(attempt.token.data()), attempt.token.size()};
    parameters.retry_scid = attempt.destination;
    parameters.retry_scid_present = 1;
  }
  const ngtcp2_cid source = new_connection_id(setup.key);
  ngtcp2_conn* made = nullptr;
  const int status = ngtcp2_conn_server_new(&made, &attempt.source, &source, StandInPath(0).get(),
                                            NGTCP2_PROTO_VER_V1, &Callbacks::kTable, &settings,
                                            &parameters, nullptr, session.get());
  if (const auto started = session->start(status, made, setup); !started) return fail(started);
  return session;
}

Result<> QuicSession::start(int status, ngtcp2_conn* made, const SessionSetup& setup) {
  if (status != 0) return fail("cannot start QUIC: {}", ngtcp2_strerror(status));
  connection_.reset(made);
  payload_.attach(made);
  ngtcp2_conn_set_keep_alive_timeout(made, nanos(idle_timeout_ / kKeepAlivesPerTimeout));
  return tls_.start(made, side(), setup.credentials, setup.alpn);
}

Result<bool, Breakdown> QuicSession::read(ByteView packet, Instant now) {
  // A client would discard packets from a path that it has not chosen itself.
  const StandInPath path(side() == Side::Acceptor ? route_number_ : 0);
  heard_ = false;
  Callbacks::reading = this;
  const int status = ngtcp2_conn_read_pkt(connection_.get(), path.get(), nullptr, packet.data(),
                                          packet.size(), stamp(now));
  Callbacks::reading = nullptr;
  if (status != 0) return std::unexpected(break_down(status, now));
  return heard_;
}

Result<Packets, Breakdown> QuicSession::write(PacketBatch& batch, Instant now) {
  if (expiry() <= now) {
    const int status = ngtcp2_conn_handle_expiry(connection_.get(), stamp(now));
    if (status != 0) return std::unexpected(break_down(status, now));
  }
  payload_.drop_urgent_datagrams(now);
  const std::size_t allowed = std::clamp<std::size_t>(
      ngtcp2_conn_get_send_quantum(connection_.get()) / kPacketSize, 1, PacketBatch::kCapacity);
  std::size_t count = 0;
  for (; count < allowed; ++count) {
    auto& storage = batch.storage[count];
    const ngtcp2_ssize size = payload_.write_packet(storage, count + 1 == allowed, stamp(now));
    if (size < 0) return std::unexpected(break_down(static_cast<int>(size), now));
    if (size == 0) break;
    batch.packets[count] = ByteView(storage).first(size);
  }
  ngtcp2_conn_update_pkt_tx_time(connection_.get(), stamp(now));
  return Packets(batch.packets).first(count);
}

Instant QuicSession::expiry() const {
  const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(connection_.get());
  return expiry == UINT64_MAX ? kNever : clock_.instant(expiry);
}

Bytes QuicSession::close(std::uint64_t code, std::string_view reason, Instant now) {
  const ByteView text = bytes_of(first_characters(reason, kLongestReason));
  ngtcp2_connection_close_error error;
  ngtcp2_connection_close_error_set_application_error(&error, code, text.data(), text.size());
  return close_packet(error, now);
}

bool QuicSession::handshake_completed() const {
  return ngtcp2_conn_get_handshake_completed(connection_.get()) != 0;
}

Side QuicSession::side() const {
  return ngtcp2_conn_is_server(connection_.get()) ? Side::Acceptor : Side::Dialler;
}

ByteView QuicSession::destination_id() const {
  return bytes_in(*ngtcp2_conn_get_dcid(connection_.get()));
}

Duration QuicSession::round_trip_time() const {
  return std::chrono::nanoseconds(statistics().smoothed_rtt);
}

bool QuicSession::awaits_acknowledgement() const { return statistics().bytes_in_flight > 0; }

Duration QuicSession::probe_timeout() const {
  return std::chrono::nanoseconds(ngtcp2_conn_get_pto(connection_.get()));
}

bool QuicSession::resume(Instant now) {
  if (now < resume_due()) return false;
  const ngtcp2_conn_stat state = statistics();
  if (state.pto_count == 0 || state.loss_detection_timer <= stamp(now)) return true;
  // Only a short wait is cut, since each skip also brings the idle time-out nearer for good.
  const Duration left = std::chrono::nanoseconds(state.loss_detection_timer - stamp(now));
  if (left <= idle_timeout_ / 4) clock_.skip(left);
  return true;
}

Instant QuicSession::resume_due() const {
  const ngtcp2_conn_stat state = statistics();
  if (state.pto_count == 0) return Instant::min();
  // ngtcp2 marks a space that has sent nothing, or has been discarded, with the largest stamp.
  ngtcp2_tstamp last_sent = 0;
  for (const ngtcp2_tstamp sent : state.last_tx_pkt_ts) {
    if (sent != UINT64_MAX) last_sent = std::max(last_sent, sent);
  }
  return clock_.instant(last_sent) + probe_timeout();
}

ngtcp2_conn_stat QuicSession::statistics() const {
  ngtcp2_conn_stat state;
  ngtcp2_conn_get_conn_stat(connection_.get(), &state);
  return state;
}

Breakdown QuicSession::break_down(int error, Instant now) {
  ngtcp2_connection_close_error farewell;
  switch (error) {
    case NGTCP2_ERR_DRAINING:
      return closed_by_peer();
    case NGTCP2_ERR_IDLE_CLOSE:
      return {{"connection lost: timed out"}};
    case NGTCP2_ERR_HANDSHAKE_TIMEOUT:
      return {{"the handshake timed out"}};
    case NGTCP2_ERR_RECV_VERSION_NEGOTIATION:
      return {{"the peer does not speak QUIC version 1"}};
    case NGTCP2_ERR_DROP_CONN:
    case NGTCP2_ERR_RETRY:
      return {{"the first packet was not valid"}};
    case NGTCP2_ERR_CRYPTO: {
      const std::uint8_t alert = ngtcp2_conn_get_tls_alert(connection_.get());
      ngtcp2_connection_close_error_set_transport_error_tls_alert(&farewell, alert, nullptr, 0);
      return {.reason = {"the handshake failed: " + alert_text(alert)},
              .farewell = close_packet(farewell, now)};
    }
    default:
      ngtcp2_connection_close_error_set_transport_error_liberr(&farewell, error, nullptr, 0);
      return {.reason = {fmt::format("connection lost: {}", ngtcp2_strerror(error))},
              .farewell = close_packet(farewell, now)};
  }
}

Breakdown QuicSession::closed_by_peer() {
  ngtcp2_connection_close_error error;
  ngtcp2_conn_get_connection_close_error(connection_.get(), &error);
  if (error.type != NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION) {
    return {{transport_error_text(error.error_code)}};
  }
  // Only a peer that has accepted us can close like this, even if its confirmation was lost.
  if (ngtcp2_conn_get_handshake_completed(connection_.get())) confirmed_ = true;
  std::string text = fmt::format("closed by the peer with code {}", error.error_code);
  const std::string reason = utf8_lossy(chars_of({error.reason, error.reasonlen}));
  if (!reason.empty()) (text += ": ") += first_characters(reason, kLongestReason);
  return {{std::move(text)}, error.error_code};
}

Bytes QuicSession::close_packet(const ngtcp2_connection_close_error& error, Instant now) {
  Bytes packet(kPacketSize);
  const ngtcp2_ssize size = ngtcp2_conn_write_connection_close(
      connection_.get(), nullptr, nullptr, packet.data(), packet.size(), &error, stamp(now));
  packet.resize(std::max<ngtcp2_ssize>(size, 0));
  return packet;
}

}  // namespace dorvik::transport
