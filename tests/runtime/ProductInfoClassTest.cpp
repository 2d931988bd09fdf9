// The product record a game fills in for its about box and logs.
#include <gtest/gtest.h>

#include "core/Variant.h"
#include "runtime/ProductInfoClass.h"

namespace kvx {
namespace {

TEST(ProductInfoTest, StartsEmptyAndKeepsWhatIsWritten) {
  Ref<ProductInfoClass> info = MakeRef<ProductInfoClass>();
  EXPECT_EQ(info->Major, 0);
  EXPECT_EQ(info->ReleaseType, kvxReleaseTypeConstants::R_NOTASSIGNED);
  EXPECT_TRUE(info->ProductName.empty());
  info->LetProperty(u"ReleaseType", Variant(Long{3}));
  info->LetProperty(u"CompanyName", Variant(u"KVX"));
  EXPECT_EQ(info->ReleaseType, kvxReleaseTypeConstants::R_COMPLETE);
  EXPECT_EQ(info->GetProperty(u"companyname"), Variant(u"KVX"));
}

}  // namespace
}  // namespace kvx
