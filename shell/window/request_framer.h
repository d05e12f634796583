// Frames one HTTP/1.1 request at a time as its bytes arrive: the head, then,
// when the server chooses to read it, the body. Every part is held to its
// byte limit while it is still arriving. One framer belongs to one
// connection; it is not safe to share between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelmira::window::detail {

// Limits in bytes, line terminators included.
struct RequestLimits {
  std::size_t request_line_bytes = 8 * 1024;
  std::size_t header_line_bytes = 8 * 1024;
  std::size_t head_bytes = 16 * 1024;
  // A chunk's size line with its extensions.
  std::size_t chunk_line_bytes = 256;
  // All trailer lines of a chunked body and the blank line that ends them.
  std::size_t trailer_bytes = 4 * 1024;
  // The body as the handler reads it: the chunks' data without their framing.
  std::size_t body_bytes = 1024 * 1024;
};

struct RequestHead {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> fields;  // values without surrounding blanks

  // How many fields have this name (compared without case).
  std::size_t Count(std::string_view name) const;
  // The first such field's value; "" when there is none.
  std::string_view Value(std::string_view name) const;
  // The target without its query.
  std::string_view Path() const;
};

// Why a request is refused: the status to answer with and a text for its body.
struct Refusal {
  int status = 0;
  std::string_view reason;  // the status line's reason phrase
  std::string_view text;
};

class RequestFramer {
 public:
  enum class Step {
    kNeedMore,  // everything given was taken; the request goes on
    kHead,      // the head is complete and announces a body: call ReadBody or SkipBody
    kComplete,  // TakeRequest gives the request
    kRefused,   // refusal() says why; the connection must close
  };

  // REQUIRES: `limits` outlives the framer.
  explicit RequestFramer(const RequestLimits& limits) : limits_(&limits) {}

  // Takes bytes from the front of `input` and removes them from it; bytes
  // after a complete request (the next request) stay. Feeding after
  // kRefused, or after kHead without a choice, takes nothing.
  Step Feed(std::string_view& input);

  // Reads the announced body: kRefused at once when its declared length is
  // over the limit, else kNeedMore. REQUIRES: Feed returned kHead.
  Step ReadBody();
  // Leaves the body unread; the request is complete with its head, and the
  // connection must close after the answer. REQUIRES: Feed returned kHead.
  void SkipBody();

  // Some of a request has arrived, and it is not yet complete.
  bool Started() const { return state_ != State::kIdle && state_ != State::kComplete && state_ != State::kRefused; }
  // The body is being read.
  bool InBody() const;
  // The client waits for "100 Continue" before it sends the body.
  bool ExpectsContinue() const { return expects_continue_; }

  // REQUIRES: after kHead or kComplete, until the next Feed.
  const RequestHead& head() const { return head_; }
  // REQUIRES: after kRefused.
  const Refusal& refusal() const { return refusal_; }

  // The request as the HTTP library is to read it: the head without the
  // framing it no longer needs (a chunked body arrives decoded, with its
  // length), then the body. Readies the framer for the next request.
  // REQUIRES: after kComplete.
  std::string TakeRequest();

 private:
  enum class State {
    kIdle,
    kRequestLine,
    kFields,
    kChoice,
    kLengthData,
    kChunkLine,
    kChunkData,
    kChunkEnd,
    kTrailer,
    kComplete,
    kRefused,
  };
  enum class Framing { kNone, kLength, kChunked };

  Step Refuse(int status, std::string_view reason, std::string_view text);
  // Moves the bytes of one line from `input` into line_; true once the line
  // is whole. `limit` counts the line with its terminator; `total`, when
  // given, counts the bytes of the whole part against `total_limit`.
  enum class LineStep { kPartial, kWhole, kTooLong, kPartTooLong };
  LineStep TakeLine(std::string_view& input, std::size_t limit, std::size_t* total, std::size_t total_limit);
  Step EndRequestLine();
  Step EndField();
  Step EndHead();
  Step EndChunkLine();
  Step EndTrailer();
  Step Complete();

  const RequestLimits* limits_;
  State state_ = State::kIdle;
  std::string line_;  // the line arriving now, with its terminator once whole
  std::size_t head_size_ = 0;
  std::size_t trailer_size_ = 0;
  RequestHead head_;
  Framing framing_ = Framing::kNone;
  std::uint64_t length_ = 0;     // declared Content-Length
  std::uint64_t remaining_ = 0;  // of the current chunk or of the length
  bool expects_continue_ = false;
  bool body_read_ = false;
  std::string body_;
  Refusal refusal_;
};

}  // namespace kelmira::window::detail
