#include "storage/RecordFiles.h"

#include <cstring>

#include "storage/PCKFileClass.h"

namespace kvx {

RecordFiles::RecordFiles(PCKFileClass& file, std::string_view what) {
  LibraryRecord::MemorySource source(file.Bytes());
  LibraryRecord record = LibraryRecord::ReadDirectory(source, false, what, LibraryRecord::Names::kLeftInRecord);
  // The record is whole: only now is anything kept. The block length is judged before the
  // bytes are shared, as the files made later must be kept alike.
  const std::size_t blockLength = file.SharedBlockLength();
  ByteStore::SharedBytes shared = file.ShareBytes();
  record_ = std::move(shared.block);
  bytes_ = shared.data;
  libraryName_ = std::move(record.libraryName);
  entries_ = std::move(record.entries);
  // The runs are fixed now, so a file's block does not depend on which files were made first.
  // (A record whose files all share it, each level of a nested chain, needs no list.)
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const LibraryRecord::Entry& entry = entries_[i];
    if (entry.size == 0 || LibraryRecord::SharesBlock(entry.size, blockLength)) continue;
    const auto offset = static_cast<std::size_t>(entry.offset);
    const auto end = offset + static_cast<std::size_t>(entry.size);
    if (runs_.empty() || end > runs_.back().to) {
      // A new run: this entry and the small ones straight after it, up to the block size
      // (or this entry alone when it is larger). Contents lie back to back in the record.
      Run run{offset, end, {}};
      for (std::size_t j = i + 1; j < entries_.size(); ++j) {
        const LibraryRecord::Entry& next = entries_[j];
        if (next.size == 0) continue;
        const auto nextEnd = static_cast<std::size_t>(next.offset + next.size);
        if (LibraryRecord::SharesBlock(next.size, blockLength) || nextEnd - offset > LibraryRecord::kGatherBytes) break;
        run.to = nextEnd;
      }
      runs_.push_back(std::move(run));
    }
    if (runOf_.empty()) runOf_.assign(entries_.size(), kNoRun);
    runOf_[i] = static_cast<std::uint32_t>(runs_.size() - 1);
  }
  file.LockFile(LM_READ);
  file.UnlockFile();
}

Ref<PCKFileClass> RecordFiles::Make(std::size_t index) {
  const LibraryRecord::Entry& entry = entries_[index];
  String name = LibraryRecord::NameOf(entry, bytes_);
  const auto offset = static_cast<std::size_t>(entry.offset);
  const auto size = static_cast<std::size_t>(entry.size);
  if (size == 0) return MakeRef<PCKFileClass>(std::move(name), ByteStore::Block{}, std::span<const Byte>());
  if (runOf_.empty() || runOf_[index] == kNoRun) {
    return MakeRef<PCKFileClass>(std::move(name), record_, bytes_.subspan(offset, size));
  }
  Run& run = runs_[runOf_[index]];
  if (!run.block) {
    ByteStore::FreshBlock block = ByteStore::NewBlock(run.to - run.from);
    std::memcpy(block.data, bytes_.data() + run.from, run.to - run.from);
    run.block = std::move(block.block);
  }
  return MakeRef<PCKFileClass>(std::move(name), run.block, run.block.bytes.subspan(offset - run.from, size));
}

StringView RecordFiles::Name(std::size_t index, String& scratch) const {
  const LibraryRecord::Entry& entry = entries_[index];
  ByteStore::DecodeTextInto(bytes_.data() + entry.nameAt, static_cast<std::size_t>(entry.nameBytes), scratch);
  return scratch;
}

}  // namespace kvx
