/*
 * Checks both SHA-256 paths against known digests. Each input is hashed in one call, then fed in
 * pieces of several sizes, and every result must equal the same hex text.
 */
#include "internal/domain/sha256.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kelmira {
namespace {

struct DigestCase {
  std::string_view name;
  std::string_view bytes;
  std::string_view hex;  // from sha256sum
};

constexpr DigestCase kDigestCases[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
};

TEST(Sha256Test, WholeAndPiecewiseDigestsMatchKnownValues) {
  for (const DigestCase& c : kDigestCases) {
    EXPECT_EQ(Sha256Hex(c.bytes), c.hex) << c.name;
    // The same bytes fed in pieces of 1, 3 and 64 bytes.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
      Result<Sha256> digest = Sha256::New();
      ASSERT_TRUE(digest.has_value()) << c.name;
      // substr clamps at the end, so the last piece holds only the remaining bytes. The empty
      // input makes no Update call at all.
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) digest->Update(c.bytes.substr(at, piece));
      EXPECT_EQ(digest->HexDigest(), c.hex) << c.name << " in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace kelmira
