#pragma once
// kestrano-cli's exit statuses. When several apply, the first in this order wins: interrupted, usage,
// refused link or failed collection, failed video, success.

namespace kestrano {

enum ExitStatus : int {
  exit_ok = 0,             // every video held or downloaded (list, library: the data was printed)
  exit_video_failed = 1,   // some video failed
  exit_usage = 2,          // a bad option or an unreadable links file
  exit_author_failed = 3,  // a link was refused or an author's collection failed
  exit_interrupted = 130,  // Ctrl+C or SIGTERM
};

// The status that wins between two.
inline ExitStatus worse(ExitStatus a, ExitStatus b) {
  const auto rank = [](ExitStatus s) {
    switch (s) {
      case exit_interrupted: return 4;
      case exit_usage: return 3;
      case exit_author_failed: return 2;
      case exit_video_failed: return 1;
      default: return 0;
    }
  };
  return rank(a) >= rank(b) ? a : b;
}

}  // namespace kestrano
