#include "host/src/shared/keyring.h"

#include <algorithm>
#include <vector>

#include <libsecret/secret.h>

#include "base/src/glib.h"
#include "base/src/text.h"
#include "base/src/thread.h"
#include "host/src/shared/store.h"

namespace dorvik::shared {
namespace {

constexpr auto kAnswerTime = 5s;

using Service = GlibObject<SecretService>;
using Item = GlibObject<SecretItem>;
using Secret = Handle<SecretValue, secret_value_unref>;

/// Runs `worker` on a thread of its own, which a frozen keyring may keep for ever.
template <typename Worker, typename Outcome = std::invoke_result_t<Worker>>
Outcome call_with_time_limit(Worker worker) {
  auto [reply, answer] = make_oneshot<Outcome>();
  const auto started = start_detached_thread(
      "secret-service",
      [reply = std::move(reply), worker = std::move(worker)]() mutable { reply.send(worker()); });
  if (!started) return fail(started);
  if (auto outcome = answer.receive_blocking(Clock::now() + kAnswerTime))
    return std::move(*outcome);
  return fail(std::errc::timed_out, "it did not answer in 5 s");
}

bool has_session_bus() {
  if (env_bytes("DBUS_SESSION_BUS_ADDRESS")) return true;
  const auto runtime_dir = env_absolute_path("XDG_RUNTIME_DIR");
  return runtime_dir && file_exists(*runtime_dir / "bus").value_or(false);
}

/// A service of this call's own: the library's shared one stays broken once the keyring restarts.
Result<Service> connect() {
  // GLib would launch a bus, and with it a keyring, and leave both running.
  if (!has_session_bus()) return fail("there is no session bus");
  GlibError error;
  Service service(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                           SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
  if (!service) return error.failure();
  // The library falls back to a plain session without a word.
  if (std::string_view(secret_service_get_session_algorithms(service.get())) == "plain") {
    return fail("it offers no encrypted session");
  }
  return service;
}

Handle<GHashTable, g_hash_table_unref> attributes_of(const KeyringItem& item) {
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(table, g_strdup("application"), g_strdup(item.application.c_str()));
  g_hash_table_insert(table, g_strdup("directory"), g_strdup(item.directory.c_str()));
  return {table, {}};
}

struct Matches {
  Service service;
  std::vector<Item> unlocked;
  bool any_locked = false;
};

Result<Matches> search(const KeyringItem& item) {
  auto service = connect();
  if (!service) return fail(service);
  GlibError error;
  const Handle<GList, g_list_free> found(secret_service_search_sync(
      service->get(), nullptr, attributes_of(item).get(), SECRET_SEARCH_ALL, nullptr, error.out()));
  if (error) return error.failure();

  Matches matches{std::move(*service)};
  for (const GList* link = found.get(); link; link = link->next) {
    Item match(static_cast<SecretItem*>(link->data));
    if (secret_item_get_locked(match.get())) {
      matches.any_locked = true;
    } else {
      matches.unlocked.push_back(std::move(match));
    }
  }
  return matches;
}

std::unexpected<Error> item_is_locked() { return fail("the keyring that holds it is locked"); }

Result<std::optional<Bytes>> keyring_get_worker(const KeyringItem& item) {
  const auto matches = search(item);
  if (!matches) return fail(matches);
  if (matches->unlocked.empty()) {
    if (matches->any_locked) return item_is_locked();
    return std::nullopt;
  }
  SecretItem* first = matches->unlocked.front().get();
  GlibError error;
  if (!secret_item_load_secret_sync(first, nullptr, error.out())) return error.failure();
  const Secret secret(secret_item_get_secret(first));
  if (!secret) return item_is_locked();
  gsize size = 0;
  const char* bytes = secret_value_get(secret.get(), &size);
  return to_bytes(bytes_of({bytes, size}));
}

Result<> keyring_store_worker(const KeyringItem& item, ByteView bytes) {
  const auto service = connect();
  if (!service) return fail(service);
  GlibError error;
  const GlibObject<SecretCollection> collection(secret_collection_for_alias_sync(
      service->get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
  if (error) return error.failure();
  if (!collection) return fail("there is no default keyring");
  if (secret_collection_get_locked(collection.get())) return fail("the default keyring is locked");

  const std::string label = fmt::format("Tessary {} ({})", item.label_word, item.directory);
  const Secret secret(
      secret_value_new(chars_of(bytes).data(), std::ssize(bytes), "application/octet-stream"));
  const Item created(secret_item_create_sync(collection.get(), nullptr, attributes_of(item).get(),
                                             label.c_str(), secret.get(),
                                             SECRET_ITEM_CREATE_REPLACE, nullptr, error.out()));
  if (!created) return error.failure();
  return {};
}

Result<> keyring_delete_worker(const KeyringItem& item) {
  const auto matches = search(item);
  if (!matches) return fail(matches);
  if (matches->any_locked) return item_is_locked();
  for (const Item& match : matches->unlocked) {
    GlibError error;
    if (!secret_item_delete_sync(match.get(), nullptr, error.out())) return error.failure();
  }
  return {};
}

}  // namespace

KeyringItem::KeyringItem(std::string application, std::string label_word, const Path& directory)
    : application(std::move(application)),
      label_word(std::move(label_word)),
      directory(utf8_lossy(directory.native())) {}

Result<std::optional<Bytes>> keyring_call(const KeyringItem& item) {
  return call_with_time_limit([item] { return keyring_get_worker(item); });
}

Result<> keyring_store_call(const KeyringItem& item, ByteView secret) {
  return call_with_time_limit(
      [item, secret = to_bytes(secret)] { return keyring_store_worker(item, secret); });
}

Result<> keyring_delete_call(const KeyringItem& item) {
  return call_with_time_limit([item] { return keyring_delete_worker(item); });
}

Result<> keep_in_keyring(const KeyringItem& item, ByteView secret, const Path& marker,
                         std::string_view noun) {
  if (const auto stored = keyring_store_call(item, secret); !stored) return stored;
  const auto read_back = keyring_call(item);
  if (!read_back) return fail(read_back);
  if (!*read_back || !std::ranges::equal(**read_back, secret)) {
    return fail("it returned a different {}", noun);
  }
  return write_atomically(marker, {});
}

}  // namespace dorvik::shared
