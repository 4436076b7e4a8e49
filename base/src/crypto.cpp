#include "base/src/crypto.h"

#include <cstdlib>

#include <fcntl.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <sys/random.h>

#include "base/src/os.h"

namespace dorvik {

Result<> fill_random(std::span<std::uint8_t> bytes) {
  Fd device;  // Opened only where the kernel or a sandbox withholds getrandom.
  while (!bytes.empty()) {
    const ssize_t size =
        TEMP_FAILURE_RETRY(device ? ::read(device.get(), bytes.data(), bytes.size())
                                  : ::getrandom(bytes.data(), bytes.size(), 0));
    if (size > 0) {
      bytes = bytes.subspan(size);
      continue;
    }
    if (device || (errno != ENOSYS && errno != EPERM)) return os_failure(size < 0 ? errno : EIO);
    auto opened = open_file("/dev/urandom", O_RDONLY);
    if (!opened) return fail(opened);
    device = std::move(*opened);
  }
  return {};
}

ByteArray<32> sha256(std::initializer_list<ByteView> pieces) {
  Bytes input;
  for (const ByteView piece : pieces) append(input, piece);
  ByteArray<32> digest;
  // Only a library that failed its self-test refuses, and then no digest can be trusted.
  if (gnutls_hash_fast(GNUTLS_DIG_SHA256, input.data(), input.size(), digest.data()) < 0) {
    std::abort();
  }
  return digest;
}

bool constant_time_equal(ByteView a, ByteView b) {
  return a.size() == b.size() && gnutls_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace dorvik
