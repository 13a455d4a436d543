#include "app/font_warmup.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace kestrano {
namespace {

std::vector<std::string> utf8(const QStringList& families) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(families.size()));
  for (const QString& family : families) out.push_back(family.toStdString());
  return out;
}

QStringList narrowed(const std::string& installed, const QStringList& whole) {
  if (installed.empty()) return whole;
  return {QString::fromStdString(installed)};
}

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetFree {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

}  // namespace

std::string installed_family(const std::vector<std::string>& families) {
  const std::unique_ptr<FcObjectSet, ObjectSetFree> family_only(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!family_only) return {};
  for (const std::string& family : families) {
    const std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
    if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str())))
      continue;
    // A list, not a match: a match always answers with some font, a list only with the fonts that
    // carry this name (in any of their languages).
    const std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(nullptr, pattern.get(), family_only.get()));
    if (!fonts) continue;
    for (int i = 0; i < fonts->nfont; ++i) {
      FcChar8* name = nullptr;
      if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch && name && *name)
        return reinterpret_cast<const char*>(name);
    }
  }
  return {};
}

FontWarmup::FontWarmup()
    : wanted_{utf8(yahei_families()), utf8(verdana_families()), utf8(heiti_families())}, thread_([this] {
        if (!FcInit()) return;  // Qt reports a broken configuration itself; the faces keep their lists
        for (std::size_t face = 0; face < wanted_.size(); ++face) installed_[face] = installed_family(wanted_[face]);
      }) {}

FontWarmup::~FontWarmup() {
  if (thread_.joinable()) thread_.join();
}

FormFonts FontWarmup::wait() {
  if (thread_.joinable()) thread_.join();
  return FormFonts(narrowed(installed_[0], yahei_families()), narrowed(installed_[1], verdana_families()),
                   narrowed(installed_[2], heiti_families()));
}

}  // namespace kestrano
