// Linux: POSIX calls, fsync(2) on the file and on its folder.
#if defined(__linux__)

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "internal/domain/sha256.h"
#include "internal/domain/system_error.h"
#include "internal/platform/files/files.h"

namespace kelmira::backup::files {
namespace {

// Each Copy and SHA256 call allocates this many bytes (1 MiB) on the heap for its read loop, so a
// large buffer never sits on the stack.
constexpr std::size_t kBufferSize = 1 << 20;

// Joins the operation and the path into the message passed to ErrnoError; for example, op "fsync"
// and path "/a/b" give "fsync /a/b".
Error SystemError(std::string_view op, const std::string& path, int err) {
  return ErrnoError(err, std::string(op) + " " + path);
}

// Gives the folder whose entry changes when `path` is created or renamed. A bare name such as
// "db.tmp" has an empty parent_path, so "." is returned, while "/db" gives "/".
std::string Parent(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

// Closes the descriptor unless released.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; the close error, if any.
  int Close() {
    const int rc = ::close(fd_);
    // fd_ becomes -1 even when close fails, so the destructor never closes the same number a
    // second time.
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Every descriptor opened here gets O_CLOEXEC. An open interrupted by a signal (EINTR) is retried
// rather than reported.
int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Status WriteAll(int fd, const char* data, std::size_t size, const std::string& path) {
  // write may accept fewer bytes than asked, so the loop advances past what was written. For
  // example, with 10000 bytes and a first write of 4096, 5904 remain for the next pass. EINTR
  // retries; any other error stops and leaves what was written in place.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemError("pisanje", path, errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Status FsyncFd(int fd, const std::string& path) {
  if (::fsync(fd) != 0) return Fail(SystemError("fsync", path, errno));
  return {};
}

// Creates `path` exclusively with mode 0600 whatever the umask is.
Result<int> CreateExclusiveFd(const std::string& path) {
  // O_EXCL makes the call fail with EEXIST when `path` already exists, so an existing file is
  // never overwritten.
  const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return Fail(SystemError("kreiranje", path, errno));
  // The 0600 given to open is reduced by the umask, so fchmod sets it exactly. If fchmod fails,
  // the new file is closed and removed so no file with a looser mode is left.
  if (::fchmod(fd, 0600) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return Fail(SystemError("chmod", path, err));
  }
  return fd;
}

}  // namespace

Result<Info> Stat(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // A missing path, or a path through something that is not a folder, is not an error: the
    // caller gets a default Info.
    if (errno == ENOENT || errno == ENOTDIR) return Info{};
    return Fail(SystemError("stat", path, errno));
  }
  Info info;
  info.kind = S_ISREG(st.st_mode) ? Kind::kRegular : S_ISDIR(st.st_mode) ? Kind::kDirectory : Kind::kOther;
  info.size = static_cast<std::int64_t>(st.st_size);
  // Milliseconds are truncated: 1 s plus 999999999 ns gives 1000 + 999 = 1999.
  info.mtime_unix_ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return info;
}

Status CreateExclusive(const std::string& path) {
  ASSIGN_OR_RETURN(const int raw, CreateExclusiveFd(path));
  Fd fd(raw);
  // A failed close can mean the data did not fully reach the file, so the new file is removed and
  // the error is returned.
  if (const int err = fd.Close(); err != 0) {
    ::unlink(path.c_str());
    return Fail(SystemError("zatvaranje", path, err));
  }
  return {};
}

Status WriteNew(const std::string& path, std::string_view bytes) {
  ASSIGN_OR_RETURN(const int raw, CreateExclusiveFd(path));
  Fd fd(raw);
  // The steps run as write, fsync, close, and only the first failure is kept. A later step is
  // skipped after a failure, except close, which always runs. Any failure removes the file, so no
  // partial file stays under the name.
  Status status = WriteAll(fd.get(), bytes.data(), bytes.size(), path);
  if (status.has_value()) status = FsyncFd(fd.get(), path);
  const int close_err = fd.Close();
  if (status.has_value() && close_err != 0) status = Fail(SystemError("zatvaranje", path, close_err));
  if (!status.has_value()) ::unlink(path.c_str());
  return status;
}

Status Copy(const std::string& from, const std::string& to) {
  const int in_raw = OpenRetrying(from.c_str(), O_RDONLY);
  if (in_raw < 0) return Fail(SystemError("otvaranje", from, errno));
  Fd in(in_raw);
  // The source is opened before the destination is created. If creation fails, `in`'s destructor
  // closes the source.
  ASSIGN_OR_RETURN(const int out_raw, CreateExclusiveFd(to));
  Fd out(out_raw);
  const auto buffer = std::make_unique<char[]>(kBufferSize);
  Status status;
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.get(), kBufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      status = Fail(SystemError("čitanje", from, errno));
      break;
    }
    // A read returning 0 means end of file, so an empty source produces an empty, fsynced
    // destination.
    if (n == 0) break;
    status = WriteAll(out.get(), buffer.get(), static_cast<std::size_t>(n), to);
    if (!status.has_value()) break;
  }
  if (status.has_value()) status = FsyncFd(out.get(), to);
  // Only the destination's close is checked; the source is closed by its destructor and any error
  // there is ignored.
  const int close_err = out.Close();
  if (status.has_value() && close_err != 0) status = Fail(SystemError("zatvaranje", to, close_err));
  // Any failure while reading, writing, syncing or closing removes the partial copy.
  if (!status.has_value()) ::unlink(to.c_str());
  return status;
}

