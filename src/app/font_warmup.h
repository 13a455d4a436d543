#pragma once
// Reading fontconfig's configuration (some eighty XML files and the font caches) is the larger part of
// the first text the window draws. It does not need Qt, so it runs on another core while QApplication
// connects to the display and loads its plugins, and so does finding which family of each face's
// list is installed and whether the configuration hints it.
//
// The thread runs at a lower priority. QApplication spends much of its start waiting for the X
// server's replies, and each reply needs a core for the server and one for Qt's reader thread; on
// two cores a thread of equal priority holds one of them and every reply comes later. On a busy
// machine the lower priority can leave the thread waiting for a core before it begins, so the window
// does not wait long for it: wait() then finds the fonts itself. A thread that has begun loading is
// waited for (nice 10 still gives it a share of a busy core).

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/fonts.h"

namespace kestrano {

class FontWarmup {
 public:
  // How long wait() gives a thread that has not finished before it does the work itself (when the
  // thread has not begun). Started with the process, the thread is done long before QApplication is,
  // unless the machine is busy.
  static constexpr std::chrono::milliseconds kTakeOverAfter{3};

  // Starts the thread. Build it before QApplication. `before_work` runs first on the thread (a test
  // holds the thread there).
  explicit FontWarmup(std::chrono::milliseconds take_over_after = kTakeOverAfter,
                      std::function<void()> before_work = {});
  ~FontWarmup();
  FontWarmup(const FontWarmup&) = delete;
  FontWarmup& operator=(const FontWarmup&) = delete;

  // Returns the form's fonts: each face narrowed to the first family of its list that is installed,
  // or its whole list where none is (Qt then searches as usual), and unhinted where the
  // configuration turns hinting off for that family. Call it before the first font is asked for, once,
  // on the thread that builds the window.
  FormFonts wait();

 private:
  // Per face (yahei, verdana, heiti): the installed family, empty where none of the list is, and
  // whether the configuration turns its hinting off.
  struct Found {
    std::array<std::string, 3> installed;
    std::array<bool, 3> hinting_off{};
  };
  static Found find(const std::array<std::vector<std::string>, 3>& wanted);

  const std::array<std::vector<std::string>, 3> wanted_;  // UTF-8
  const std::chrono::milliseconds take_over_after_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Found> found_;  // set by the thread when it is done
  bool loading_ = false;        // the thread has begun: fontconfig's configuration is being loaded
  bool taken_over_ = false;     // wait() does the work; the thread does nothing
  std::thread thread_;
};

// The first of `families` (UTF-8) that fontconfig lists as installed, by the font's first family
// name, the one Qt files it under; empty when none is. Needs fontconfig's configuration loaded.
std::string installed_family(const std::vector<std::string>& families);

// Whether fontconfig's configuration turns hinting off for the font it picks for `family` (UTF-8) at
// `pixel_size`: the question Qt asks it for the hint style, answered from the switch Qt leaves
// unread. False where fontconfig picks no font. Needs fontconfig's configuration loaded.
bool hinting_turned_off(const std::string& family, double pixel_size);

}  // namespace kestrano
