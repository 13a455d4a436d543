#pragma once
// The temporary file a download writes before it takes the video's name, and the sweep that removes
// the ones a run left behind when it was killed or crashed.
//
// A transfer holds its temporary file: an exclusive advisory lock (flock) on its open file, taken
// before the file is used and kept until the file has its final name or is gone. The kernel drops the
// lock when the holder dies, however it dies, so a temporary file that no process holds belongs to no
// running transfer, in this program or another instance of it, and may be removed.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kestrano {

// The temporary file for `target`: same folder, the target's name plus ".~", seven random lower-case
// hex digits and ".part".
std::filesystem::path temporary_path_for(const std::filesystem::path& target);
inline constexpr std::size_t temporary_suffix_bytes = 14;  // ".~" + 7 hex digits + ".part"

// Whether `file_name` (without folder) is that of a video's temporary file: a name ending in ".mp4",
// then the suffix above exactly.
bool is_temporary_file_name(std::string_view file_name);

class TemporaryFile {
 public:
  // Creates a new temporary file for `target` and holds it; see is_open() and error().
  explicit TemporaryFile(const std::filesystem::path& target);
  // A file that has not taken its final name is removed, still held, and then let go.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool is_open() const { return stream_ != nullptr; }
  const std::error_code& error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }
  // Read-write, at the start. Owned by this object.
  std::FILE* stream() const { return stream_; }
  int descriptor() const;

  // Gives the file, still held, the name `target` (replacing a file there); from then on it is no
  // longer removed. Write everything (fflush) first.
  std::error_code rename_to(const std::filesystem::path& target);
  // The caller gave the file its final name itself (or removed it, an equal file standing there):
  // release() leaves the name alone from then on.
  void mark_placed() { renamed_ = true; }
  // Closes the file, which lets go of it. Under its temporary name it is removed first.
  void release();

 private:
  std::filesystem::path path_;
  std::FILE* stream_ = nullptr;
  bool renamed_ = false;
  std::error_code error_;
};

// Removes every file directly in `folder` whose name is_temporary_file_name and that no process
// holds; never waits for a holder and never touches another entry. Returns how many it removed.
int remove_abandoned_temporary_files(const std::filesystem::path& folder);

}  // namespace kestrano
