// The form's faces as the program starts them: narrowed, before QApplication is up, to the installed
// family Qt would have found itself, so the window looks the same and skips Qt's fallback search.

#include <QApplication>
#include <QFontInfo>
#include <gtest/gtest.h>

#include "app/font_warmup.h"
#include "app/fonts.h"

namespace kestrano {
namespace {

// The fonts the warm-up gave, taken in main() where the warm-up must run: before QApplication.
FormFonts* narrowed_fonts = nullptr;

TEST(InstalledFamily, FirstInstalledFamilyByItsFirstName) {
  // Setup installs WenQuanYi Micro Hei; fontconfig knows it by its Chinese names too.
  struct Case {
    std::vector<std::string> families;
    std::string installed;
  };
  const Case cases[] = {
      {{"WenQuanYi Micro Hei"}, "WenQuanYi Micro Hei"},
      {{"No Such Family Anywhere", "WenQuanYi Micro Hei"}, "WenQuanYi Micro Hei"},
      {{"文泉驿微米黑"}, "WenQuanYi Micro Hei"},
      {{"wenquanyi micro hei"}, "WenQuanYi Micro Hei"},
      {{"No Such Family Anywhere"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(installed_family(c.families), c.installed) << (c.families.empty() ? "(none)" : c.families.front());
  }
}

TEST(FormFonts, NarrowedFacesShowWhatTheWholeListsShow) {
  ASSERT_NE(narrowed_fonts, nullptr);
  const FormFonts whole;
  const std::pair<QFont, QFont> faces[] = {{whole.yahei(), narrowed_fonts->yahei()},
                                           {whole.verdana(), narrowed_fonts->verdana()},
                                           {whole.heiti(), narrowed_fonts->heiti()}};
  for (const auto& [asked, narrowed] : faces) {
    // One family left, the one Qt picks from the whole list, at the form's size.
    EXPECT_EQ(narrowed.families(), QStringList{QFontInfo(asked).family()}) << asked.families().join(", ").toStdString();
    EXPECT_EQ(QFontInfo(narrowed).family(), QFontInfo(asked).family());
    EXPECT_EQ(narrowed.pixelSize(), 12);
    EXPECT_EQ(narrowed.weight(), QFont::Normal);
    EXPECT_FALSE(narrowed.italic());
  }
}

}  // namespace
}  // namespace kestrano

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kestrano::FontWarmup warmup;
  QApplication application(argc, argv);
  kestrano::FormFonts narrowed = warmup.wait();
  kestrano::narrowed_fonts = &narrowed;
  return RUN_ALL_TESTS();
}
