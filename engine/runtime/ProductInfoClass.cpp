/*
 * Lists the product record's version numbers, release type and descriptive texts in its member
 * table under their field names, and registers the class with the class registry.
 */
#include "runtime/ProductInfoClass.h"

#include "core/ClassRegistry.h"

namespace kvx {

KVX_DEFINE_MEMBERS(ProductInfoClass, Object) {
  using C = ProductInfoClass;
  return {
      Field<&C::Major>(u"Major"),
      Field<&C::Minor>(u"Minor"),
      Field<&C::Revision>(u"Revision"),
      Field<&C::ReleaseType>(u"ReleaseType"),
      Field<&C::ProductName>(u"ProductName"),
      Field<&C::CreatorName>(u"CreatorName"),
      Field<&C::CompanyName>(u"CompanyName"),
      Field<&C::Comments>(u"Comments"),
  };
}
KVX_REGISTER_CLASS(ProductInfoClass)

}  // namespace kvx
