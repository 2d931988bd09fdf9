#include "core/Object.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <typeinfo>
#include <utility>

#include "core/Error.h"
#include "core/MemberName.h"
#include "core/MemberTable.h"
#include "core/NameCache.h"
#include "core/StringUtil.h"
#include "core/Variant.h"

namespace kvx {

namespace {

[[noreturn]] void lifetimeFault(const char* what, const Object& obj) noexcept {
  // The class name is unavailable here (the derived parts are gone); the address and the
  // references still held are what a debugger needs.
  std::fprintf(stderr, "kvx: %s (object %p, %ld references held)\n", what, static_cast<const void*>(&obj),
               obj.RefCount());
  std::abort();
}

std::atomic<std::thread::id> objectThread{};

}  // namespace

namespace detail {

WeakBlock* WeakBlockOf(const Object& obj) {
  if (obj.weak_ == nullptr) obj.weak_ = new WeakBlock{&obj, 1};
  return obj.weak_;
}

void ReleaseWeakBlock(WeakBlock* block) noexcept {
  if (--block->holders == 0) delete block;
}

void CheckObjectThread() noexcept {
  const std::thread::id bound = objectThread.load(std::memory_order_relaxed);
  if (bound != std::thread::id() && bound != std::this_thread::get_id()) {
    std::fprintf(stderr, "kvx: an engine object was used off the engine's thread\n");
    std::abort();
  }
}

void CheckAdoptable(const Object& obj) noexcept {
  if (obj.IsCounted()) lifetimeFault("an object already owned by a count was adopted again", obj);
}

}  // namespace detail

void BindObjectThread() noexcept { objectThread.store(std::this_thread::get_id(), std::memory_order_relaxed); }
void UnbindObjectThread() noexcept { objectThread.store(std::thread::id(), std::memory_order_relaxed); }

Object::~Object() {
  if (weak_ != nullptr) expireWeak();
#ifndef NDEBUG
  // Every reference taken while the object was destroyed must have been given back, and an
  // object that no count owns must not end while references to it remain: either would
  // leave a reference to freed memory.
  if (refs_ >= kDying / 2 && refs_ < kUncounted / 2) {
    if (refs_ != kDying) lifetimeFault("a reference taken during a destruction was kept", *this);
  } else if (refs_ >= kUncounted / 2) {
    if (refs_ != kUncounted) lifetimeFault("an object that no count owns ended while still referenced", *this);
  } else {
    lifetimeFault("a counted object was deleted while references remained", *this);
  }
#endif
}

long Object::RefCount() const noexcept {
  if (refs_ >= kUncounted / 2) return refs_ - kUncounted;
  if (refs_ >= kDying / 2) return refs_ - kDying;
  return refs_;
}

void Object::expireWeak() const noexcept {
  weak_->object = nullptr;
  detail::ReleaseWeakBlock(std::exchange(weak_, nullptr));
}

void Object::Destroy() const noexcept {
  // Whole again for the release step: what it takes and gives back must not end the object
  // inside the step.
  refs_ = 1;
  const_cast<Object*>(this)->LastReferenceReleased();
  if (--refs_ != 0) return;  // the step handed out a reference that lives on
  // The object has ended for everyone who names it weakly before any destructor runs, so a
  // part that looks at its owner during the teardown finds it gone rather than half freed.
  refs_ = kDying;
  if (weak_ != nullptr) expireWeak();
  delete this;
}

const MemberTable& Object::StaticMembers() {
  static const MemberTable table(MemberTable::kClassWide, nullptr, {});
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

namespace {

// A name the inline probe did not find: remembered with its letters in another case, or
// looked up in the table (and remembered when the table is class-wide).
[[gnu::noinline]] const MemberDef* findUnremembered(const Object& obj, StringView name) noexcept {
  const std::type_info* cls = &typeid(obj);
  const NameCache::Entry& hit = NameCache::EntryFor(cls, name);
  if (NameCache::IsFor(hit, cls, name) && SameMemberName(hit.spelling, name.data(), name.size())) return hit.def;
  const MemberTable& table = obj.Members();
  const MemberDef* def = table.Find(name);
  if (def != nullptr && table.ClassWide()) NameCache::Remember(obj, name, *def);
  return def;
}

const MemberDef* findMember(const Object& obj, StringView name) noexcept {
  const std::type_info* cls = &typeid(obj);
  const NameCache::Entry& hit = NameCache::EntryFor(cls, name);
  return NameCache::Holds(hit, cls, name) ? hit.def : findUnremembered(obj, name);
}

}  // namespace

Variant Object::invokeUnremembered(StringView member, std::span<Variant> args) {
  const MemberDef* m = findUnremembered(*this, member);
  if (m == nullptr || m->get == nullptr) throwMissing(*this, member);
  return m->get(*this, args);
}

void Object::LetProperty(StringView member, const Variant& value, std::span<Variant> index) {
#ifndef NDEBUG
  detail::CheckObjectThread();
#endif
  const MemberDef* m = findMember(*this, member);
  if (m == nullptr) throwMissing(*this, member);
  if (m->let == nullptr) {
    throw Error(ErrorNumber::PropertyIsReadOnly,
                String(u"Can't assign to read-only property ") + String(member) + u" of " + String(ClassName()));
  }
  m->let(*this, index, value);
}

bool Object::HasMember(StringView member) const { return findMember(*this, member) != nullptr; }

StringView ClassNameOf(const Object* obj) { return obj ? obj->ClassName() : StringView(u"Nothing"); }

}  // namespace kvx
