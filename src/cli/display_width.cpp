#include "cli/display_width.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kestrano {
namespace {

int char_width(UChar32 c) {
  if (c < 0) return 1;  // a broken byte shows as one replacement character
  if (c == 0x200B || c == 0x200D || c == 0xFEFF) return 0;
  const auto category = static_cast<UCharCategory>(u_charType(c));
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) return 0;
  if (category == U_CONTROL_CHAR) return 0;
  const int east_asian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH ? 2 : 1;
}

// Calls `step(width, end)` for each character: its width and the offset just after it; stops when
// `step` returns false.
template <typename Step>
void each_char(std::string_view utf8, Step step) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (!step(char_width(c), static_cast<std::size_t>(i))) return;
  }
}

}  // namespace

int display_width(std::string_view utf8) {
  int width = 0;
  each_char(utf8, [&](int w, std::size_t) {
    width += w;
    return true;
  });
  return width;
}

std::string cut_to_width(std::string_view utf8, int width) {
  if (display_width(utf8) <= width) return std::string(utf8);
  if (width < 1) return {};
  std::size_t keep = 0;
  int used = 0;
  each_char(utf8, [&](int w, std::size_t end) {
    if (used + w > width - 1) return false;  // room for the ellipsis
    used += w;
    keep = end;
    return true;
  });
  return std::string(utf8.substr(0, keep)) + "…";
}

}  // namespace kestrano
