#include "app/font_warmup.h"

#include <fontconfig/fontconfig.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace kestrano {
namespace {

std::vector<std::string> utf8(const QStringList& families) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(families.size()));
  for (const QString& family : families) out.push_back(family.toStdString());
  return out;
}

FormFace narrowed(const std::string& installed, bool hinting_off, const QStringList& whole) {
  if (installed.empty()) return {whole};
  return {{QString::fromStdString(installed)}, hinting_off};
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

bool hinting_turned_off(const std::string& family, double pixel_size) {
  const std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str())) ||
      !FcPatternAddDouble(pattern.get(), FC_PIXEL_SIZE, pixel_size))
    return false;
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  // The configuration's rules for a font (fonts-wqy-microhei's among them) apply to the match.
  const std::unique_ptr<FcPattern, PatternFree> match(FcFontMatch(nullptr, pattern.get(), &result));
  FcBool hinting = FcTrue;
  return match && FcPatternGetBool(match.get(), FC_HINTING, 0, &hinting) == FcResultMatch && !hinting;
}

FontWarmup::Found FontWarmup::find(const std::array<std::vector<std::string>, 3>& wanted) {
  Found found;
  if (!FcInit()) return found;  // Qt reports a broken configuration itself; the faces keep their lists
  for (std::size_t face = 0; face < wanted.size(); ++face) {
    found.installed[face] = installed_family(wanted[face]);
    if (found.installed[face].empty()) continue;
    // Faces that land on one family (where none of the Windows families is installed, all of them
    // do) ask fontconfig once: a match runs every rule of the configuration.
    const auto same = std::find(found.installed.begin(), found.installed.begin() + face, found.installed[face]);
    found.hinting_off[face] = same != found.installed.begin() + face
                                  ? found.hinting_off[static_cast<std::size_t>(same - found.installed.begin())]
                                  : hinting_turned_off(found.installed[face], kFormPixelSize);
  }
  return found;
}

FontWarmup::FontWarmup(std::chrono::milliseconds take_over_after, std::function<void()> before_work)
    : wanted_{utf8(yahei_families()), utf8(verdana_families()), utf8(heiti_families())},
      take_over_after_(take_over_after),
      thread_([this, before_work = std::move(before_work)] {
        // Nice 10: the thread takes a core the program's other threads and the X server leave idle.
        // Only the calling thread's own priority changes; a failure leaves it where it was.
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        if (before_work) before_work();
        {
          const std::lock_guard lock(mutex_);
          if (taken_over_) return;  // the window found the fonts itself
          loading_ = true;
        }
        Found found = find(wanted_);
        const std::lock_guard lock(mutex_);
        found_ = std::move(found);
        done_.notify_all();
      }) {}

FontWarmup::~FontWarmup() {
  if (thread_.joinable()) thread_.join();
}

FormFonts FontWarmup::wait() {
  std::optional<Found> found;
  {
    std::unique_lock lock(mutex_);
    const auto done = [this] { return found_.has_value(); };
    if (done_.wait_for(lock, take_over_after_, done)) {
      found = *found_;
    } else if (loading_) {
      // fontconfig loads its configuration once per process; two loads side by side both run to the
      // end, and the one it drops is not wholly freed. So a thread already loading is waited for.
      done_.wait(lock, done);
      found = *found_;
    } else {
      // A thread that has not begun is waiting for a core on a busy machine: this thread finds the
      // fonts itself, and the other one never loads anything.
      taken_over_ = true;
    }
  }
  if (!found) found = find(wanted_);
  return FormFonts(narrowed(found->installed[0], found->hinting_off[0], yahei_families()),
                   narrowed(found->installed[1], found->hinting_off[1], verdana_families()),
                   narrowed(found->installed[2], found->hinting_off[2], heiti_families()));
}

}  // namespace kestrano
