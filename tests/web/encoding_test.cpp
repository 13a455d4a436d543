/*
 * Table-driven tests of convert_charset, base64_encode and base64_decode. Every failure reports
 * its case name or its input.
 */
#include "web/encoding.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace kestrano;

namespace {
// Copies the characters of a literal into Bytes with no terminator, so escaped bytes pass through
// unchanged.
Bytes b(std::string_view s) { return Bytes(s.begin(), s.end()); }
}  // namespace

// Empty from and to names take the function's defaults. skip drops that many leading input bytes:
// "abcd" with skip 2 gives "cd", and a skip past the end gives nothing. An unknown charset name
// yields empty output rather than the input.
TEST(ConvertCharset, Table) {
  struct Case {
    const char* name;
    Bytes data;
    Text from, to;
    std::optional<int> skip;
    Bytes expected;
  } cases[] = {
      {"utf8 to gbk by default", b("\xE4\xB8\xAD\xE6\x96\x87"), "", "", {}, b("\xD6\xD0\xCE\xC4")},
      {"explicit names", b("\xE4\xB8\xAD\xE6\x96\x87"), "UTF-8", "GBK", {}, b("\xD6\xD0\xCE\xC4")},
      {"cp936 alias", b("\xD6\xD0"), "CP936", "UTF-8", {}, b("\xE4\xB8\xAD")},
      {"empty", {}, "", "", {}, {}},
      {"emoji narrowed", b("a\xF0\x9F\x98\x80"), "", "", {}, b("a?")},
      {"emoji narrowed even to utf8", b("a\xF0\x9F\x98\x80"), "UTF-8", "UTF-8", {}, b("a?")},
      {"euro sign of code page 936", b("\xE2\x82\xAC"), "", "", {}, b("\x80")},
      {"skip 0", b("abcd"), "", "", 0, b("abcd")},
      {"skip 2", b("abcd"), "", "", 2, b("cd")},
      {"skip past the end", b("abcd"), "", "", 9, {}},
      {"byte-order mark dropped", b("\xEF\xBB\xBF{}"), "", "", {}, b("{}")},
      {"unknown charset", b("abc"), "no-such-charset", "", {}, {}},
      // Characters that Unicode calls default-ignorable still take a "?" each; only a leading
      // byte-order mark is dropped.
      {"zero-width space", b("a\xE2\x80\x8B" "b"), "", "", {}, b("a?b")},
      {"heart with variation selector", b("\xE2\x9D\xA4\xEF\xB8\x8F"), "", "", {}, b("??")},
      {"joiner, embedding, override, word joiner",
       b("\xE2\x80\x8D" "1\xE2\x80\xAB" "2\xE2\x80\xAD" "3\xE2\x81\xA0"), "", "", {}, b("?1?2?3?")},
      {"byte-order mark inside the text", b("\xEF\xBB\xBFx\xEF\xBB\xBF"), "", "", {}, b("x?")},
      {"ignorable through named charsets", b("a\xE2\x80\x8B"), "UTF-8", "UTF-8", {}, b("a?")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convert_charset(c.data, c.from, c.to, c.skip), c.expected) << c.name;
  }
}

// Padding follows the input length modulo 3: one leftover byte gives "==", two give "=" and a full
// group gives none. For example, "f" gives "Zg==".
TEST(Base64, EncodeTable) {
  struct Case {
    Bytes in;
    Text out;
  } cases[] = {
      {{}, ""},
      {b("f"), "Zg=="},
      {b("fo"), "Zm8="},
      {b("foo"), "Zm9v"},
      {b("user:"), "dXNlcjo="},
      {Bytes{0xFF, 0xFE, 0x00}, "//4A"},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out);
}

// 300 bytes form 100 groups of three, giving 400 characters with no line breaks. The loop then
// round-trips every prefix from 0 to 300 bytes, which covers all three remainder cases many times
// over.
TEST(Base64, LongInputIsOneLineAndEveryBufferRoundTrips) {
  Bytes data(300);
  std::iota(data.begin(), data.end(), 0);
  Text encoded = base64_encode(data);
  EXPECT_EQ(encoded.size(), 400u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), Text::npos);
  for (std::size_t n = 0; n <= data.size(); ++n) {
    Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    ASSERT_EQ(base64_decode(to_bytes(base64_encode(part))), part) << n;
  }
}

TEST(Base64, InvalidInputGivesEmpty) {
  // Each bad input yields an empty result, whether it is padding out of place, a character outside
  // the alphabet, a lone trailing character that cannot make a byte, or bytes above 0x7F.
  for (const char* bad : {"Zg=a", "Z", "Zm9v!", "=Zg=", "Zg===", "Zm9vZ", "\xD6\xD0"}) {
    EXPECT_TRUE(base64_decode(b(bad)).empty()) << bad;
  }
  EXPECT_EQ(base64_decode(b("Zm9v\r\nYmFy")), b("foobar"));  // line breaks are skipped
  EXPECT_EQ(base64_decode(b("Zg")), b("f"));                 // missing padding is tolerated
}
