/*
 * Frames HTTP/1.0 and 1.1 requests from a byte stream, piece by piece. Feed consumes what it can
 * from the caller's input, keeping partial lines in line_ and the body in body_. It returns when
 * it needs more bytes, has a head, has a whole request or has refused. After kHead the caller must
 * pick ReadBody or SkipBody before feeding again. After kComplete, TakeRequest rebuilds the
 * request as text and returns to idle; bytes of a following request stay in the caller's input. A
 * refusal is final, and the size limits come from limits_.
 */
#include "shell/window/request_framer.h"

#include <algorithm>

namespace kelmira::window::detail {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// An ASCII-only case-insensitive comparison, as the field names and tokens compared here need;
// other bytes must match exactly.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A control character other than the tab: never part of a head's line.
bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // A tab is allowed because field values may contain it; DEL counts as a control character.
    return (u < 0x20 && c != '\t') || u == 0x7f;
  });
}

// The HTTP token alphabet, used for field names, so a space before the colon fails.
bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Returns -1 for any non-hex character, which ends the digit run in EndChunkLine.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A field line "name: value" without its terminator; false when malformed.
bool ParseField(std::string_view line, std::string_view& name, std::string_view& value) {
  // A leading blank would make this an obsolete folded continuation line, which is refused rather
  // than joined.
  if (line.empty() || IsBlank(line.front()) || HasControl(line)) return false;
  const std::size_t colon = line.find(':');
  // A colon at 0 means an empty name; the value after the colon may be empty.
  if (colon == 0 || colon == std::string_view::npos) return false;
  name = line.substr(0, colon);
  if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return false;
  value = Trim(line.substr(colon + 1));
  return true;
}

constexpr std::string_view kBadRequest = "Bad Request";

}  // namespace

// Names match case-insensitively, so "content-length" and "Content-Length" are counted together.
std::size_t RequestHead::Count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(fields.begin(), fields.end(), [&](const auto& field) { return SameText(field.first, name); }));
}

// The first matching field wins. An empty view means absent, which a caller cannot tell from an
// empty value.
std::string_view RequestHead::Value(std::string_view name) const {
  for (const auto& [field, value] : fields) {
    if (SameText(field, name)) return value;
  }
  return {};
}

std::string_view RequestHead::Path() const {
  const std::string_view target = this->target;
  return target.substr(0, target.find('?'));
}

bool RequestFramer::InBody() const {
  switch (state_) {
    case State::kLengthData:
    case State::kChunkLine:
    case State::kChunkData:
    case State::kChunkEnd:
    case State::kTrailer:
      return true;
    default:
      return false;
  }
}

// Releases the buffers' memory, not just their contents, since a refused framer never reads again.
RequestFramer::Step RequestFramer::Refuse(int status, std::string_view reason, std::string_view text) {
  state_ = State::kRefused;
  refusal_ = Refusal{status, reason, text};
  line_.clear();
  line_.shrink_to_fit();
  body_.clear();
  body_.shrink_to_fit();
  return Step::kRefused;
}

// Takes bytes up to and including the next newline into line_, or all the input when there is no
// newline. Both limits are checked before anything is copied or consumed, so on a refusal the
// offending bytes stay in input. When total is given it sums a part's bytes across lines: with a
// head limit of 100 and 95 bytes taken, a 6-byte line is refused even though it is under its own
// line limit.
RequestFramer::LineStep RequestFramer::TakeLine(std::string_view& input, std::size_t limit, std::size_t* total,
                                                std::size_t total_limit) {
  const std::size_t newline = input.find('\n');
  const std::size_t take = newline == std::string_view::npos ? input.size() : newline + 1;
  // Checked before the bytes are kept: a line never holds more than its limit.
  if (line_.size() + take > limit) return LineStep::kTooLong;
  if (total != nullptr && *total + take > total_limit) return LineStep::kPartTooLong;
  line_.append(input.substr(0, take));
  input.remove_prefix(take);
  if (total != nullptr) *total += take;
  return newline == std::string_view::npos ? LineStep::kPartial : LineStep::kWhole;
}

