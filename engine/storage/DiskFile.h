// DiskFile: the file-system edge of the storage classes. Paths of the object interface are
// UTF-16 and may use either separator ("C:\maps\Map.Bmp", "/home/me/Map.Bmp"); the name part
// is what follows the last separator. Failures raise kvx::Error with the path and the
// system's reason: 53 file not found, 75 access denied, 76 path not found, 61 disk full,
// 57 any other input/output error.
//
// An open DiskFile reads piecewise (the virtual disk); the static helpers read a whole file,
// replace a file atomically and list a directory. Every byte read from disk through this
// class is counted, so tests can show that an operation read only what it should.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/Types.h"

namespace kvx {

class DiskFile {
 public:
  // Opens an existing file for reading.
  explicit DiskFile(StringView path);
  ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  std::int64_t Length() const noexcept { return length_; }
  // Reads exactly out.size() bytes at offset; error 57 when the file ends first.
  void ReadAt(std::int64_t offset, std::span<Byte> out);

  static std::string NativePath(StringView path);
  static String NamePart(StringView path);

  // The whole file; error 6 when it is larger than a PCK file can hold (2 GiB - 1).
  static std::vector<Byte> ReadWhole(StringView path);
  static std::vector<Byte> ReadWholeNative(const std::string& nativePath);

  // Writes the bytes to a new file beside the target, flushes it and renames it over the
  // target, so a failure part-way leaves the old file whole. A symbolic link is written
  // through to the file it names.
  static void WriteReplacing(StringView path, std::span<const Byte> bytes);

  // Names of the plain, non-hidden files of a directory (no directories, no dot files), in
  // byte order of their UTF-8 names so a directory always imports in the same order. The
  // path may end with a separator or not.
  static std::vector<std::string> PlainFileNames(StringView directory);
  // The native path of an entry of that directory.
  static std::string JoinNative(StringView directory, const std::string& name);

  // Bytes read from disk by this class since the process started.
  static std::uint64_t BytesRead() noexcept;

 private:
  std::string path_;
  int fd_ = -1;
  std::int64_t length_ = 0;
};

}  // namespace kvx
