/*
 * Keeps only a library file's directory in memory and goes back to the disk for the rest. Choosing
 * a disk file stores its path and fills the name list; fetching one file reads the directory
 * again, then that file's bytes at the offset found there. Changes go through a whole
 * PCKLibraryClass: load, alter, save, then reread the directory so the names shown match the disk.
 * SetDiskFile has to come first, since the other public operations raise an error until a path is
 * chosen.
 */
#include "archive/PCKVirtualDiskClass.h"

#include <algorithm>

#include "archive/LibraryRecord.h"
#include "archive/PCKLibraryClass.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/StringUtil.h"
#include "storage/DiskFile.h"

namespace kvx {

namespace {

// Reads a disk file piecewise, reading ahead only as far as the directory reader allows, so
// that fetching one file never touches the contents of the others.
class DiskSource final : public LibraryRecord::Source {
 public:
  explicit DiskSource(DiskFile& file) : file_(file) {}
  std::int64_t Length() const override { return file_.Length(); }

  void Read(std::int64_t offset, std::span<Byte> out) override {
    const std::int64_t end = offset + static_cast<std::int64_t>(out.size());
    const std::int64_t held = bufferStart_ + static_cast<std::int64_t>(buffer_.size());
    // A request wholly inside the buffer costs no disk read; a step back before its start drops
    // it.
    if (offset < bufferStart_ || end > held) {
      // Keep the bytes already read from offset on, and read only what follows them.
      std::vector<Byte> next;
      if (offset >= bufferStart_ && offset < held)
        next.assign(buffer_.begin() + (offset - bufferStart_), buffer_.end());
      const std::int64_t have = offset + static_cast<std::int64_t>(next.size());
      // With bytes 0 to 99 of a long file held, a request for 20 bytes at 90 keeps 10 and reads on
      // from 100. A read-ahead limit of 500 makes target 500; a limit of 50 leaves it at 110, just
      // the bytes asked for.
      const std::int64_t target = std::min(std::max(end, std::min(offset + kChunk, readAheadLimit_)), file_.Length());
      next.resize(static_cast<std::size_t>(target - offset));
      file_.ReadAt(have, std::span<Byte>(next).subspan(static_cast<std::size_t>(have - offset)));
      buffer_ = std::move(next);
      bufferStart_ = offset;
    }
    std::copy_n(buffer_.begin() + (offset - bufferStart_), out.size(), out.begin());
  }

 private:
  static constexpr std::int64_t kChunk = 64 * 1024;
  DiskFile& file_;
  std::vector<Byte> buffer_;
  std::int64_t bufferStart_ = 0;
};

LibraryRecord readRecordDirectory(DiskFile& disk, const String& path) {
  DiskSource source(disk);
  return LibraryRecord::ReadDirectory(source, true, "library file \"" + ToUtf8(path) + "\"");
}

}  // namespace

void PCKVirtualDiskClass::requireDisk(const char* operation) const {
  if (!hasDiskFile_) {
    ThrowError(ErrorNumber::InvalidArgument,
               std::string("PCKVirtualDiskClass.") + operation + ": no disk file has been chosen with SetDiskFile");
  }
}

void PCKVirtualDiskClass::readDirectory() {
  Contents->Clear();
  DiskFile disk(diskFile_);
  LibraryRecord record = readRecordDirectory(disk, diskFile_);
  // Assigned only once the directory has been read, so a failed read leaves the earlier name
  // beside an empty Contents.
  LibraryName = std::move(record.libraryName);
  for (auto& entry : record.entries) Contents->Add(Variant(std::move(entry.name)));
}

void PCKVirtualDiskClass::SetDiskFile(const String& FName) {
  diskFile_ = FName;
  // Set before the read, so a path whose directory cannot be read stays chosen and later calls try
  // it again.
  hasDiskFile_ = true;
  readDirectory();
}

Ref<PCKFileClass> PCKVirtualDiskClass::StoredFile(const String& FName) const {
  requireDisk("StoredFile");
  DiskFile disk(diskFile_);
  // Read afresh because Contents holds names without offsets.
  const LibraryRecord record = readRecordDirectory(disk, diskFile_);
  const LibraryRecord::Entry* entry = record.Find(FName);
  if (!entry) return Ref<PCKFileClass>();
  std::vector<Byte> bytes(static_cast<std::size_t>(entry->size));
  disk.ReadAt(entry->offset, bytes);
  auto file = MakeRef<PCKFileClass>();
  file->Filename = FName;
  file->SetContents(std::move(bytes));
  return file;
}

void PCKVirtualDiskClass::StoreFile(const Ref<PCKFileClass>& File) {
  requireDisk("StoreFile");
  if (!File) ThrowNothing("PCKVirtualDiskClass.StoreFile needs a PCK file");
  auto library = PCKLibraryClass::NewFromDisk(diskFile_);
  // On a disk of A, B and C, storing b leaves A, C, b. The disk file is rewritten even when the
  // name is unknown.
  library->StoreFile(File);
  library->SavePCKLibrary(diskFile_);
  readDirectory();
}

void PCKVirtualDiskClass::DeleteFile(const String& FName) {
  requireDisk("DeleteFile");
  auto library = PCKLibraryClass::NewFromDisk(diskFile_);
  auto& group = *library->LibraryFilesGroup;
  for (Long i = 1; i <= group.Count; ++i) {
    auto file = group.StoredAs<PCKFileClass>(i);
    if (file && EqualsIgnoreCase(file->Filename, FName)) {
      group.Remove(i);
      // Stopping here keeps any later file of the same name.
      break;
    }
  }
  library->SavePCKLibrary(diskFile_);
  readDirectory();
}

KVX_DEFINE_MEMBERS(PCKVirtualDiskClass, Object) {
  using C = PCKVirtualDiskClass;
  return {
      Field<&C::Contents>(u"Contents"),        Field<&C::LibraryName>(u"LibraryName"),
      Method<&C::SetDiskFile>(u"SetDiskFile"), ReadOnlyProperty<&C::StoredFile>(u"StoredFile"),
      Method<&C::StoreFile>(u"StoreFile"),     Method<&C::DeleteFile>(u"DeleteFile"),
  };
}

KVX_REGISTER_CLASS(PCKVirtualDiskClass)

}  // namespace kvx
