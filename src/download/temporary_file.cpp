#include "download/temporary_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Why a sweep can never remove a file that a live transfer uses, nor a transfer use a swept file.
//
// Only two kinds of step ever change what a temporary name P names: a creator's open(O_CREAT|O_EXCL),
// which fails while P exists, and the rename or unlink of P by whoever holds the lock of the file P
// names (the transfer renames or removes its own file; the sweep unlinks an abandoned one). So while
// someone holds the lock of the file P names, P keeps naming that file until the holder itself moves
// it. Both sides therefore lock first and only then look at P:
//   - A creator creates P, takes the lock without waiting, and then checks that P still names the
//     file it opened. If a sweep got the lock first, or removed P between creation and lock, the check
//     (or the lock) fails and the creator starts over under a new name; it never writes to a file
//     that a sweep may remove.
//   - A sweep opens P, takes the lock without waiting (a held file is skipped at once), checks that P
//     still names the file it locked, and unlinks P while it holds the lock. A transfer holds its lock
//     from before its first write until after its rename, so the sweep can only ever hold, and
//     remove, a file no transfer is using.
// flock locks belong to the open file, not to the process: a sweep that closes its own descriptor of
// a file held by a transfer of the same process does not release that transfer's lock (as a classic
// fcntl lock would), and two instances of the program exclude each other just as two transfers do.
// The descriptors are close-on-exec, so a program this one starts never inherits, and keeps, a lock.
// On a file system without locks a creator goes on unheld and the sweep, unable to lock, removes
// nothing there.

namespace kestrano {
namespace {

constexpr std::string_view kVideoExtension = ".mp4";
constexpr int kCreateTries = 8;

struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int take() { return std::exchange(fd, -1); }
};

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` names the file open on `fd` (and not, say, nothing, or a file made after a sweep).
bool still_named(int fd, const std::filesystem::path& path) {
  struct stat opened{}, named{};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(opened, named);
}

// True when the lock was taken, or when the file system keeps no locks (nobody can hold it then).
// False when someone else holds it.
bool lock_without_waiting(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK && errno != EINTR;
}

bool remove_if_abandoned(const std::filesystem::path& path) {
  // Not following a link and not waiting on a FIFO: neither is ours, and opening must not block.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (file.fd < 0) return false;
  struct stat opened{};
  if (::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
  // Unlike a creator, a sweep never removes what it could not lock.
  if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) return false;
  if (!still_named(file.fd, path)) return false;
  return ::unlink(path.c_str()) == 0;
}

}  // namespace

std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
  static std::atomic<std::uint32_t> counter{0};
  thread_local std::mt19937 random(std::random_device{}());
  char suffix[16];
  std::uint32_t unique = (random() ^ (counter.fetch_add(1) * 2654435761u)) & 0xFFFFFFFu;
  std::snprintf(suffix, sizeof suffix, ".~%07x.part", unique);
  auto path = target;
  path += suffix;
  return path;
}

bool is_temporary_file_name(std::string_view name) {
  if (name.size() <= kVideoExtension.size() + temporary_suffix_bytes) return false;
  const std::string_view suffix = name.substr(name.size() - temporary_suffix_bytes);
  if (suffix.substr(0, 2) != ".~" || suffix.substr(9) != ".part") return false;
  for (char ch : suffix.substr(2, 7)) {
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  }
  return name.substr(name.size() - temporary_suffix_bytes - kVideoExtension.size(), kVideoExtension.size()) ==
         kVideoExtension;
}

TemporaryFile::TemporaryFile(const std::filesystem::path& target) {
  for (int tries = 0; tries < kCreateTries; ++tries) {
    path_ = temporary_path_for(target);
    Descriptor file(::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (file.fd < 0) {
      if (errno == EEXIST) continue;
      error_ = std::error_code(errno, std::generic_category());
      return;
    }
    // Locked or swept by a sweep that came between our open and our lock: that name is lost, the
    // sweep removes it.
    if (!lock_without_waiting(file.fd) || !still_named(file.fd, path_)) continue;
    stream_ = ::fdopen(file.fd, "w+b");
    if (!stream_) {
      error_ = std::error_code(errno, std::generic_category());
      ::unlink(path_.c_str());
      return;
    }
    file.take();
    return;
  }
  error_ = std::make_error_code(std::errc::file_exists);
}

TemporaryFile::~TemporaryFile() { release(); }

int TemporaryFile::descriptor() const { return stream_ ? ::fileno(stream_) : -1; }

std::error_code TemporaryFile::rename_to(const std::filesystem::path& target) {
  std::error_code ec;
  if (!stream_) return std::make_error_code(std::errc::bad_file_descriptor);
  std::filesystem::rename(path_, target, ec);
  if (!ec) renamed_ = true;
  return ec;
}

void TemporaryFile::release() {
  if (!stream_) return;
  // Removed while still held, so no sweep and no creator ever sees it half gone.
  if (!renamed_) ::unlink(path_.c_str());
  std::fclose(std::exchange(stream_, nullptr));
}

int remove_abandoned_temporary_files(const std::filesystem::path& folder) {
  // The names first: the folder is not changed while it is being read.
  std::vector<std::filesystem::path> candidates;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (is_temporary_file_name(it->path().filename().native())) candidates.push_back(it->path());
  }
  int removed = 0;
  for (const auto& path : candidates) removed += remove_if_abandoned(path);
  return removed;
}

}  // namespace kestrano
