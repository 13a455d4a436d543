#pragma once
// How many terminal columns a UTF-8 text takes: a CJK character takes two, a combining mark none.
// Tables are aligned by this, never by bytes or code points.

#include <string>
#include <string_view>

namespace kestrano {

int display_width(std::string_view utf8);

// The text cut to at most `width` columns, ending in "…" when it was cut.
std::string cut_to_width(std::string_view utf8, int width);

}  // namespace kestrano
