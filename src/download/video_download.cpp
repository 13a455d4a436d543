/*
 * Downloads one video's play address into a folder and settles which file name it ends up under. A
 * name has to be free in two places: the in-process claims in names_, and the per-folder
 * VideoLibrary kept in a Slot, which is opened lazily and shared by every download into that
 * folder. When a key is usable, the name is reserved in the library before the transfer starts.
 * The finished temporary file is then placed without overwriting another video's file, and the
 * result is recorded in the library. A library that reports itself corrupt is moved aside and
 * dropped from its slot, and later calls open or create a fresh one. Transfer errors are turned
 * into user-facing reason texts.
 */
#include "download/video_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "download/file_name.h"
#include "library/publish_time.h"
#include "text/codepage.h"

namespace kestrano {
namespace {

// Folder and file texts go through utf8_from_gbk before becoming paths, so every path handed to
// the file system is built here.
std::filesystem::path native(const Text& text) { return std::filesystem::path(utf8_from_gbk(text)); }

bool is_web_address(const Text& address) {
  return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

// Who a name belongs to among this program's claims: the video's key when it has one, else (as
// before the library) its play address.
Text owner_text(const VideoToDownload& video) {
  // The two prefixes keep a keyed owner from ever equalling an address owner. With author "a1" and
  // video "v9" the owner is "k:a1\nv9".
  if (video.key().usable()) return "k:" + video.author_id + '\n' + video.video_id;
  return "a:" + video.play_address;
}

// Wall-clock whole seconds since the epoch, stored as the record's downloaded_at.
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Renames without ever replacing an existing file: 0, or the errno (EEXIST when the name is taken).
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // With RENAME_NOREPLACE an existing target gives EEXIST rather than being replaced. Only EINVAL,
  // ENOSYS and ENOTSUP fall through to the link-based path below; every other errno is returned as
  // it is.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  // File systems without RENAME_NOREPLACE (some network ones): a hard link fails on an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// True when both files hold the same bytes.
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Sizes are compared first, so files of different length are never read. A file that cannot be
  // opened counts as different.
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || sa.st_size != sb.st_size) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> fa(std::fopen(a.c_str(), "rb"), &std::fclose);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> fb(std::fopen(b.c_str(), "rb"), &std::fclose);
  if (!fa || !fb) return false;
  std::vector<char> ba(64 * 1024), bb(64 * 1024);
  for (;;) {
    const std::size_t na = std::fread(ba.data(), 1, ba.size(), fa.get());
    const std::size_t nb = std::fread(bb.data(), 1, bb.size(), fb.get());
    // Both files are read in equal 64 KiB blocks. The loop ends true only when both reach end of
    // file together with no read error.
    if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) return false;
    if (na == 0) return !std::ferror(fa.get()) && !std::ferror(fb.get());
  }
}

std::string utf8(const Text& text) { return utf8_from_gbk(text); }

std::string describe(const VideoToDownload& video) {
  return "\"" + utf8(video.title) + "\" (author " + utf8(video.author_id) + ", video " + utf8(video.video_id) + ")";
}

}  // namespace

// One per folder text. Its mutex guards library and newer_version, so opening, dropping and
// replacing a folder's library never interleave.
struct VideoDownloader::Slot {
  std::filesystem::path folder;
  std::mutex mutex;
  std::shared_ptr<VideoLibrary> library;
  // Set in library() once an open reports newer_version. From then on that folder's library is
  // never opened again, and that message is said only once.
  bool newer_version = false;  // never written; said once
};

VideoDownloader::VideoDownloader(TransferOptions transfer, LibraryOptions library, LibraryReport report)
    : transfer_(std::move(transfer)), library_options_(library), report_(std::move(report)) {}

VideoDownloader::~VideoDownloader() = default;

std::shared_ptr<VideoDownloader::Slot> VideoDownloader::slot_for(const Text& folder) {
  std::lock_guard lock(slots_mutex_);
  // A missing entry is created on first use. The same Slot is returned for that folder text from
  // then on, and nothing shown removes it.
  auto& slot = slots_[folder];
  if (!slot) {
    slot = std::make_shared<Slot>();
    slot->folder = native(folder);
  }
  return slot;
}

void VideoDownloader::say(const std::string& line) {
  if (report_) {
    report_(line);
  } else {
    // Without a report callback, lines go to standard error with a program prefix.
    std::cerr << "kestrano: " << line << std::endl;
  }
}

