// PendingLibraryFiles: a library's files as its group's maker of members made on first
// access: importing a record of thousands of files makes none of them until one is asked for.
#pragma once

#include <string_view>

#include "containers/PendingMembers.h"
#include "storage/RecordFiles.h"

namespace kvx {

class PCKFileClass;

class PendingLibraryFiles final : public PendingMembers {
 public:
  PendingLibraryFiles(PCKFileClass& record, std::string_view what) : files_(record, what) {}

  ObjectRef Make(std::size_t index) override;
  const RecordFiles& Files() const noexcept { return files_; }

 private:
  RecordFiles files_;
};

}  // namespace kvx
