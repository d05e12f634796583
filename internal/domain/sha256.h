// SHA-256 digests as lower-case hex text: of bytes held in memory, or of
// data read piece by piece (a file). Each Sha256 object belongs to one
// thread at a time; the free function is safe to use from several threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/domain/error.h"

struct evp_md_ctx_st;

namespace kelmira {

// The 64-character lower-case hex digest of `bytes`.
std::string Sha256Hex(std::string_view bytes);

// A digest fed in pieces: Update for each piece, then HexDigest once.
class Sha256 {
 public:
  // Errors: "SHA-256 nije dostupan" when the digest cannot be set up.
  static Result<Sha256> New();

  void Update(std::string_view bytes);
  // The digest of everything given so far; the object is spent afterwards.
  std::string HexDigest();

 private:
  struct Free {
    void operator()(evp_md_ctx_st* ctx) const;
  };
  explicit Sha256(std::unique_ptr<evp_md_ctx_st, Free> ctx) : ctx_(std::move(ctx)) {}

  std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};

}  // namespace kelmira
