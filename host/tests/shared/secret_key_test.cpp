#include "host/src/shared/secret_key.h"

#include <future>

#include "host/src/shared/keyring.h"
#include "host/src/shared/store.h"
#include "host/tests/support/keyring.h"

namespace dorvik::shared {
namespace {

using test::failure_of;
using test::must;
using testing::HasSubstr;

class SecretKeyStore : public testing::Test {
 protected:
  ByteArray<32> load() { return must(load_secret_key(dir_.path())); }
  std::string failure() { return failure_of(load_secret_key(dir_.path())); }

  test::LogCapture log_;
  test::Keyring keyring_;
  test::TempDir dir_;
  const Path file_ = dir_ / "secret-key.bin";
  const Path marker_ = dir_ / "secret-key.secret-service";
  const KeyringItem item_{"dorvik", "secret key", dir_.path()};
};

TEST_F(SecretKeyStore, ANewKeyGoesToTheKeyringAndComesBackAfterItRestarts) {
  keyring_.start();
  const auto key = load();
  EXPECT_EQ(keyring_.labels("dorvik"), "Tessary secret key (" + dir_.path().native() + ")\n");
  EXPECT_EQ(test::read_text(marker_), "");
  EXPECT_FALSE(exists(file_));

  const test::TempDir other;
  EXPECT_NE(must(load_secret_key(other.path())), key);

  keyring_.stop();
  EXPECT_THAT(failure(), HasSubstr("Unlock your keyring"));
  keyring_.start();
  EXPECT_EQ(load(), key);
}

TEST_F(SecretKeyStore, WithoutAKeyringItStaysInAFileUntilThereIsOne) {
  const auto key = load();
  EXPECT_EQ(must(read_file(file_)), to_bytes(key));
  EXPECT_FALSE(exists(marker_));
  EXPECT_TRUE(log_.contains("the secret key stays in a file, the Secret Service failed: "));

  keyring_.start();
  EXPECT_EQ(load(), key);
  EXPECT_FALSE(exists(file_));
  EXPECT_EQ(must(keyring_call(item_)), to_bytes(key));
}

TEST_F(SecretKeyStore, ALockedKeyringNeverCostsTheIdentity) {
  keyring_.start();
  load();
  keyring_.lock();
  EXPECT_THAT(failure(), HasSubstr(", but the keyring that holds it is locked. Unlock"));
  EXPECT_FALSE(exists(file_));

  const test::TempDir other;
  must(load_secret_key(other.path()));
  EXPECT_TRUE(exists(other / "secret-key.bin"));
  EXPECT_TRUE(log_.contains("the default keyring is locked"));
}

TEST_F(SecretKeyStore, AFrozenKeyringIsGivenUp) {
  const auto key = load();
  keyring_.start();
  keyring_.freeze();
  EXPECT_EQ(load(), key);
  EXPECT_TRUE(log_.contains("it did not answer in 5 s"));
}

TEST_F(SecretKeyStore, ADamagedOrVanishedKeyIsNeverReplaced) {
  keyring_.start();
  test::write_text(file_, std::string(31, 'k'));
  EXPECT_EQ(failure(), file_.native() + ": 31 bytes, expected 32");
  EXPECT_EQ(file_size(file_), 31);

  remove(file_);
  must(keep_in_keyring(item_, Bytes(16), marker_, "key"));
  EXPECT_EQ(failure(), "the Secret Service: 16 bytes, expected 32");

  must(keyring_delete_call(item_));
  EXPECT_THAT(failure(), testing::EndsWith("pair every device again, delete " + marker_.native()));
}

TEST_F(SecretKeyStore, AFileBesideTheKeyringIsDroppedOnlyIfItHoldsTheSameKey) {
  keyring_.start();
  const auto key = load();
  must(write_atomically(file_, key));
  EXPECT_EQ(load(), key);
  EXPECT_FALSE(exists(file_));

  const ByteArray<32> another{1};
  must(write_atomically(file_, another));
  EXPECT_EQ(load(), another);
  EXPECT_TRUE(exists(file_));
  EXPECT_EQ(must(keyring_call(item_)), to_bytes(key));
  EXPECT_TRUE(log_.contains("hold different secret keys"));
}

TEST_F(SecretKeyStore, SimultaneousFirstStartsAgreeOnOneKey) {
  std::vector<std::future<ByteArray<32>>> starts;
  for (int i = 0; i < 4; ++i)
    starts.push_back(std::async(std::launch::async, [&] { return load(); }));
  const auto key = load();
  for (auto& start : starts) EXPECT_EQ(start.get(), key);
}

TEST_F(SecretKeyStore, WithADisplayButNoBusItLaunchesNone) {
  const test::TempDir tools;
  test::write_text(tools / "dbus-launch", "#!/bin/sh\n: > \"$0.ran\"\n");
  permissions(tools / "dbus-launch", std::filesystem::perms::owner_all);
  const test::ScopedEnv path("PATH", tools.path());
  const test::ScopedEnv display("DISPLAY", ":0");
  const test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  load();
  EXPECT_TRUE(exists(file_));
  EXPECT_FALSE(exists(tools / "dbus-launch.ran"));
}

}  // namespace
}  // namespace dorvik::shared
