#pragma once
// Which file each video is saved to, among the videos of one program. Two videos must never share a
// file, while downloading the same video again must rewrite its own file. So, for the life of the
// program, every target path remembers the video (its owner text) that first claimed it. The folder's
// library (video_download.h) keeps the same across runs and processes.

#include <functional>
#include <map>
#include <mutex>

#include "text/text.h"

namespace kestrano {

class NameClaims {
 public:
  // The file name (with ".mp4") in `folder` for the video `owner` whose sanitized title is `base`: the
  // first candidate_name(fitted, n) that no other owner claimed and that `taken_elsewhere` (when given)
  // does not refuse.
  Text claim(const Text& folder, const Text& base, const Text& owner,
             const std::function<bool(const Text& name)>& taken_elsewhere = {});

  // True when `name` in `folder` is unclaimed or claimed by `owner`.
  bool free_for(const Text& folder, const Text& name, const Text& owner);
  // Gives `name` to `owner` (its recorded name, or the name it finally took).
  void assign(const Text& folder, const Text& name, const Text& owner);

  // The base as names start from: cut so that a name, a " (n)" counter and the temporary file's suffix
  // fit the file system's 255-byte limit; "未命名视频" when empty.
  static Text fitted_base(const Text& base);
  // The n-th name of a fitted base: n == 1 the plain name, then " (2)", " (3)", ...
  static Text candidate_name(const Text& fitted, int n);

  // Longest base, in UTF-8 bytes, that `claim` keeps.
  static std::size_t max_base_bytes();

 private:
  std::mutex mutex_;
  std::map<Text, Text> owner_of_path_;  // folder + separator + name -> owner
};

// The base cut so that its UTF-8 form is at most `max_bytes` long, never inside a character; control
// characters (which no file name should carry) removed.
Text fit_file_base(const Text& base, std::size_t max_bytes);

// `folder` + the platform's separator + `name`.
Text join_path(const Text& folder, const Text& name);

}  // namespace kestrano
