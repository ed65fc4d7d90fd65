#include "picture/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// Enough to turn a PNG encoder's many small pieces into few system calls.
constexpr size_t BufferSize = size_t(1) << 20;

std::string Reason(int error) {
  char text[256];
  // The GNU strerror_r: thread-safe, returns the text (not always in text).
  return strerror_r(error, text, sizeof text);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

constexpr char TempPrefix[] = ".chromaplane-";
constexpr char TempSuffix[] = ".tmp";

// A name no one else uses, hidden, recognisable should a crash leave it behind.
std::string TempName(const std::string& folder) {
  static thread_local std::mt19937_64 random{std::random_device{}() ^ uint64_t(getpid())};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return folder + "/" + TempPrefix + suffix + TempSuffix;
}

// Whether name is one that TempName makes.
bool IsTempName(const std::string& name) {
  const size_t prefix = sizeof TempPrefix - 1, suffix = sizeof TempSuffix - 1;
  if (name.size() != prefix + 16 + suffix || name.compare(0, prefix, TempPrefix) != 0 ||
      name.compare(prefix + 16, suffix, TempSuffix) != 0)
    return false;
  for (size_t i = prefix; i < prefix + 16; ++i)
    if (std::strchr("0123456789abcdef", name[i]) == nullptr) return false;
  return true;
}

// The files (device, inode) that some process has open, as far as /proc shows them.
std::set<std::pair<dev_t, ino_t>> OpenFiles() {
  std::set<std::pair<dev_t, ino_t>> open;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return open;
  while (const dirent* p = readdir(proc)) {
    if (p->d_name[0] < '1' || p->d_name[0] > '9') continue;
    const std::string fds = std::string("/proc/") + p->d_name + "/fd";
    DIR* d = opendir(fds.c_str());
    if (d == nullptr) continue;
    while (const dirent* f = readdir(d)) {
      struct stat st {};
      if (f->d_name[0] != '.' && stat((fds + "/" + f->d_name).c_str(), &st) == 0)
        open.emplace(st.st_dev, st.st_ino);
    }
    closedir(d);
  }
  closedir(proc);
  return open;
}

// Removes what a save that was killed, or lost its power, left in folder where the file system
// offers no unnamed files: a file of this user under our temporary name, untouched for a
// minute, that no process has open (a save of a large picture can take longer than a minute
// and is spared). Best effort: whatever cannot be removed stays.
void RemoveStaleTemporaries(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return;
  const int dir = dirfd(d);
  const time_t oldest = time(nullptr) - 60;
  std::vector<std::pair<std::string, struct stat>> stale;
  while (const dirent* e = readdir(d)) {
    struct stat st {};
    if (IsTempName(e->d_name) && fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_mtime < oldest)
      stale.emplace_back(e->d_name, st);
  }
  if (!stale.empty()) {
    const std::set<std::pair<dev_t, ino_t>> open = OpenFiles();
    for (const auto& [name, st] : stale) {
      struct stat now {};
      if (open.count({st.st_dev, st.st_ino}) == 0 &&
          fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == st.st_ino &&
          now.st_mtime == st.st_mtime)
        unlinkat(dir, name.c_str(), 0);
    }
  }
  closedir(d);
}

// Writes all of data to fd, through short writes and interruptions.
int WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    size -= size_t(n);
  }
  return 0;
}

}  // namespace

AtomicFile::~AtomicFile() {
  Discard();
}

bool AtomicFile::Fail(const std::string& reason) {
  if (ErrorText.empty()) ErrorText = "Cannot write \"" + Target + "\": " + reason;
  Discard();
  return false;
}

bool AtomicFile::FailErrno(int error) {
  return Fail(Reason(error));
}

