#include "storage/DiskFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "core/Error.h"
#include "core/StringUtil.h"
#include "storage/ByteStore.h"

namespace kvx {

namespace {

constexpr Long kDiskFull = 61;
constexpr Long kAccessDenied = 75;

std::atomic<std::uint64_t> bytesRead{0};

[[noreturn]] void failWith(int err, const char* action, const std::string& path) {
  Long number = ErrorNumber::DeviceIoError;
  switch (err) {
    case ENOENT:
      number = ErrorNumber::FileNotFound;
      break;
    case ENOTDIR:
      number = ErrorNumber::PathNotFound;
      break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      number = kAccessDenied;
      break;
    case ENOSPC:
    case EDQUOT:
      number = kDiskFull;
      break;
    default:
      break;
  }
  std::string text = std::string(action) + " \"" + path + "\": " + std::strerror(err);
  ThrowError(number, text);
}

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

int openForReading(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) failWith(errno, "Cannot open", path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    failWith(err ? err : EINVAL, "Cannot read", path);
  }
  return fd;
}

// Reads exactly n bytes at offset or fails.
void readFully(int fd, const std::string& path, std::int64_t offset, Byte* out, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, out, std::min<std::size_t>(n, 1u << 30), static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      failWith(errno, "Cannot read", path);
    }
    if (got == 0) ThrowError(ErrorNumber::DeviceIoError, "Cannot read \"" + path + "\": the file ended early");
    bytesRead += static_cast<std::uint64_t>(got);
    out += got;
    offset += got;
    n -= static_cast<std::size_t>(got);
  }
}

void writeFully(int fd, const std::string& path, const Byte* data, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, data, std::min<std::size_t>(n, 1u << 30));
    if (put < 0) {
      if (errno == EINTR) continue;
      failWith(errno, "Cannot write", path);
    }
    data += put;
    n -= static_cast<std::size_t>(put);
  }
}

// The file a path names, following symbolic links, so replacing a link's target keeps the link.
std::string resolveTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (real) return real.get();
  }
  return path;
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string DiskFile::NativePath(StringView path) {
  std::string native = ToUtf8(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

String DiskFile::NamePart(StringView path) {
  const auto at = std::find_if(path.rbegin(), path.rend(), isSeparator);
  return String(at.base(), path.end());
}

DiskFile::DiskFile(StringView path) : path_(NativePath(path)) {
  fd_ = openForReading(path_);
  struct stat st {};
  ::fstat(fd_, &st);
  length_ = static_cast<std::int64_t>(st.st_size);
}

DiskFile::~DiskFile() {
  if (fd_ >= 0) ::close(fd_);
}

void DiskFile::ReadAt(std::int64_t offset, std::span<Byte> out) {
  if (offset < 0 || offset > length_ || static_cast<std::int64_t>(out.size()) > length_ - offset) {
    ThrowError(ErrorNumber::DeviceIoError, "Cannot read \"" + path_ + "\": the read runs past the end of the file");
  }
  readFully(fd_, path_, offset, out.data(), out.size());
}

std::vector<Byte> DiskFile::ReadWhole(StringView path) { return ReadWholeNative(NativePath(path)); }

std::vector<Byte> DiskFile::ReadWholeNative(const std::string& nativePath) {
  const int fd = openForReading(nativePath);
  struct stat st {};
  ::fstat(fd, &st);
  if (st.st_size > std::numeric_limits<Long>::max()) {
    ::close(fd);
    ThrowError(ErrorNumber::Overflow, "Cannot read \"" + nativePath + "\": " + std::to_string(st.st_size) +
                                          " bytes exceed the largest PCK file (2147483647 bytes)");
  }
  std::vector<Byte> bytes;
  try {
    ByteStore::Reserve(bytes, static_cast<std::size_t>(st.st_size));
    bytes.resize(static_cast<std::size_t>(st.st_size));
    readFully(fd, nativePath, 0, bytes.data(), bytes.size());
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return bytes;
}

void DiskFile::WriteReplacing(StringView path, std::span<const Byte> bytes) {
  const std::string target = resolveTarget(NativePath(path));
  static std::atomic<unsigned> serial{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = target + ".kvx-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt > 100))
      failWith(errno == ENOENT ? ENOTDIR : errno, "Cannot create", target);
  }
  try {
    writeFully(fd, temp, bytes.data(), bytes.size());
    if (::fsync(fd) != 0) failWith(errno, "Cannot write", target);
    if (::close(fd) != 0) {
      fd = -1;
      failWith(errno, "Cannot write", target);
    }
    fd = -1;
    if (::rename(temp.c_str(), target.c_str()) != 0) failWith(errno, "Cannot replace", target);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  // Make the rename itself durable; a directory that cannot be synced is no failure of ours.
  const int dir = ::open(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::string DiskFile::JoinNative(StringView directory, const std::string& name) {
  std::string dir = NativePath(directory);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + name;
}

std::vector<std::string> DiskFile::PlainFileNames(StringView directory) {
  std::string dir = NativePath(directory);
  if (dir.empty()) dir.push_back('.');  // not = ".": a false -Wrestrict of g++ 12 at -O3
  struct CloseDir {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> listing(::opendir(dir.c_str()));
  if (!listing) failWith(errno == ENOENT ? ENOTDIR : errno, "Cannot list", dir);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;  // hidden, and the . and .. entries
    struct stat st {};
    const std::string full = JoinNative(directory, name);
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::uint64_t DiskFile::BytesRead() noexcept { return bytesRead.load(); }

}  // namespace kvx