std::shared_ptr<VideoLibrary> VideoDownloader::library(Slot& slot, bool create, LibraryStatus& status) {
  std::lock_guard lock(slot.mutex);
  // The caller's status is reset on every call, so a cached library comes back with an ok status.
  status = {};
  if (slot.library) return slot.library;
  if (slot.newer_version) {
    status.problem = LibraryProblem::newer_version;
    return nullptr;
  }
  // When the open returns null with no problem set, the slot stays empty and the next call tries
  // again, possibly with create set.
  std::unique_ptr<VideoLibrary> opened = VideoLibrary::open(slot.folder, create, status, library_options_);
  // A message that comes with a successful open is reported. A corrupt one is reported here too,
  // and note_failure adds where the library was moved.
  if (status.problem == LibraryProblem::corrupt || (opened && !status.message.empty())) say(status.message);
  if (status.problem == LibraryProblem::newer_version) {
    slot.newer_version = true;
    say(status.message);
  }
  if (opened) status = {};
  slot.library = std::move(opened);
  return slot.library;
}

// Only corruption causes anything to happen; other problems leave the cached library in place.
void VideoDownloader::note_failure(Slot& slot, const std::shared_ptr<VideoLibrary>& failed, const LibraryStatus& status) {
  if (status.problem != LibraryProblem::corrupt) return;
  std::lock_guard lock(slot.mutex);
  // Another thread may have moved it aside and started afresh already.
  if (slot.library != failed) return;
  slot.library.reset();
  std::string error;
  const auto moved = VideoLibrary::move_aside(slot.folder, error);
  say(moved ? status.message + "; the damaged library was moved aside to " + moved->string()
            : status.message + "; the damaged library could not be moved aside: " + error);
}

// Returns the video's recorded name when the library has one, and otherwise claims a new name from
// names_. The callback makes names_ also skip any name the library gives to a different key. An
// owner_of that fails or finds no holder counts as free.
Text VideoDownloader::claim_name(const VideoToDownload& video, const Text& folder) {
  Text title = video.title;
  const Text base = sanitize_file_name(title);
  const Text owner = owner_text(video);
  std::shared_ptr<VideoLibrary> lib;
  std::shared_ptr<Slot> slot;
  if (video.key().usable()) {
    slot = slot_for(folder);
    LibraryStatus status;
    lib = library(*slot, false, status);
  }
  if (lib) {
    LibraryStatus status;
    const std::optional<LibraryRecord> record = lib->find(video.key(), status);
    if (record) {
      names_.assign(folder, record->file_name, owner);
      return record->file_name;
    }
    note_failure(*slot, lib, status);
    // After a failed find the library is no longer consulted, so the claim falls back to names_
    // alone.
    if (!status.ok()) lib.reset();
  }
  return names_.claim(folder, base, owner, [&](const Text& name) {
    if (!lib) return false;
    LibraryStatus status;
    const std::optional<VideoKey> holder = lib->owner_of(name, status);
    return holder && !(*holder == video.key());
  });
}

// Read-only: the library is opened with create false, so a folder without one yields nullopt.
std::optional<LibraryRecord> VideoDownloader::lookup(const VideoToDownload& video, const Text& folder) {
  if (!video.key().usable()) return std::nullopt;
  const std::shared_ptr<Slot> slot = slot_for(folder);
  LibraryStatus status;
  const std::shared_ptr<VideoLibrary> lib = library(*slot, false, status);
  if (!lib) return std::nullopt;
  std::optional<LibraryRecord> record = lib->find(video.key(), status);
  note_failure(*slot, lib, status);
  return record;
}

VideoDownloadResult VideoDownloader::download(const VideoToDownload& video, const DownloadTarget& target,
                                              const ProgressCallback& on_progress, const AbortCheck& should_abort) {
  // The claim is made first, and the early checks in the overload below return that claimed name
  // even when no transfer is attempted.
  return download(video, target, claim_name(video, target.folder), on_progress, should_abort);
}