// Loops until a state must wait or report; each state either consumes input and moves on, or
// returns.
RequestFramer::Step RequestFramer::Feed(std::string_view& input) {
  for (;;) {
    switch (state_) {
      case State::kIdle:
        if (input.empty()) return Step::kNeedMore;
        // The reset happens only once a byte of the next request arrives, so an idle framer given
        // no input stays untouched.
        head_ = RequestHead{};
        framing_ = Framing::kNone;
        length_ = remaining_ = 0;
        expects_continue_ = body_read_ = false;
        head_size_ = trailer_size_ = 0;
        state_ = State::kRequestLine;
        break;

      case State::kRequestLine:
        // The request line is checked against its own limit and also counts toward the whole
        // head's limit.
        switch (TakeLine(input, limits_->request_line_bytes, &head_size_, limits_->head_bytes)) {
          case LineStep::kPartial:
            return Step::kNeedMore;
          case LineStep::kTooLong:
            return Refuse(414, "URI Too Long", "adresa u zahtjevu je preduga");
          case LineStep::kPartTooLong:
            return Refuse(431, "Request Header Fields Too Large", "zaglavlje zahtjeva je predugo");
          case LineStep::kWhole:
            if (const Step step = EndRequestLine(); step != Step::kNeedMore) return step;
        }
        break;

      case State::kFields:
        switch (TakeLine(input, limits_->header_line_bytes, &head_size_, limits_->head_bytes)) {
          case LineStep::kPartial:
            return Step::kNeedMore;
          case LineStep::kTooLong:
          case LineStep::kPartTooLong:
            return Refuse(431, "Request Header Fields Too Large", "zaglavlje zahtjeva je predugo");
          case LineStep::kWhole:
            if (const Step step = EndField(); step != Step::kNeedMore) return step;
        }
        break;

      // The framer stays here, returning kHead on every call, until the caller picks ReadBody or
      // SkipBody.
      case State::kChoice:
        return Step::kHead;

      case State::kLengthData:
      case State::kChunkData: {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, input.size()));
        body_.append(input.substr(0, n));
        input.remove_prefix(n);
        remaining_ -= n;
        if (remaining_ > 0) return Step::kNeedMore;
        // A length-framed body ends exactly at its count, while a chunk must still be followed by
        // its CR LF.
        if (state_ == State::kLengthData) return Complete();
        state_ = State::kChunkEnd;
        break;
      }

      case State::kChunkLine:
        switch (TakeLine(input, limits_->chunk_line_bytes, nullptr, 0)) {
          case LineStep::kPartial:
            return Step::kNeedMore;
          case LineStep::kTooLong:
          case LineStep::kPartTooLong:
            return Refuse(400, kBadRequest, "neispravan zahtjev: redak veličine dijela tijela je predug");
          case LineStep::kWhole:
            if (const Step step = EndChunkLine(); step != Step::kNeedMore) return step;
        }
        break;

      case State::kChunkEnd:
        // With a limit of two bytes, only CR LF may follow a chunk's data. An extra data byte
        // before the newline is too long, and a lone LF fails the equality check below.
        switch (TakeLine(input, kCrLf.size(), nullptr, 0)) {
          case LineStep::kPartial:
            return Step::kNeedMore;
          case LineStep::kTooLong:
          case LineStep::kPartTooLong:
            return Refuse(400, kBadRequest, "neispravan zahtjev: dio tijela je dulji od navedene veličine");
          case LineStep::kWhole:
            if (line_ != kCrLf) {
              return Refuse(400, kBadRequest, "neispravan zahtjev: dio tijela je dulji od navedene veličine");
            }
            line_.clear();
            state_ = State::kChunkLine;
        }
        break;

      case State::kTrailer:
        // Trailer bytes are counted against their own total, separate from the head's.
        switch (TakeLine(input, limits_->header_line_bytes, &trailer_size_, limits_->trailer_bytes)) {
          case LineStep::kPartial:
            return Step::kNeedMore;
          case LineStep::kTooLong:
          case LineStep::kPartTooLong:
            return Refuse(431, "Request Header Fields Too Large", "završna polja zahtjeva su preduga");
          case LineStep::kWhole:
            if (const Step step = EndTrailer(); step != Step::kNeedMore) return step;
        }
        break;

      case State::kComplete:
        return Step::kComplete;
      case State::kRefused:
        return Step::kRefused;
    }
  }
}

