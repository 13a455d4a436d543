#include "app/fonts.h"

namespace kestrano {
namespace {

QStringList with_fallbacks(QStringList families) {
  families << QStringLiteral("WenQuanYi Micro Hei") << QStringLiteral("Noto Sans CJK SC")
           << QStringLiteral("Source Han Sans SC") << QStringLiteral("Droid Sans Fallback");
  return families;
}

// 12 pixels is the 9 points of the form at 96 DPI; pixels keep the controls' fixed sizes right at
// any screen resolution.
QFont font_of(const QStringList& families) {
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

}  // namespace

QStringList yahei_families() { return with_fallbacks({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei")}); }

QStringList verdana_families() { return with_fallbacks({QStringLiteral("Verdana")}); }

QStringList heiti_families() { return with_fallbacks({QStringLiteral("黑体"), QStringLiteral("SimHei")}); }

FormFonts::FormFonts() : FormFonts(yahei_families(), verdana_families(), heiti_families()) {}

FormFonts::FormFonts(QStringList yahei, QStringList verdana, QStringList heiti)
    : yahei_(font_of(yahei)), verdana_(font_of(verdana)), heiti_(font_of(heiti)) {}

}  // namespace kestrano
