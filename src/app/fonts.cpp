/*
 * Builds the form's three QFonts: each face's own families followed by four shared Chinese-capable
 * fallbacks, at kFormPixelSize, normal weight and upright, unhinted only where the face asks for
 * it.
 */
#include "app/fonts.h"

namespace kestrano {
namespace {

// The fallbacks come after the face's own names, so e.g. verdana_families yields five names, with
// Verdana tried first.
QStringList with_fallbacks(QStringList families) {
  families << QStringLiteral("WenQuanYi Micro Hei") << QStringLiteral("Noto Sans CJK SC")
           << QStringLiteral("Source Han Sans SC") << QStringLiteral("Droid Sans Fallback");
  return families;
}

QFont font_of(const FormFace& face) {
  QFont font;
  font.setFamilies(face.families);
  font.setPixelSize(kFormPixelSize);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  if (face.hinting_off) font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

}  // namespace

QStringList yahei_families() { return with_fallbacks({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei")}); }

QStringList verdana_families() { return with_fallbacks({QStringLiteral("Verdana")}); }

QStringList heiti_families() { return with_fallbacks({QStringLiteral("黑体"), QStringLiteral("SimHei")}); }

FormFonts::FormFonts() : FormFonts({yahei_families()}, {verdana_families()}, {heiti_families()}) {}

FormFonts::FormFonts(FormFace yahei, FormFace verdana, FormFace heiti)
    : yahei_(font_of(yahei)), verdana_(font_of(verdana)), heiti_(font_of(heiti)) {}

}  // namespace kestrano
