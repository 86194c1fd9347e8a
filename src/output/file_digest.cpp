/*
 * Computes SHA-256 through OpenSSL's EVP interface: a context is started, fed blocks of up to
 * 65536 bytes and finished as hexadecimal text, so a large file needs no more memory than a small
 * one. A stream and a descriptor each have their own reading loop around the same three steps.
 * FileSha256 opens a path, uses the descriptor loop and turns its failure into an empty string.
 */
#include "output/file_digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <array>
#include <fstream>
#include <memory>

#include "common/errors.h"
#include "common/regular_file.h"

namespace halvorn {

namespace {

using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

Context StartDigest(const std::string& fileName) {
  Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The null test comes first, so a failed allocation is reported and does not reach
  // EVP_DigestInit_ex.
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throw FailureStop("Cannot compute the SHA-256 digest of " + fileName);
  }
  return context;
}

void AddToDigest(const Context& context, const char* data, std::size_t size, const std::string& fileName) {
  if (size > 0 && EVP_DigestUpdate(context.get(), data, size) != 1) {
    throw FailureStop("Cannot compute the SHA-256 digest of " + fileName);
  }
}

std::string FinishDigest(const Context& context, const std::string& fileName) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
    throw FailureStop("Cannot compute the SHA-256 digest of " + fileName);
  }
  constexpr const char* kHex = "0123456789abcdef";
  std::string hex;
  // length is 32 for SHA-256. Each byte gives two digits, the high half first: 0xa3 becomes "a3".
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace

std::string Sha256Hex(std::istream& in, const std::string& fileName) {
  const Context context = StartDigest(fileName);
  std::array<char, 65536> buffer{};
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // A read that meets the end falls short and sets the fail state, but gcount still tells how
    // many bytes came: 70000 bytes arrive as 65536 and 4464.
    AddToDigest(context, buffer.data(), static_cast<std::size_t>(in.gcount()), fileName);
  }
  // Tested before clear(), which would erase it; reaching the end does not set bad.
  if (in.bad()) throw FailureStop("Cannot read " + fileName);
  in.clear();
  return FinishDigest(context, fileName);
}

std::string Sha256HexOfDescriptor(int fd, const std::string& fileName) {
  const Context context = StartDigest(fileName);
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      // A signal came before any byte was read, so reading again loses nothing.
      if (errno == EINTR) continue;
      throw FailureStop("Cannot read " + fileName + ": " + std::strerror(errno));
    }
    AddToDigest(context, buffer.data(), static_cast<std::size_t>(got), fileName);
  }
  return FinishDigest(context, fileName);
}

std::string FileSha256(const std::string& path) {
  if (path.empty()) return "";
  // Opened without blocking: a FIFO or folder has no digest (its reader refuses it).
  const RegularFile file(path);
  if (!file.IsOpen()) return "";
  try {
    return Sha256HexOfDescriptor(file.Descriptor(), path);
  } catch (const FailureStop&) {
    return "";
  }
}

}  // namespace halvorn
