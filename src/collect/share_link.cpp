/*
 * Turns a pasted share link into the author object and reads the author id from it. The link is
 * percent-decoded twice, and the first pass also converts to code page 936. The text after the
 * last "ext=" is kept when it names the three required keys. author_id_of scans that text by hand
 * for the id's value.
 */
#include "collect/share_link.h"

#include "text/codepage.h"

namespace kestrano {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Text url_decode(const Text& text, bool convert) {
  Text out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Two passes undo a doubly escaped quote: "%2522" becomes "%22", then a quote.
    if (text[i] == '%' && i + 2 < n) {
      int high = hex_digit(text[i + 1]);
      int low = hex_digit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        char byte = static_cast<char>(high * 16 + low);
        if (byte != '\0') out += byte;
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  // The conversion runs on the decoded bytes, so a character escaped as several UTF-8 bytes
  // converts whole.
  return convert ? utf8_to_ansi(out) : out;
}

Text utf8_to_ansi(const Text& text) { return gbk_from_utf8(text); }

Text text_after_last(const Text& text, const Text& separator) {
  int p = find_last(text, separator);
  if (p == -1) return {};
  return right(text, static_cast<int>(text.size() - separator.size()) - p + 1);
}

std::optional<Text> parse_share_link(const Text& link) {
  Text decoded = url_decode(url_decode(link, true), false);
  Text author_ext = text_after_last(decoded, "ext=");
  // Checked by substring only, so a name anywhere in the text, even inside a value, satisfies it.
  for (const char* name : {"authorId", "metiaId", "authorType"}) {
    if (!contains(author_ext, name)) return std::nullopt;
  }
  return author_ext;
}

Text author_id_of(const Text& author_ext) {
  std::size_t at = author_ext.find("\"authorId\"");
  // 10 and 8 are the lengths of the quoted and the bare key, so `after` points just past the key.
  std::size_t after = at == Text::npos ? Text::npos : at + 10;
  if (at == Text::npos) {
    at = author_ext.find("authorId");
    after = at == Text::npos ? Text::npos : at + 8;
  }
  if (after == Text::npos) return {};
  auto skip_blanks = [&](std::size_t i) {
    while (i < author_ext.size() && (author_ext[i] == ' ' || author_ext[i] == '\t' || author_ext[i] == '\r' ||
                                     author_ext[i] == '\n'))
      ++i;
    return i;
  };
  std::size_t i = skip_blanks(after);
  if (i >= author_ext.size() || author_ext[i] != ':') return {};
  i = skip_blanks(i + 1);
  if (i >= author_ext.size()) return {};
  Text id;
  if (author_ext[i] == '"') {
    for (++i; i < author_ext.size() && author_ext[i] != '"'; ++i) {
      // An escaped quote or backslash stands for itself; an id never needs more.
      if (author_ext[i] == '\\' && i + 1 < author_ext.size()) ++i;
      id += author_ext[i];
    }
    // A string with no closing quote gives empty text rather than a partial id.
    return i < author_ext.size() ? id : Text();
  }
  while (i < author_ext.size() && author_ext[i] >= '0' && author_ext[i] <= '9') id += author_ext[i++];
  // An unquoted value keeps only its leading digits: "authorId": 1234, gives "1234". A value
  // starting with any other character gives empty text.
  return id;
}

Text sample_share_link() {
  return "https://quanmin.baidu.com/feedvideoui/api?pd=author_share_mvideo&ucenter=ext%3D"
         "%257B%2522metiaId%2522%253A%25221642318903520147%2522%252C%2522authorType%2522%253A%2522media"
         "%2522%252C%2522authorId%2522%253A%2522Kq3vT8nWx2LcZp5RbY7hGd%2522%257D";
}

}  // namespace kestrano