bool AtomicFile::Open(const std::string& target) {
  Discard();
  Target = target;
  FinalPath = target;
  ErrorText.clear();
  KeepMode = false;
  if (target.empty()) return FailErrno(ENOENT);

  struct stat st {};
  if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Written through, as a shell's redirection would: the link keeps naming the picture. A
    // link that leads nowhere is refused rather than guessed at.
    char resolved[PATH_MAX];
    if (realpath(target.c_str(), resolved) == nullptr) return FailErrno(errno);
    FinalPath = resolved;
  }
  if (stat(FinalPath.c_str(), &st) == 0) {
    // Replacing a device or a pipe by a file would break whatever uses it (as root, /dev/null).
    if (S_ISDIR(st.st_mode)) return FailErrno(EISDIR);
    if (!S_ISREG(st.st_mode)) return Fail("not a regular file");
    // The rename would succeed where a plain write is refused; the file's own protection wins.
    if (access(FinalPath.c_str(), W_OK) != 0) return FailErrno(errno);
    KeepMode = true;
    Mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return FailErrno(errno);
  }

  Folder = FolderOf(FinalPath);
  RemoveStaleTemporaries(Folder);
  // An unnamed file needs no removing: a save that is killed leaves nothing. It is given a
  // name only in Commit. Where the file system has none, or refuses one for any reason, the
  // named file below says why.
  Fd = ::open(Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  Unnamed = Fd >= 0;
  for (int attempt = 0; attempt < 100 && Fd < 0; ++attempt) {
    const std::string name = TempName(Folder);
    // Mode 0666 under the umask, as any new file; O_EXCL so no one else's file is taken over.
    Fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd >= 0) {
      TempPath = name;
    } else if (errno != EEXIST) {
      const int error = errno;
      struct stat folder {};
      if (error == ENOENT && stat(Folder.c_str(), &folder) == 0) {
        // The folder is there, yet a file cannot be made in it: it was deleted while in use
        // (the working folder of a shell whose folder went away), or it is a file system
        // such as /proc that has no room for new files.
        if (folder.st_nlink == 0)
          return Fail(Folder == "." ? "the working folder has been deleted"
                                    : "the folder \"" + Folder + "\" has been deleted");
        return Fail("the folder \"" + Folder + "\" does not take new files");
      }
      return FailErrno(error);
    }
  }
  if (Fd < 0) return FailErrno(EEXIST);
  Buffer.reserve(BufferSize);
  return true;
}

bool AtomicFile::Flush() {
  if (Buffer.empty()) return true;
  const int error = WriteAll(Fd, Buffer.data(), Buffer.size());
  Buffer.clear();
  return error == 0 || FailErrno(error);
}

bool AtomicFile::Write(const void* data, size_t size) {
  if (Fd < 0) return Fail("the file is not open");
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (Buffer.size() + size > BufferSize && !Flush()) return false;
  if (size >= BufferSize) {
    const int error = WriteAll(Fd, bytes, size);
    return error == 0 || FailErrno(error);
  }
  Buffer.insert(Buffer.end(), bytes, bytes + size);
  return true;
}

int64_t AtomicFile::Seek(int64_t offset, int whence) {
  if (Fd < 0 || !Flush()) return Fd < 0 ? (Fail("the file is not open"), -1) : -1;
  const off_t at = lseek(Fd, off_t(offset), whence);
  if (at < 0) {
    FailErrno(errno);
    return -1;
  }
  return int64_t(at);
}

int64_t AtomicFile::Size() {
  if (Fd < 0 || !Flush()) return Fd < 0 ? (Fail("the file is not open"), -1) : -1;
  struct stat st {};
  if (fstat(Fd, &st) != 0) {
    FailErrno(errno);
    return -1;
  }
  return int64_t(st.st_size);
}

bool AtomicFile::Commit() {
  if (Fd < 0) return Fail("the file is not open");
  if (!Flush()) return false;
  if (fsync(Fd) != 0) return FailErrno(errno);
  if (KeepMode && fchmod(Fd, Mode) != 0) return FailErrno(errno);
  if (Unnamed && !LinkUnnamed()) return false;
  const int fd = Fd;
  Fd = -1;
  // A close can report a deferred write error (NFS); it counts like any other.
  if (::close(fd) != 0) return FailErrno(errno);
  if (std::rename(TempPath.c_str(), FinalPath.c_str()) != 0) return FailErrno(errno);
  TempPath.clear();
  // The rename is durable only once the folder is; file systems without folder sync say
  // EINVAL, which leaves nothing to do.
  const int dir = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return FailErrno(errno);
  const int synced = fsync(dir) == 0 || errno == EINVAL ? 0 : errno;
  ::close(dir);
  return synced == 0 || FailErrno(synced);
}

bool AtomicFile::LinkUnnamed() {
  // Through /proc, which needs no privilege; AT_EMPTY_PATH where /proc is missing.
  const std::string self = "/proc/self/fd/" + std::to_string(Fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TempName(Folder);
    int linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT)
      linked = linkat(Fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    if (linked == 0) {
      TempPath = name;
      return true;
    }
    if (errno != EEXIST) return FailErrno(errno);
  }
  return FailErrno(EEXIST);
}

void AtomicFile::Discard() {
  if (Fd >= 0) {
    ::close(Fd);
    Fd = -1;
  }
  if (!TempPath.empty()) {
    ::unlink(TempPath.c_str());
    TempPath.clear();
  }
  Buffer.clear();
}
