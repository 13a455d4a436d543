// The form's faces as the program starts them: narrowed, before QApplication is up, to the installed
// family Qt would have found itself, so the window looks the same and skips Qt's fallback search.

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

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

TEST(InstalledFamily, HintingTurnedOffWhereTheConfigurationSaysSo) {
  // fonts-wqy-microhei's configuration turns hinting off for its face; fontconfig hints DejaVu Sans
  // (setup installs both) as it hints every font by default.
  struct Case {
    std::string family;
    bool off;
  };
  const Case cases[] = {
      {"WenQuanYi Micro Hei", true},
      {"文泉驿微米黑", true},
      {"DejaVu Sans", false},
  };
  for (const Case& c : cases) EXPECT_EQ(hinting_turned_off(c.family, kFormPixelSize), c.off) << c.family;
}

QImage drawn(const QFont& font) {
  QImage image(240, 24, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QPointF(2, 17), QStringLiteral("作者主页链接：https://quanmin"));
  return image;
}

TEST(FormFonts, FacesAreDrawnWithTheHintingTheConfigurationAsksFor) {
  ASSERT_NE(narrowed_fonts, nullptr);
  int unhinted = 0;
  for (const QFont& face : {narrowed_fonts->yahei(), narrowed_fonts->verdana(), narrowed_fonts->heiti()}) {
    const std::string family = face.families().value(0).toStdString();
    QFont hinted = face;
    hinted.setHintingPreference(QFont::PreferDefaultHinting);
    QFont plain = face;
    plain.setHintingPreference(QFont::PreferNoHinting);
    if (hinting_turned_off(family, kFormPixelSize)) {
      ++unhinted;
      EXPECT_EQ(drawn(face), drawn(plain)) << family;
      EXPECT_NE(drawn(face), drawn(hinted)) << family;  // Qt left alone would hint it
    } else {
      EXPECT_EQ(drawn(face), drawn(hinted)) << family;
    }
  }
  EXPECT_EQ(unhinted, 3);  // every face lands on WenQuanYi Micro Hei here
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

TEST(FontWarmup, AThreadLeftWaitingForACoreDoesNotHoldTheWindow) {
  ASSERT_NE(narrowed_fonts, nullptr);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const auto asked = std::chrono::steady_clock::now();
  FormFonts fonts;
  {
    // The thread is held before its work until wait() has answered, as a busy machine would hold it.
    FontWarmup starved(std::chrono::milliseconds(1), [released] { released.wait_for(std::chrono::seconds(20)); });
    fonts = starved.wait();
    release.set_value();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
  // wait() found the same fonts itself.
  const std::pair<QFont, QFont> faces[] = {{narrowed_fonts->yahei(), fonts.yahei()},
                                           {narrowed_fonts->verdana(), fonts.verdana()},
                                           {narrowed_fonts->heiti(), fonts.heiti()}};
  for (const auto& [warm, found] : faces) {
    EXPECT_EQ(found.families(), warm.families());
    EXPECT_EQ(found.hintingPreference(), warm.hintingPreference());
    EXPECT_EQ(found.families().size(), 1);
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
