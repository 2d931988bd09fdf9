// A record describing a product: version, release type and names.
#pragma once

#include "core/EngineEnumerations.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class ProductInfoClass : public Object {
  KVX_OBJECT(ProductInfoClass)

  Long Major = 0;
  Long Minor = 0;
  Long Revision = 0;
  kvxReleaseTypeConstants ReleaseType = kvxReleaseTypeConstants::R_NOTASSIGNED;
  String ProductName;
  String CreatorName;
  String CompanyName;
  String Comments;
};

}  // namespace kvx