VideoDownloadResult VideoDownloader::download(const VideoToDownload& video, const DownloadTarget& target,
                                              const Text& claimed_name, const ProgressCallback& on_progress,
                                              const AbortCheck& should_abort) {
  VideoDownloadResult result;
  result.file_name = claimed_name;
  if (!target.usable) {
    result.reason = reason_folder_unusable();
    return result;
  }
  if (video.play_address.empty()) {
    result.reason = reason_no_address();
    return result;
  }
  if (!is_web_address(video.play_address)) {
    result.reason = reason_not_web_address();
    return result;
  }

  const Text& folder = target.folder;
  const VideoKey key = video.key();
  const Text owner = owner_text(video);
  Text title = video.title;
  // Every alternative name is built from this fitted base as candidate_name(fitted, n).
  const Text fitted = NameClaims::fitted_base(sanitize_file_name(title));

  LibraryRecord listing;
  listing.key = key;
  listing.title = video.title;
  listing.publish_time = video.publish_time;
  listing.published_at = parse_publish_time(video.publish_time);
  listing.duration = video.duration;
  listing.play_address = video.play_address;

  // The name: this video's recorded one, or one reserved for it before the transfer starts.
  Text name = claimed_name;
  // own_recorded means the library already holds a finished record for this video, so its file may
  // be replaced in place. reserved_here means this call made the pending reservation and must
  // release it if the transfer fails.
  bool own_recorded = false;
  bool reserved_here = false;
  std::shared_ptr<Slot> slot;
  std::shared_ptr<VideoLibrary> lib;
  if (key.usable()) {
    slot = slot_for(folder);
    LibraryStatus status;
    lib = library(*slot, false, status);
    if (lib) {
      const std::optional<LibraryRecord> record = lib->reserve(
          listing, [&](int n) { return NameClaims::candidate_name(fitted, n); },
          [&](const Text& candidate) { return names_.free_for(folder, candidate, owner); }, status);
      if (record) {
        name = record->file_name;
        own_recorded = !record->pending();
        reserved_here = record->pending();
      }
      if (!status.ok()) {
        say("the name of " + describe(video) + " could not be reserved in the library: " + status.message);
        note_failure(*slot, lib, status);
        lib.reset();
      }
    }
    // The final name is claimed in names_ even when there is no library, so concurrent downloads
    // into the folder avoid it.
    names_.assign(folder, name, owner);
  }

  // The complete temporary file takes the name; where another file stands there, the video's own
  // recorded file is replaced, a file of equal bytes is kept as this video's, and any other file keeps
  // its place while the video moves on to the next free " (n)".
  Text final_name = name;
  // Passed to download_file as finish.place together with the temporary file. On success it sets
  // final_name, which may differ from name.
  auto place = [&](const std::filesystem::path& temp) -> PlaceOutcome {
    PlaceOutcome outcome;
    Text candidate = name;
    // n is not reset between collisions, so each retry moves strictly forward through the " (n)"
    // candidates.
    int n = 0;
    for (;;) {
      const auto path = native(join_path(folder, candidate));
      int error = 0;
      if (own_recorded && candidate == name) {
        error = ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
      } else {
        error = rename_no_replace(temp, path);
        if (error == EEXIST && same_bytes(temp, path)) {
          ::unlink(temp.c_str());
          result.reused_file = true;
          error = 0;
        }
      }
      if (error == 0) {
        final_name = candidate;
        outcome.ok = true;
        return outcome;
      }
      if (error != EEXIST) {
        outcome.os_error = error;
        outcome.detail = path.string() + ": " + std::strerror(error);
        return outcome;
      }
      // The next name no other video holds, here or in the library.
      for (;;) {
        // Stops the search after 100000 candidates and reports EEXIST with a "no free file name"
        // detail.
        if (++n > 100000) {
          outcome.os_error = EEXIST;
          outcome.detail = "no free file name";
          return outcome;
        }
        const Text next = NameClaims::candidate_name(fitted, n);
        if (next == candidate || next == name || !names_.free_for(folder, next, owner)) continue;
        if (lib) {
          const LibraryStatus moved = lib->rename_reserved(listing, next);
          // Another video holds this name in the library, so the next n is tried. Any other
          // failure drops the library, but the file still moves on to this name.
          if (moved.problem == LibraryProblem::name_taken) continue;
          if (!moved.ok()) {
            say("the new name of " + describe(video) + " could not be reserved in the library: " + moved.message);
            note_failure(*slot, lib, moved);
            lib.reset();
          }
        }
        names_.assign(folder, next, owner);
        candidate = next;
        break;
      }
    }
  };

  TransferFinish finish;
  finish.modified_at = listing.published_at;
  finish.place = place;
  // The transfer targets the reserved name's path, but where the file ends up is decided by place.
  result.transfer = download_file(utf8(video.play_address), native(join_path(folder, name)), transfer_, on_progress,
                                  should_abort, finish);
  result.file_name = final_name;

  if (!result.transfer.ok) {
    result.reason = transfer_failure_reason(result.transfer);
    // Only a reservation made by this call is released, so a failed re-download never removes the
    // record of an earlier successful one.
    if (reserved_here && lib) {
      LibraryStatus released = lib->release(key);
      note_failure(*slot, lib, released);
    }
    return result;
  }
  result.ok = true;
  struct stat st {};
  // If stat fails, size keeps its default and the download still counts as ok.
  if (::stat(native(join_path(folder, final_name)).c_str(), &st) == 0) result.size = st.st_size;
  if (!key.usable()) return result;

  // The library is made by the first successful download into the folder.
  LibraryRecord done = listing;
  done.file_name = final_name;
  done.size = result.size;
  done.downloaded_at = now_seconds();
  // A second round runs only after a corrupt library has been moved aside. Because library() is
  // called with create true, that round records into a fresh library.
  for (int round = 0; round < 2 && !result.recorded; ++round) {
    LibraryStatus status;
    std::shared_ptr<VideoLibrary> writer = library(*slot, true, status);
    if (writer) status = writer->record(done);
    // Another video's record holds the name the file was placed under: another process made the library
    // and reserved that name while this download had no library to ask. The file moves on to the next
    // name free on the disk and in the library, and the record follows it.
    for (int n = 0; writer && status.problem == LibraryProblem::name_taken && n < 100000;) {
      const Text next = NameClaims::candidate_name(fitted, ++n);
      if (next == done.file_name || !names_.free_for(folder, next, owner)) continue;
      LibraryStatus asked;
      // When the library holds the name for someone, the next n is tried. When the question itself
      // fails, that failure becomes the status and ends the search.
      if (writer->owner_of(next, asked) || !asked.ok()) {
        if (asked.ok()) continue;
        status = asked;
        break;
      }
      const int error = rename_no_replace(native(join_path(folder, done.file_name)), native(join_path(folder, next)));
      if (error == EEXIST) continue;
      // A rename error other than EEXIST leaves status as name_taken, and the failure is then
      // reported below.
      if (error != 0) break;
      names_.assign(folder, next, owner);
      done.file_name = next;
      result.file_name = next;
      status = writer->record(done);
    }
    if (writer && status.ok()) {
      result.recorded = true;
      break;
    }
    if (status.problem == LibraryProblem::corrupt && writer) {
      note_failure(*slot, writer, status);
      continue;  // once more, into a fresh library
    }
    // newer_version was already said once in library(), so it is not repeated for every download.
    if (status.problem != LibraryProblem::newer_version) {
      say("the download of " + describe(video) + " is not recorded in the library: " + status.message);
    }
    break;
  }
  return result;
}

