#pragma once
// The JSON grammar of the reader (RFC 8259, read as JavaScript's JSON.parse reads it), for receivers
// that take the values as they are met: the document builder of read_json and the page scans, which
// follow a few paths through an answer and keep nothing else. See json_reader.h for what is accepted.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parsing/json_value.h"
#include "parsing/utf8_append.h"

namespace kestrano {
namespace json_grammar_detail {

// Where the run of string bytes from `from` ends: at the first '"', '\\' or control character, or at the
// end. Sixteen bytes at a time where the processor allows: answers are mostly long strings.
inline std::size_t plain_run(std::string_view in, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1F);
  for (; i + 16 <= in.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + i));
    // A byte is at most 0x1F exactly when the unsigned maximum of it and 0x1F is 0x1F.
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, last_control), last_control);
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), control);
    const int mask = _mm_movemask_epi8(stops);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c == '"' || c == '\\' || c < 0x20) break;
  }
  return i;
}

}  // namespace json_grammar_detail

// The grammar, once for every receiver, so a scan accepts exactly the texts a parse accepts. The
// reader keeps its own stack of open containers (objects or arrays) instead of recursing.
//
// A receiver (Sink) has: open(bool object), close(), key(std::string_view name), empty(bool object)
// for "{}" and "[]", string(std::string_view) for a string without escapes and
// string(std::string&&, bool lone_surrogate) for one with them (true when a "\u" escape of a lone
// surrogate became "?"), number(double), whole_number(std::uint64_t) for a number written as digits
// alone that fits 64 bits (its double is the nearest to it, as for any other number), boolean(bool),
// null(); and wants_string() and wants_number(), asked before each string and number: a value not
// wanted is checked and still arrives, only as an empty string or 0, so checking is all it costs. A
// name's view stays valid until the next name. The calls are direct, so a receiver's work for a
// value it does not follow can compile away.
template <typename Sink>
class JsonGrammar {
 public:
  JsonGrammar(std::string_view in, Sink& sink) : in_(in), sink_(sink) {}

  // True exactly when the text is one JSON value (surrounding JSON whitespace allowed).
  bool read() {
    skip_ws();
    for (;;) {
      // Expecting a value.
      if (at_end()) return false;
      char c = in_[pos_];
      if (c == '{' || c == '[') {
        if (open_.size() >= kMaxJsonDepth) return false;
        ++pos_;
        skip_ws();
        if (!at_end() && in_[pos_] == (c == '{' ? '}' : ']')) {
          ++pos_;
          sink_.empty(c == '{');
        } else {
          open_.push_back(c == '{');
          sink_.open(c == '{');
          if (c == '{' && !read_key()) return false;
          continue;
        }
      } else if (!read_scalar()) {
        return false;
      }
      // A value is complete: closing containers as they end.
      for (;;) {
        if (open_.empty()) {
          skip_ws();
          return at_end();
        }
        skip_ws();
        if (at_end()) return false;
        const bool is_object = open_.back();
        char d = in_[pos_++];
        if (d == ',') {
          skip_ws();
          if (is_object && !read_key()) return false;
          break;  // next value
        }
        if (d != (is_object ? '}' : ']')) return false;
        open_.pop_back();
        sink_.close();
      }
    }
  }

 private:
  bool at_end() const { return pos_ >= in_.size(); }