RequestFramer::Step RequestFramer::EndRequestLine() {
  // A bare LF ending is refused: every line must end with CR LF.
  if (!std::string_view(line_).ends_with(kCrLf)) {
    return Refuse(400, kBadRequest, "neispravan zahtjev: redak nije završen s CR LF");
  }
  const std::string_view line = std::string_view(line_).substr(0, line_.size() - kCrLf.size());
  // An empty line before the request line is allowed and passed over.
  if (line.empty()) {
    line_.clear();
    return Step::kNeedMore;
  }
  // Splits on single spaces into exactly three parts. For "GET /a HTTP/1.1", first is 3 and second
  // is 6, giving "GET", "/a" and "HTTP/1.1". A leading space, two spaces in a row or a third space
  // is refused.
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (HasControl(line) || second == std::string_view::npos || first == 0 || second == first + 1 ||
      line.find(' ', second + 1) != std::string_view::npos) {
    return Refuse(400, kBadRequest, "neispravan zahtjev: neispravan redak zahtjeva");
  }
  head_.method = line.substr(0, first);
  head_.target = line.substr(first + 1, second - first - 1);
  head_.version = line.substr(second + 1);
  // Only these two exact versions are accepted, and the comparison is case-sensitive.
  if (head_.version != "HTTP/1.1" && head_.version != "HTTP/1.0") {
    return Refuse(400, kBadRequest, "neispravan zahtjev: nepodržana inačica HTTP-a");
  }
  line_.clear();
  state_ = State::kFields;
  return Step::kNeedMore;
}

RequestFramer::Step RequestFramer::EndField() {
  if (!std::string_view(line_).ends_with(kCrLf)) {
    return Refuse(400, kBadRequest, "neispravan zahtjev: redak nije završen s CR LF");
  }
  const std::string_view line = std::string_view(line_).substr(0, line_.size() - kCrLf.size());
  if (line.empty()) {
    line_.clear();
    return EndHead();
  }
  std::string_view name;
  std::string_view value;
  if (!ParseField(line, name, value)) return Refuse(400, kBadRequest, "neispravan zahtjev: neispravno polje zaglavlja");
  head_.fields.emplace_back(name, value);
  line_.clear();
  return Step::kNeedMore;
}

