/*
 * Computes the SHA-256 digest of a stream as lowercase hex text. The data passes through a fixed
 * buffer, so memory use does not grow with the input. Hashing starts at the stream's current
 * position, and a digest or read failure throws a FailureStop naming the file.
 */
#include "cli/file_digest.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include "common/failure_stop.h"

namespace halvorn {

std::string Sha256Hex(std::istream& in, const std::string& fileName) {
  // The smart pointer frees the context on every way out, the throws included.
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throw FailureStop("Cannot compute the SHA-256 digest of " + fileName);
  }
  std::array<char, 65536> buffer{};
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and marks the stream as failed, yet its bytes count, so
    // they are hashed before the loop tests the stream again.
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0 && EVP_DigestUpdate(context.get(), buffer.data(), got) != 1) {
      throw FailureStop("Cannot compute the SHA-256 digest of " + fileName);
    }
  }
  if (in.bad()) throw FailureStop("Cannot read " + fileName);
  // Reaching the end left the end and fail flags set; clearing them lets the caller seek or read
  // again.
  in.clear();
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
    throw FailureStop("Cannot compute the SHA-256 digest of " + fileName);
  }
  constexpr const char* kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xa7 becomes "a7", and the 32 bytes of the digest give 64 characters.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace halvorn
