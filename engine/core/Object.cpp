#include "core/Object.h"

#include <climits>

#include "core/Error.h"
#include "core/MemberName.h"
#include "core/MemberTable.h"
#include "core/StringUtil.h"
#include "core/Variant.h"

namespace kvx {

Object::~Object() = default;

void Object::Destroy() const noexcept {
  // A destructor may hand out and drop references to the dying object (an engine raises
  // its ShuttingDown event from its destructor). A large artificial count keeps those
  // balanced pairs from deleting it a second time.
  refs_ = LONG_MAX / 2;
  delete this;
}

const MemberTable& Object::StaticMembers() {
  static const MemberTable table;
  return table;
}

const MemberTable& Object::Members() const { return StaticMembers(); }

namespace {
[[noreturn]] void throwMissing(const Object& obj, StringView member) {
  std::string text = "Object doesn't support this property or method: ";
  text += ToUtf8(obj.ClassName());
  text += ".";
  text += ToUtf8(member);
  throw Error(ErrorNumber::MemberNotSupported, text);
}
}  // namespace

void Object::ThrowMissingMember(StringView member) const { throwMissing(*this, member); }

Variant Object::Invoke(StringView member, std::span<Variant> args) {
  const MemberDef* m = Members().Find(member);
  if (m == nullptr || m->get == nullptr) throwMissing(*this, member);
  return m->get(*this, args);
}

Variant Object::GetProperty(StringView member) {
  const MemberDef* m = Members().Find(member);
  if (m == nullptr || m->get == nullptr) throwMissing(*this, member);
  return m->get(*this, {});
}

void Object::LetProperty(StringView member, const Variant& value, std::span<Variant> index) {
  const MemberDef* m = Members().Find(member);
  if (m == nullptr) throwMissing(*this, member);
  if (m->let == nullptr) {
    throw Error(ErrorNumber::PropertyIsReadOnly,
                String(u"Can't assign to read-only property ") + String(member) + u" of " + String(ClassName()));
  }
  m->let(*this, index, value);
}

bool Object::HasMember(StringView member) const { return Members().Find(member) != nullptr; }

StringView ClassNameOf(const Object* obj) { return obj ? obj->ClassName() : StringView(u"Nothing"); }

}  // namespace kvx