RequestFramer::Step RequestFramer::EndHead() {
  // Only a single Transfer-Encoding field that is exactly "chunked" is accepted. Alongside it, any
  // Content-Length is refused.
  const std::size_t codings = head_.Count("Transfer-Encoding");
  const std::size_t lengths = head_.Count("Content-Length");
  if (codings > 0) {
    if (codings > 1 || !SameText(head_.Value("Transfer-Encoding"), "chunked")) {
      return Refuse(501, "Not Implemented", "kodiranje prijenosa tijela nije podržano");
    }
    if (lengths > 0) {
      return Refuse(400, kBadRequest, "neispravan zahtjev: navedeni su i duljina tijela i prijenos u dijelovima");
    }
    framing_ = Framing::kChunked;
  } else if (lengths > 0) {
    // Each Content-Length must be plain digits, and repeats must agree: "5" with "5" passes, "5"
    // with "6" is refused.
    bool first = true;
    for (const auto& [name, value] : head_.fields) {
      if (!SameText(name, "Content-Length")) continue;
      std::uint64_t length = 0;
      // 18 digits cannot overflow; no real body comes near that.
      const bool valid = !value.empty() && value.size() <= 18 &&
                         std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (valid) {
        for (const char c : value) length = length * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (!valid || (!first && length != length_)) {
        return Refuse(400, kBadRequest, "neispravan zahtjev: neispravna duljina tijela");
      }
      length_ = length;
      first = false;
    }
    // A zero length means no body, so the request completes at once.
    framing_ = length_ > 0 ? Framing::kLength : Framing::kNone;
  }
  // Recorded for every head; an Expect value other than 100-continue is kept but not flagged.
  expects_continue_ = SameText(head_.Value("Expect"), "100-continue");
  // Without a body the request completes here, and kHead is never returned.
  if (framing_ == Framing::kNone) return Complete();
  state_ = State::kChoice;
  return Step::kHead;
}

RequestFramer::Step RequestFramer::ReadBody() {
  body_read_ = true;
  if (framing_ == Framing::kLength) {
    // A declared length over the limit is refused up front, before any body byte is read.
    if (length_ > limits_->body_bytes) return Refuse(413, "Payload Too Large", "zahtjev je prevelik");
    remaining_ = length_;
    state_ = State::kLengthData;
  } else {
    state_ = State::kChunkLine;
  }
  return Step::kNeedMore;
}

// Marks the request complete without consuming any body bytes; those stay in the caller's input.
void RequestFramer::SkipBody() {
  body_read_ = false;
  state_ = State::kComplete;
}

RequestFramer::Step RequestFramer::EndChunkLine() {
  if (!std::string_view(line_).ends_with(kCrLf)) {
    return Refuse(400, kBadRequest, "neispravan zahtjev: redak nije završen s CR LF");
  }
  std::string_view line = std::string_view(line_).substr(0, line_.size() - kCrLf.size());
  // The size may not take the body past its limit; checked digit by digit,
  // so that it can never overflow.
  const std::uint64_t room = limits_->body_bytes - body_.size();
  std::uint64_t size = 0;
  std::size_t digits = 0;
  // For "1a;x=y" the loop stops after 2 digits with size 26, and ";x=y" is left as an extension.
  for (int digit; digits < line.size() && (digit = HexValue(line[digits])) >= 0; ++digits) {
    size = size * 16 + static_cast<std::uint64_t>(digit);
    if (size > room) return Refuse(413, "Payload Too Large", "zahtjev je prevelik");
  }
  line.remove_prefix(digits);
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  // Extensions (";name=value") are allowed and passed over.
  if (digits == 0 || HasControl(line) || (!line.empty() && line.front() != ';')) {
    return Refuse(400, kBadRequest, "neispravan zahtjev: neispravna veličina dijela tijela");
  }
  line_.clear();
  // A zero size marks the last chunk; trailer lines follow until a blank one.
  if (size == 0) {
    state_ = State::kTrailer;
  } else {
    remaining_ = size;
    state_ = State::kChunkData;
  }
  return Step::kNeedMore;
}

RequestFramer::Step RequestFramer::EndTrailer() {
  if (!std::string_view(line_).ends_with(kCrLf)) {
    return Refuse(400, kBadRequest, "neispravan zahtjev: redak nije završen s CR LF");
  }
  const std::string_view line = std::string_view(line_).substr(0, line_.size() - kCrLf.size());
  if (line.empty()) {
    line_.clear();
    return Complete();
  }
  // Trailer fields are checked and dropped: no handler reads them.
  std::string_view name;
  std::string_view value;
  if (!ParseField(line, name, value)) return Refuse(400, kBadRequest, "neispravan zahtjev: neispravno završno polje");
  line_.clear();
  return Step::kNeedMore;
}

RequestFramer::Step RequestFramer::Complete() {
  state_ = State::kComplete;
  return Step::kComplete;
}

// Rebuilds the request with CR LF endings and ": " separators. When the body was read, the framing
// fields give way to one Content-Length for the decoded body: chunks of 5 and 3 bytes become
// "Content-Length: 8".
std::string RequestFramer::TakeRequest() {
  std::string request;
  request.reserve(head_size_ + body_.size() + 32);
  request.append(head_.method).append(" ").append(head_.target).append(" ").append(head_.version).append(kCrLf);
  for (const auto& [name, value] : head_.fields) {
    // 100 Continue is the server's to send before it reads the body; a body
    // read here goes on with its length.
    if (SameText(name, "Expect") && SameText(value, "100-continue")) continue;
    if (body_read_ && (SameText(name, "Transfer-Encoding") || SameText(name, "Content-Length"))) continue;
    request.append(name).append(": ").append(value).append(kCrLf);
  }
  if (body_read_) request.append("Content-Length: ").append(std::to_string(body_.size())).append(kCrLf);
  request.append(kCrLf).append(body_);
  // Assigning a fresh string releases the body's memory instead of keeping its capacity for the
  // next request.
  body_ = std::string();
  line_.clear();
  state_ = State::kIdle;
  return request;
}

}  // namespace kelmira::window::detail