Text reason_no_address() { return "视频地址为空"_t; }
Text reason_not_web_address() { return "视频地址不是网址"_t; }
Text reason_folder_unusable() { return "输出文件夹名含有无法保存的字符"_t; }

// The reason is built as UTF-8 and converted with gbk_from_utf8 at the end. The attempts suffix is
// added only for connection-type failures. For example, incomplete with 3 attempts gives the
// incomplete text followed by the suffix with 3. TransferError::none yields empty text.
Text transfer_failure_reason(const TransferResult& r) {
  const std::string tries = "，已尝试 " + std::to_string(r.attempts) + " 次";
  std::string reason;
  switch (r.error) {
    case TransferError::none: return {};
    case TransferError::aborted: reason = "下载已取消"; break;
    case TransferError::http_status: reason = "服务器返回 " + std::to_string(r.status); break;
    case TransferError::too_large: reason = "文件超过大小上限"; break;
    case TransferError::unexpected_type: reason = "服务器返回的是网页，不是视频"; break;
    case TransferError::incomplete: reason = "连接中断，文件不完整" + tries; break;
    case TransferError::stalled: reason = "连接停滞" + tries; break;
    case TransferError::file_system:
      switch (r.os_error) {
        case ENOSPC:
        case EDQUOT: reason = "磁盘已满"; break;
        case EROFS:
        case EACCES:
        case EPERM: reason = "文件夹无法写入"; break;
        case ENOENT: reason = "文件夹不存在"; break;
        case ENAMETOOLONG: reason = "文件路径过长"; break;
        // An os_error of 0 falls back to the strerror text of EIO, so the parentheses never hold
        // an empty message.
        default: reason = std::string("无法写入文件（") + std::strerror(r.os_error ? r.os_error : EIO) + "）"; break;
      }
      break;
    case TransferError::network:
      switch (r.curl_code) {
        // A curl_code of 0 is reported as the network library failing to load, not as a network
        // error.
        case 0: reason = "无法载入网络库 libcurl"; break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS: reason = "服务器证书未通过验证"; break;
        case CURLE_SSL_CONNECT_ERROR: reason = "加密连接失败"; break;
        case CURLE_TOO_MANY_REDIRECTS: reason = "重定向次数过多，已拒绝"; break;
        case CURLE_UNSUPPORTED_PROTOCOL: reason = "重定向到非网页地址，已拒绝"; break;
        case CURLE_URL_MALFORMAT: reason = "视频地址无效"; break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: reason = "无法解析服务器地址"; break;
        case CURLE_COULDNT_CONNECT: reason = "无法连接服务器" + tries; break;
        case CURLE_OPERATION_TIMEDOUT: reason = "连接超时" + tries; break;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING: reason = "连接中断" + tries; break;
        default: reason = "网络错误（" + r.detail + "）"; break;
      }
      break;
  }
  return gbk_from_utf8(reason);
}

}  // namespace kestrano
