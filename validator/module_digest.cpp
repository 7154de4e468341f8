// SHA-256 through Nettle (Linux) or the system's CNG (Windows).
#include "validator/module_digest.h"

#include <cstdio>
#include <fstream>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#else
#include <nettle/sha2.h>
#endif

namespace validator {

namespace {

// Takes the SHA-256 of a file through the platform's own library, block by block, so that a large
// file is never held in memory whole. FileSha256 feeds the blocks to the hash and passes the 32
// bytes of the result to Hex, which writes two digits for each.
std::string Hex(const unsigned char* bytes, std::size_t n) {
  std::string text;
  char two[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    text += two;
  }
  return text;
}

}  // namespace

std::string FileSha256(const std::string& path, std::string* error) {
  // Binary mode matters on Windows, where text mode would translate line ends and change the
  // digest.
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *error = path + ": cannot read the module library to take its digest";
    return "";
  }
  std::vector<char> buffer(1 << 16);
  unsigned char digest[32];
#if defined(_WIN32)
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0 ||
      BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) != 0) {
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    *error = "no SHA-256 here to take the module library's digest";
    return "";
  }
  // The last, shorter read fails but still delivers bytes, which gcount tells: a file of 70000
  // bytes comes as 65536, then 4464, then 0, which ends the loop.
  while (f.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || f.gcount() > 0) {
    BCryptHashData(hash, reinterpret_cast<PUCHAR>(buffer.data()), static_cast<ULONG>(f.gcount()),
                   0);
  }
  BCryptFinishHash(hash, digest, sizeof digest, 0);
  BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
#else
  sha256_ctx context;
  sha256_init(&context);
  // Ends as the Windows loop does, on a read that delivers nothing.
  while (f.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || f.gcount() > 0) {
    sha256_update(&context, static_cast<std::size_t>(f.gcount()),
                  reinterpret_cast<const std::uint8_t*>(buffer.data()));
  }
  sha256_digest(&context, sizeof digest, digest);
#endif
  return Hex(digest, sizeof digest);
}

}  // namespace validator
