/*
 * Tests RequestFramer by feeding requests in pieces of several sizes and checking the text the
 * HTTP library would read, the status of each refusal, and that a part that never ends is refused
 * once it passes its limit. Frame drives the framer as a server loop would: it feeds what is
 * pending, answers kHead by reading or skipping the body, collects each completed request, and
 * only then appends the next piece of input. Each table case runs at more than one piece size, so
 * a split at any byte must give the same result.
 */
#include "shell/window/request_framer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace kelmira::window::detail {
namespace {

using Step = RequestFramer::Step;

// What one Frame run saw, for the tests to compare with their expectations.
struct Outcome {
  std::vector<std::string> requests;  // as the library is to read them
  int status = 0;                     // of the refusal; 0 when none
  // Set when any head of the run asked for 100 Continue; it is never cleared, so a later request
  // without Expect does not hide an earlier one.
  bool expects_continue = false;
};

// Feeds `input` in pieces of `piece` bytes, as a server would: the body is
// read or skipped at each head as `read_body` says.
Outcome Frame(const RequestLimits& limits, std::string_view input, bool read_body, std::size_t piece) {
  RequestFramer framer(limits);
  Outcome out;
  std::string pending;
  std::size_t given = 0;
  for (;;) {
    // Feed shrinks the view from the front, so the size difference is exactly the bytes taken;
    // erasing only those keeps a following request pending for the next pass.
    std::string_view view = pending;
    Step step = framer.Feed(view);
    pending.erase(0, pending.size() - view.size());
    if (step == Step::kHead) {
      out.expects_continue = out.expects_continue || framer.ExpectsContinue();
      if (!read_body) {
        // The loop feeds again at once, and that pass reports the outcome of the skipped body.
        framer.SkipBody();
        continue;
      }
      step = framer.ReadBody();
      // kNeedMore means the body is awaited; the bytes still pending are fed before any new input
      // is appended.
      if (step == Step::kNeedMore) continue;
    }
    if (step == Step::kRefused) {
      out.status = framer.refusal().status;
      return out;
    }
    if (step == Step::kComplete) {
      out.requests.push_back(framer.TakeRequest());
      // After a skipped body the bytes left are that body, so treating them as another request
      // would be wrong; the run ends here.
      if (!read_body) return out;  // the rest is the unread body
      continue;
    }
    // New input is appended only when the framer has taken everything it could; once all input is
    // given the run ends with what it collected.
    if (given == input.size()) return out;
    // min keeps the last piece inside the input: a 47-byte input in pieces of 5 gives nine pieces
    // of 5 and a last one of 2.
    const std::size_t n = std::min(piece, input.size() - given);
    pending.append(input.substr(given, n));
    given += n;
  }
}

struct FrameCase {
  const char* name;
  std::string_view input;
  bool read_body;
  std::vector<std::string> requests;
  bool expects_continue = false;
};

TEST(RequestFramerTest, FramesRequestsForTheLibraryHoweverTheBytesArrive) {
  // The chunked case decodes sizes 3 and hexadecimal A, so 3 + 10 = 13 becomes the Content-Length;
  // the Expect field is dropped from what the library reads, while ExpectsContinue still reports
  // it.
  const FrameCase cases[] = {
      {"no body",
       "GET /a?b=1 HTTP/1.1\r\nHost: h\r\nAccept:  */* \r\n\r\n",
       true,
       {"GET /a?b=1 HTTP/1.1\r\nHost: h\r\nAccept: */*\r\n\r\n"}},
      {"empty line before the request line", "\r\nGET / HTTP/1.0\r\n\r\n", true, {"GET / HTTP/1.0\r\n\r\n"}},
      {"length, then the next request",
       "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET / HTTP/1.1\r\n\r\n",
       true,
       {"POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", "GET / HTTP/1.1\r\n\r\n"}},
      {"the same length twice",
       "POST /x HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nab",
       true,
       {"POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nab"}},
      {"length zero",
       "POST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
       true,
       {"POST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n"}},
      {"chunks with extensions and trailers, decoded",
       "POST /x HTTP/1.1\r\nTransfer-Encoding: Chunked\r\nX-A: b\r\n\r\n"
       "3;e=1\r\nabc\r\nA ; f\r\n0123456789\r\n0\r\nX-Sum: 1\r\nX-Other: 2\r\n\r\n",
       true,
       {"POST /x HTTP/1.1\r\nX-A: b\r\nContent-Length: 13\r\n\r\nabc0123456789"}},
      {"chunks without trailers",
       "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n",
       true,
       {"POST /x HTTP/1.1\r\nContent-Length: 1\r\n\r\na"}},
      {"100-continue is left to the server",
       "POST /x HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 1\r\n\r\na",
       true,
       {"POST /x HTTP/1.1\r\nContent-Length: 1\r\n\r\na"},
       true},
      {"body left unread",
       "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n1\r\na\r\n",
       false,
       {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"},
       true},
  };
  const RequestLimits limits;
  for (const FrameCase& c : cases) {
    // Pieces of one byte split every CRLF and every chunk-size line, so each state must carry a
    // half-arrived line across calls.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, c.input.size()}) {
      const Outcome out = Frame(limits, c.input, c.read_body, piece);
      EXPECT_EQ(out.status, 0) << c.name << ", pieces of " << piece;
      EXPECT_EQ(out.requests, c.requests) << c.name << ", pieces of " << piece;
      EXPECT_EQ(out.expects_continue, c.expects_continue) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(RequestFramerTest, RefusesMalformedFraming) {
  struct RefusalCase {
    const char* name;
    std::string_view input;
    int status;
  };
  using namespace std::string_view_literals;
  // The NUL case needs the sv literal, since a plain C string would end the view at the NUL. A
  // Transfer-Encoding other than one plain "chunked" gives 501, and 1048577 is one byte over the
  // default body limit of 1024 * 1024, so it gives 413.
  constexpr RefusalCase kCases[] = {
      {"line ended by LF alone", "GET / HTTP/1.1\nHost: h\r\n\r\n", 400},
      {"field ended by LF alone", "GET / HTTP/1.1\r\nHost: h\n\r\n", 400},
      {"folded field", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", 400},
      {"blank before the colon", "GET / HTTP/1.1\r\nHost : h\r\n\r\n", 400},
      {"field without a colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", 400},
      {"NUL in a field", "GET / HTTP/1.1\r\nA: b\0c\r\n\r\n"sv, 400},
      {"request line of two parts", "GET /\r\n\r\n", 400},
      {"request line with two blanks", "GET  / HTTP/1.1\r\n\r\n", 400},
      {"other HTTP version", "GET / HTTP/2.0\r\n\r\n", 400},
      {"length and chunks", "POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"other transfer coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501},
      {"two transfer codings", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       501},
      {"two different lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
      {"length as a list", "POST / HTTP/1.1\r\nContent-Length: 1, 1\r\n\r\n", 400},
      {"length with a sign", "POST / HTTP/1.1\r\nContent-Length: +1\r\n\r\n", 400},
      {"length escaped", "POST / HTTP/1.1\r\nContent-Length: %31\r\n\r\n", 400},
      {"length beyond any number", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
      {"length over the limit", "POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413},
      {"chunk size not hexadecimal", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nx\r\n", 400},
      {"chunk size with a prefix", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0x1\r\na\r\n", 400},
      {"chunk size ended by LF alone", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\na\r\n", 400},
      {"chunk longer than its size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", 400},
      {"chunk over the limit", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n", 413},
      {"chunk size beyond any number",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffffffff\r\n", 413},
      {"trailer without a colon", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX\r\n\r\n", 400},
  };
  const RequestLimits limits;
  for (const RefusalCase& c : kCases) {
    for (const std::size_t piece : {std::size_t{1}, c.input.size()}) {
      const Outcome out = Frame(limits, c.input, true, piece);
      EXPECT_EQ(out.status, c.status) << c.name << ", pieces of " << piece;
      // A refused request never produces a request text, not even a partial one.
      EXPECT_TRUE(out.requests.empty()) << c.name;
    }
  }

  // Two chunks of half the limit each fit; one byte more does not.
  const std::string head = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  // 0x80000 is 524288, half of the 1048576-byte body limit, so two such chunks reach the limit
  // exactly; the extra size line of 1 passes it and is refused before its data arrives.
  const std::string half = "80000\r\n" + std::string(0x80000, 'a') + "\r\n";
  EXPECT_EQ(Frame(limits, head + half + half + "0\r\n\r\n", true, 4096).requests.size(), 1u);
  EXPECT_EQ(Frame(limits, head + half + half + "1\r\n", true, 4096).status, 413);
}

// A client that never ends a part is refused as soon as the part passes its
// limit: the framer never takes more than that of it.
TEST(RequestFramerTest, HoldsEachPartToItsLimitAsItArrives) {
  // Small limits let the loop below reach each one after a few hundred bytes.
  RequestLimits limits;
  limits.request_line_bytes = 64;
  limits.header_line_bytes = 64;
  limits.head_bytes = 256;
  limits.chunk_line_bytes = 16;
  limits.trailer_bytes = 128;
  limits.body_bytes = 512;
  constexpr std::string_view kChunked = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct PartCase {
    const char* name;
    std::string prefix;
    std::string_view filler;  // fed over and over after the prefix
    int status;
    std::size_t most;  // of the filler the framer may take
  };
  // Each filler is one byte short of ending its part. For the one-byte chunks each 6-byte filler
  // carries one data byte: 512 fillers take 3072 bytes, and the 3-byte size line of the 513th
  // chunk is refused, giving 3075.
  const PartCase cases[] = {
      {"request line", "", "a", 414, limits.request_line_bytes},
      {"field line", "GET / HTTP/1.1\r\nX: ", "a", 431, limits.header_line_bytes},
      {"head of short fields", "GET / HTTP/1.1\r\n", "X: a\r\n", 431, limits.head_bytes},
      {"chunk-size line", std::string(kChunked) + "1;", "a", 400, limits.chunk_line_bytes},
      {"chunk-size line of zeros", std::string(kChunked), "0", 400, limits.chunk_line_bytes},
      {"trailer line", std::string(kChunked) + "0\r\nX: ", "a", 431, limits.header_line_bytes},
      {"trailers of short fields", std::string(kChunked) + "0\r\n", "X: a\r\n", 431, limits.trailer_bytes},
      // The data with the framing of each byte, and the size line of one more.
      {"data of one-byte chunks", std::string(kChunked), "1\r\na\r\n", 413, limits.body_bytes * 6 + 3},
  };
  for (const PartCase& c : cases) {
    RequestFramer framer(limits);
    std::string_view prefix = c.prefix;
    Step step = framer.Feed(prefix);
    // A chunked prefix returns kHead with the bytes after the head left in prefix; ReadBody and a
    // second Feed let the framer take them as body.
    if (step == Step::kHead && framer.ReadBody() == Step::kNeedMore) step = framer.Feed(prefix);
    ASSERT_EQ(step, Step::kNeedMore) << c.name;
    ASSERT_TRUE(prefix.empty()) << c.name;
    std::size_t fed = 0;
    // The cap of 100 times the allowed amount ends the loop for a framer that never refuses, so
    // the assert below fails instead of the test spinning.
    while (step == Step::kNeedMore && fed <= 100 * c.most) {
      std::string_view piece = c.filler;
      step = framer.Feed(piece);
      // Counts only the bytes taken, since a refusal part-way through the filler leaves the rest
      // in the piece.
      fed += c.filler.size() - piece.size();
    }
    ASSERT_EQ(step, Step::kRefused) << c.name;
    EXPECT_EQ(framer.refusal().status, c.status) << c.name;
    // The framer must refuse by the limit itself, never after taking more than the part allows.
    EXPECT_LE(fed, c.most) << c.name;
    // A refused framer takes nothing more.
    std::string_view more = c.filler;
    // A refused framer answers kRefused again and leaves the input whole, as the header promises.
    EXPECT_EQ(framer.Feed(more), Step::kRefused) << c.name;
    EXPECT_EQ(more.size(), c.filler.size()) << c.name;
  }
}

}  // namespace
}  // namespace kelmira::window::detail
