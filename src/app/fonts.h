#pragma once
// The three faces of the form. Each asks for the Windows family first; the Chinese-capable fallbacks
// behind it draw the captions where that family is not installed.

#include <QFont>
#include <QStringList>

namespace kestrano {

// The families each face asks for, in the order they are tried.
QStringList yahei_families();    // 微软雅黑: captions, labels, the list, the menu
QStringList verdana_families();  // Verdana: the edit boxes
QStringList heiti_families();    // 黑体: the small "选择" button

// The form's text size: the 9 points of the form at 96 DPI, in pixels so that the controls' fixed sizes
// stay right at any screen resolution.
constexpr int kFormPixelSize = 12;

// One face of the form: the families Qt is to try, and the hinting its glyphs are drawn with.
//
// Qt takes the hint style from fontconfig but not fontconfig's switch that turns hinting off for a
// font (fonts-wqy-microhei turns it off for WenQuanYi Micro Hei), so it would hint a face that every
// other program on the desktop draws unhinted, and pay FreeType's auto-hinter for every glyph it
// measures. A face whose hinting the configuration turns off is asked for without hinting.
struct FormFace {
  QStringList families;
  bool hinting_off = false;
};

// The fonts the form is built with: kFormPixelSize, normal weight, upright.
//
// Each face holds the families Qt is to try. A family Qt does not have costs a fallback search
// through fontconfig (a sort of every installed font) before the next family of the list is tried;
// faces narrowed to the family that is installed (FontWarmup does that) skip it and share one font
// engine where they land on the same family.
class FormFonts {
 public:
  // Every face with its whole list: Qt finds the installed family itself.
  FormFonts();
  FormFonts(FormFace yahei, FormFace verdana, FormFace heiti);

  QFont yahei() const { return yahei_; }
  QFont verdana() const { return verdana_; }
  QFont heiti() const { return heiti_; }

 private:
  QFont yahei_;
  QFont verdana_;
  QFont heiti_;
};

}  // namespace kestrano