Status SyncFile(const std::string& path) {
  const int raw = OpenRetrying(path.c_str(), O_RDONLY);
  if (raw < 0) return Fail(SystemError("otvaranje", path, errno));
  Fd fd(raw);
  return FsyncFd(fd.get(), path);
}

Status SyncDirectory(const std::string& folder) {
  // O_DIRECTORY makes open fail when `folder` is not a directory. fsync on the folder makes its
  // entries durable: names created, linked or renamed in it.
  const int raw = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (raw < 0) return Fail(SystemError("otvaranje direktorija", folder, errno));
  Fd fd(raw);
  return FsyncFd(fd.get(), folder);
}

Status Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Fail(SystemError("preimenovanje", from, errno));
  // After the rename, the destination folder is synced, then the source folder when its parent
  // string differs, so both the new entry and the removed one reach disk. If a sync fails, the
  // error is returned even though the rename already happened.
  RETURN_IF_ERROR(SyncDirectory(Parent(to)));
  if (Parent(from) != Parent(to)) RETURN_IF_ERROR(SyncDirectory(Parent(from)));
  return {};
}

Status Link(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return Fail(SystemError("povezivanje", from, errno));
  // link fails when `to` already exists. Only the destination folder gains an entry, so only it is
  // synced.
  return SyncDirectory(Parent(to));
}

Result<bool> SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0) return Fail(SystemError("stat", a, errno));
  if (::stat(b.c_str(), &sb) != 0) return Fail(SystemError("stat", b, errno));
  // Equal device and inode means the same file; this holds for two hard links too. stat follows
  // symlinks, and unlike Stat, a missing path here is an error.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void MoveIfExists(const std::string& from, const std::string& to) {
  // Returns quietly when `from` is absent. Any error from Rename, including a folder sync failure,
  // is discarded.
  if (::access(from.c_str(), F_OK) != 0) return;
  (void)Rename(from, to);
}

Status RemoveIfExists(const std::string& path) {
  // A path that is already absent (ENOENT) counts as success.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Fail(SystemError("brisanje", path, errno));
  return {};
}

Status CreatePrivateDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) {
    // mkdir applies the umask; the folder must be the owner's alone.
    if (::chmod(path.c_str(), 0700) != 0) return Fail(SystemError("chmod", path, errno));
    return SyncDirectory(Parent(path));
  }
  // An existing path passes only if it is a directory. Its mode is left as it is, and the parent
  // is not synced.
  if (errno != EEXIST) return Fail(SystemError("mkdir", path, errno));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Fail(SystemError("stat", path, errno));
  if (!S_ISDIR(st.st_mode)) return Fail(SystemError("mkdir", path, ENOTDIR));
  return {};
}

Result<std::vector<std::string>> List(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return Fail(SystemError("čitanje direktorija", folder, errno));
  std::vector<std::string> names;
  // readdir returns null both at the end and on error, so errno is cleared first and read
  // afterwards to tell the two apart.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // Names come in readdir order, not sorted, and never include "." or "..".
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) return Fail(SystemError("čitanje direktorija", folder, err));
  return names;
}

Result<std::string> SHA256(const std::string& path) {
  const int raw = OpenRetrying(path.c_str(), O_RDONLY);
  if (raw < 0) return Fail(SystemError("otvaranje", path, errno));
  Fd fd(raw);
  ASSIGN_OR_RETURN(Sha256 digest, Sha256::New());
  const auto buffer = std::make_unique<char[]>(kBufferSize);
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.get(), kBufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemError("čitanje", path, errno));
    }
    if (n == 0) break;
    // The digest is fed one read at a time, so memory stays at kBufferSize whatever the file size;
    // an EINTR read is retried.
    digest.Update(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
  }
  return digest.HexDigest();
}

}  // namespace kelmira::backup::files

#endif  // defined(__linux__)
