// Reading the saved records of the display classes (images, fonts, font characters): a PCK
// library of member files, the first holding values in the engine's encoding. Anything
// wrong with the data -- too few files, a value missing, truncated or of the wrong kind --
// is error 321 naming the record and what is wrong with it. Nothing is changed by a reader:
// callers read everything first and assign afterwards, so a refused record leaves the
// target as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Ref.h"
#include "core/Types.h"

namespace kvx {

class PCKFileClass;

class RecordReader {
 public:
  // The member files of the library contained in File (error 91 for Nothing); at least
  // `needed` of them.
  static std::vector<Ref<PCKFileClass>> Members(const Ref<PCKFileClass>& File, std::size_t needed,
                                                std::string_view record);

  // Reads values in order from one member file; unlocks the file when it ends.
  class Values {
   public:
    Values(PCKFileClass& file, std::string_view record);
    ~Values();
    Values(const Values&) = delete;
    Values& operator=(const Values&) = delete;

    Long ReadLong(std::string_view field);
    String ReadString(std::string_view field);

   private:
    [[noreturn]] void fail(std::string_view field, std::string_view what) const;
    PCKFileClass& file_;
    std::string record_;
  };

  [[noreturn]] static void Fail(std::string_view record, std::string_view what);
};

}  // namespace kvx
