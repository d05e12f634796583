/*
 * Computes SHA-256 through OpenSSL's EVP interface. There is a one-shot function for in-memory
 * bytes and a class that owns a digest context, fed by Update calls and finished with HexDigest.
 * Both paths turn the raw digest into lower-case hex through the same helper.
 */
#include "internal/domain/sha256.h"

#include <openssl/evp.h>

namespace kelmira {
namespace {

// Writes two characters per byte, high nibble first. For example, byte 0xAB gives "ab".
std::string HexOf(const unsigned char* digest, unsigned int length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0f]);
  }
  return out;
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The digest length is written into `length` (32 for SHA-256), so the output has 64 characters.
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return HexOf(digest, length);
}

void Sha256::Free::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

Result<Sha256> Sha256::New() {
  std::unique_ptr<evp_md_ctx_st, Free> ctx(EVP_MD_CTX_new());
  // Both a failed allocation and a failed initialisation are reported as the same error.
  if (ctx == nullptr || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return Fail(Error::New("SHA-256 nije dostupan"));
  }
  return Sha256(std::move(ctx));
}

void Sha256::Update(std::string_view bytes) { EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()); }

std::string Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Finalising ends the context's digest, so the object is spent after this call.
  EVP_DigestFinal_ex(ctx_.get(), digest, &length);
  return HexOf(digest, length);
}

}  // namespace kelmira
