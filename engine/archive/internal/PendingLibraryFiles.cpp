/*
 * Makes a library's member from its record entry on demand, as an object reference.
 */
#include "archive/internal/PendingLibraryFiles.h"

#include "storage/PCKFileClass.h"

namespace kvx {

ObjectRef PendingLibraryFiles::Make(std::size_t index) { return ObjectRef(files_.Make(index)); }

}  // namespace kvx