  void skip_ws() {
    // Answers are mostly compact: one comparison tells that no blank follows.
    if (!at_end() && static_cast<unsigned char>(in_[pos_]) > ' ') return;
    while (!at_end()) {
      char c = in_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  // At a member name: reads it, the colon and the blanks before the value.
  bool read_key() {
    if (at_end() || in_[pos_] != '"') return false;
    if (const auto plain = plain_string()) {
      sink_.key(*plain);
    } else {
      if (!read_string(&key_buffer_)) return false;
      sink_.key(std::string_view(key_buffer_));
    }
    skip_ws();
    if (at_end() || in_[pos_] != ':') return false;
    ++pos_;
    skip_ws();
    return true;
  }

  bool read_scalar() {
    char c = in_[pos_];
    if (c == '"') {
      if (!sink_.wants_string()) {
        // Still an arrival the receiver must see, only without its text.
        if (!plain_string() && !read_string(nullptr)) return false;
        sink_.string(std::string_view());
        return true;
      }
      if (const auto plain = plain_string()) {
        sink_.string(*plain);
        return true;
      }
      std::string s;
      bool lone_surrogate = false;
      if (!read_string(&s, &lone_surrogate)) return false;
      sink_.string(std::move(s), lone_surrogate);
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return read_number();
    if (literal("true")) {
      sink_.boolean(true);
      return true;
    }
    if (literal("false")) {
      sink_.boolean(false);
      return true;
    }
    if (literal("null")) {
      sink_.null();
      return true;
    }
    return false;
  }

  bool literal(std::string_view word) {
    if (in_.compare(pos_, word.size(), word) != 0) return false;
    pos_ += word.size();
    return true;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  bool read_number() {
    const std::size_t start = pos_;
    bool negative = false;
    if (in_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    bool digits_alone = !negative;  // no sign, fraction or exponent
    if (at_end() || !is_digit(in_[pos_])) return false;
    // Decimal exponent of the first significant digit, to tell overflow from underflow below.
    long long magnitude = 0;
    bool significant = false;
    if (in_[pos_] == '0') {
      ++pos_;
    } else {
      while (!at_end() && is_digit(in_[pos_])) {
        ++pos_;
        ++magnitude;
      }
      significant = true;
      --magnitude;
    }
    if (!at_end() && in_[pos_] == '.') {
      digits_alone = false;
      ++pos_;
      if (at_end() || !is_digit(in_[pos_])) return false;
      long long place = -1;
      while (!at_end() && is_digit(in_[pos_])) {
        if (!significant && in_[pos_] != '0') {
          significant = true;
          magnitude = place;
        }
        --place;
        ++pos_;
      }
    }
    if (!at_end() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
      digits_alone = false;
      ++pos_;
      bool exp_negative = false;
      if (!at_end() && (in_[pos_] == '+' || in_[pos_] == '-')) exp_negative = in_[pos_++] == '-';
      if (at_end() || !is_digit(in_[pos_])) return false;
      long long exponent = 0;
      while (!at_end() && is_digit(in_[pos_])) {
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (in_[pos_] - '0');
        ++pos_;
      }
      magnitude += exp_negative ? -exponent : exponent;
    }
    if (!sink_.wants_number()) {
      // The grammar above is all the checking a number needs: from_chars reads every number it lets
      // through, to its last character (out of range at worst).
      sink_.number(0);
      return true;
    }
    if (digits_alone) {
      std::uint64_t whole = 0;
      const auto res = std::from_chars(in_.data() + start, in_.data() + pos_, whole);
      if (res.ec == std::errc() && res.ptr == in_.data() + pos_) {
        sink_.whole_number(whole);
        return true;
      }
    }
    double value = 0;
    auto res = std::from_chars(in_.data() + start, in_.data() + pos_, value);
    if (res.ec == std::errc::result_out_of_range) {
      // JSON.parse gives Infinity for a number too large for a double and 0 for one too small.
      value = (significant && magnitude > 0) ? std::numeric_limits<double>::infinity() : 0.0;
      if (negative) value = -value;
    } else if (res.ec != std::errc() || res.ptr != in_.data() + pos_) {
      return false;
    }
    sink_.number(value);
    return true;
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads four hex digits at pos_; -1 when they are not there.
  long read_hex4(std::size_t at) const {
    if (at + 4 > in_.size()) return -1;
    long v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      int h = hex_value(in_[at + i]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  }

  // At the opening quote of a string without escapes (most are): steps past it and returns its text
  // where it stands in the input, so no copy is made. Otherwise stays where it is and returns nothing.
  std::optional<std::string_view> plain_string() {
    const std::size_t run = json_grammar_detail::plain_run(in_, pos_ + 1);
    if (run >= in_.size() || in_[run] != '"') return std::nullopt;
    const std::string_view text = in_.substr(pos_ + 1, run - pos_ - 1);
    pos_ = run + 1;
    return text;
  }

  // At the opening quote. Without `out` the string is only checked (a scan that does not need it).
  // `lone_surrogate`, when given, learns whether a lone surrogate was read as "?".
  bool read_string(std::string* out, bool* lone_surrogate = nullptr) {
    std::string unused;
    std::string& text = out ? *out : unused;
    text.clear();
    ++pos_;
    for (;;) {
      const std::size_t run = json_grammar_detail::plain_run(in_, pos_);
      if (out) text.append(in_.substr(pos_, run - pos_));
      pos_ = run;
      if (at_end()) return false;
      char c = in_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') return false;  // a raw control character
      if (++pos_ >= in_.size()) return false;
      char e = in_[pos_++];
      switch (e) {
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        case '/': text += '/'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'u': {
          long unit = read_hex4(pos_);
          if (unit < 0) return false;
          pos_ += 4;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            long low = (pos_ + 1 < in_.size() && in_[pos_] == '\\' && in_[pos_ + 1] == 'u')
                           ? read_hex4(pos_ + 2)
                           : -1;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              pos_ += 6;
              append_utf8(text, 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) +
                                   (static_cast<unsigned long>(low) - 0xDC00));
            } else {
              text += '?';
              if (lone_surrogate) *lone_surrogate = true;
            }
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            text += '?';
            if (lone_surrogate) *lone_surrogate = true;
          } else {
            append_utf8(text, static_cast<unsigned long>(unit));
          }
          break;
        }
        default:
          return false;
      }
    }
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  Sink& sink_;
  std::vector<char> open_;  // the open containers, innermost last: true for an object
  std::string key_buffer_;  // the last name with escapes, decoded: valid until the next name
};

}  // namespace kestrano
