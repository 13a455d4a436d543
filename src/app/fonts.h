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

// The fonts the form is built with: 12 pixels, normal weight, upright.
//
// Each face holds the families Qt is to try. A family Qt does not have costs a fallback search
// through fontconfig (a sort of every installed font) before the next family of the list is tried;
// faces narrowed to the family that is installed (FontWarmup does that) skip it and share one font
// engine where they land on the same family.
class FormFonts {
 public:
  // Every face with its whole list: Qt finds the installed family itself.
  FormFonts();
  FormFonts(QStringList yahei, QStringList verdana, QStringList heiti);

  QFont yahei() const { return yahei_; }
  QFont verdana() const { return verdana_; }
  QFont heiti() const { return heiti_; }

 private:
  QFont yahei_;
  QFont verdana_;
  QFont heiti_;
};

}  // namespace kestrano
