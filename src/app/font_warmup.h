#pragma once
// Reading fontconfig's configuration (some eighty XML files and the font caches) is the larger part of
// the first text the window draws. It does not need Qt, so it runs on another core while QApplication
// connects to the display and loads its plugins, and so does finding which family of each face's
// list is installed.

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "app/fonts.h"

namespace kestrano {

class FontWarmup {
 public:
  // Starts the thread. Build it before QApplication.
  FontWarmup();
  ~FontWarmup();
  FontWarmup(const FontWarmup&) = delete;
  FontWarmup& operator=(const FontWarmup&) = delete;

  // Returns once the configuration is loaded, with the form's fonts: each face narrowed to the first
  // family of its list that is installed, or its whole list where none is (Qt then searches as
  // usual). Call it before the first font is asked for: fontconfig does not wait for a load in
  // progress, it would load a second copy. Call it once, on the thread that builds the window.
  FormFonts wait();

 private:
  // yahei, verdana and heiti, in UTF-8.
  std::array<std::vector<std::string>, 3> wanted_;
  // Written by the thread only, read after the join; empty where no family of the list is installed.
  std::array<std::string, 3> installed_;
  std::thread thread_;
};

// The first of `families` (UTF-8) that fontconfig lists as installed, by the font's first family
// name, the one Qt files it under; empty when none is. Needs fontconfig's configuration loaded.
std::string installed_family(const std::vector<std::string>& families);

}  // namespace kestrano
