// Weak references: they name an object without keeping it, read as empty once it has ended
// (including while its destructors run), and work as by-name fields.
#include <gtest/gtest.h>

#include <functional>

#include "core/Error.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Variant.h"
#include "core/WeakRef.h"

namespace kvx {

// A part that names its owner; the owner holds the part.
class WeakPartClass : public Object {
  KVX_OBJECT(WeakPartClass)
  WeakRef<Object> ParentObject;
  // Stays -1 until an owner holding this part is destroyed; then 0 means the weak name already
  // read empty and 1 that it was still live.
  Long Seen = -1;  // what the part saw of its owner while the owner ended
};

class WeakOwnerClass : public Object {
  KVX_OBJECT(WeakOwnerClass)
  WeakOwnerClass() = default;
  ~WeakOwnerClass() override {
    // Part is still usable here because members are destroyed only after the destructor's body has
    // run. The result is written into the part, which can outlive the owner, since nothing could
    // read it from the owner afterwards. An owner without a part records nothing.
    if (Part) Part->Seen = Part->ParentObject.Expired() ? 0 : 1;
  }
  Ref<WeakPartClass> Part;
};

// Its weak field accepts one class only, unlike ParentObject, which is a WeakRef<Object>. That
// gives the by-name write below something to refuse.
class WeakNarrowClass : public Object {
  KVX_OBJECT(WeakNarrowClass)
  WeakRef<WeakOwnerClass> Owner;
};

KVX_DEFINE_MEMBERS(WeakNarrowClass, Object) {
  using C = WeakNarrowClass;
  return {Field<&C::Owner>(u"Owner")};
}
KVX_DEFINE_MEMBERS(WeakPartClass, Object) {
  using C = WeakPartClass;
  return {Field<&C::ParentObject>(u"ParentObject"), Field<&C::Seen>(u"Seen")};
}
KVX_DEFINE_MEMBERS(WeakOwnerClass, Object) {
  using C = WeakOwnerClass;
  return {Field<&C::Part>(u"Part")};
}

namespace {

TEST(WeakRefTest, NamesWithoutKeepingAndEmptiesWhenTheObjectEnds) {
  Ref<WeakOwnerClass> owner = MakeRef<WeakOwnerClass>();
  WeakRef<WeakOwnerClass> weak(owner);
  WeakRef<WeakOwnerClass> copy = weak;
  // Assigned rather than constructed, and from a Ref to a derived class, so the conversion to a
  // weak name of the base class is exercised too.
  WeakRef<Object> widened;
  widened = owner;
  EXPECT_EQ(owner->RefCount(), 1) << "weak references take no count";
  EXPECT_EQ(weak.Get().Get(), owner.Get());
  EXPECT_FALSE(weak.Expired());

  // This drops the only counted reference, so the object ends here and all three weak names must
  // empty together, the copy included.
  owner = nullptr;
  for (const WeakRef<WeakOwnerClass>* w : {&weak, &copy}) {
    EXPECT_TRUE(w->Expired());
    EXPECT_FALSE(w->Get());
    EXPECT_TRUE(*w == nullptr);
  }
  EXPECT_TRUE(widened.Expired());
}

TEST(WeakRefTest, ReadsEmptyWhileItsObjectIsBeingDestroyed) {
  Ref<WeakPartClass> part = MakeRef<WeakPartClass>();
  {
    // The part is made outside this block and the owner inside it, so the owner ends at the
    // closing brace while the part survives to be asked what it saw. The link back to the owner is
    // weak, so the two do not keep each other alive.
    Ref<WeakOwnerClass> owner = MakeRef<WeakOwnerClass>();
    owner->Part = part;
    part->ParentObject = owner;
  }
  EXPECT_EQ(part->Seen, 0) << "the owner's destructor saw its own weak name still live";
  EXPECT_TRUE(part->ParentObject.Expired());
}

TEST(WeakRefTest, AnObjectOutsideACountAlsoEndsItsWeakNames) {
  WeakRef<WeakPartClass> weak;
  {
    // No Ref ever holds this object; it ends with its scope, not by a count reaching zero. The
    // weak name must empty all the same.
    WeakPartClass onStack;
    weak = &onStack;
    // Live() is compared as a plain pointer, so the check itself does not put a stack object under
    // a reference count.
    EXPECT_EQ(weak.Live(), &onStack);
  }
  EXPECT_TRUE(weak.Expired());
}

TEST(WeakRefTest, AssignResetAndCompare) {
  Ref<WeakPartClass> a = MakeRef<WeakPartClass>();
  Ref<WeakPartClass> b = MakeRef<WeakPartClass>();
  WeakRef<WeakPartClass> w(a);
  struct Case {
    const char* what;
    bool got;
    bool want;
  };
  // The comparisons run while this array is built, with a and b both alive. The loop afterwards
  // only reports the stored results, so later changes to w cannot affect them.
  const Case cases[] = {
      {"weak == its Ref", w == a, true},
      {"Ref == weak", a == w, true},
      {"weak == another Ref", w == b, false},
      {"weak == nullptr while alive", w == nullptr, false},
      {"weak == raw pointer", w == a.Get(), true},
      {"weak == a weak copy", w == WeakRef<WeakPartClass>(a), true},
      {"weak == a weak of another", w == WeakRef<WeakPartClass>(b), false},
      {"empty weak == nullptr", WeakRef<WeakPartClass>() == nullptr, true},
      {"empty weak == empty Ref", WeakRef<WeakPartClass>() == Ref<WeakPartClass>(), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  w = b.Get();
  EXPECT_EQ(w.Get(), b);
  w.Reset();
  EXPECT_TRUE(w.Expired());
  w = a;
  w = nullptr;
  EXPECT_TRUE(w.Expired());

  // An ended object compares equal to nothing but nullptr, even a new object at its address.
  w = a;
  // The weak name takes no count, so this ends the object w names. The next allocation may reuse
  // the same memory, which is why comparing addresses alone would not be enough to tell the two
  // objects apart.
  a = nullptr;
  Ref<WeakPartClass> again = MakeRef<WeakPartClass>();
  EXPECT_FALSE(w == again);
  EXPECT_TRUE(w == nullptr);
}

TEST(WeakRefTest, MovedFromIsEmptyAndTheTargetKeepsTheName) {
  Ref<WeakPartClass> a = MakeRef<WeakPartClass>();
  WeakRef<WeakPartClass> w(a);
  WeakRef<WeakPartClass> moved = std::move(w);
  EXPECT_TRUE(w.Expired());  // NOLINT(bugprone-use-after-move): moved-from state is defined
  EXPECT_EQ(moved.Get(), a);
  WeakRef<WeakPartClass> target;
  // The line above moved by construction; this one moves by assignment into an existing, empty
  // weak name.
  target = std::move(moved);
  EXPECT_EQ(target.Get(), a);
}

TEST(WeakRefTest, ByNameFieldReadsWritesAndEmpties) {
  Ref<WeakPartClass> part = MakeRef<WeakPartClass>();
  // A weak field that names no object reads by name as Nothing instead of raising an error.
  EXPECT_TRUE(part->GetProperty(u"ParentObject").ToObject().IsNothing());
  {
    Ref<WeakOwnerClass> owner = MakeRef<WeakOwnerClass>();
    part->LetProperty(u"ParentObject", Variant(owner));
    EXPECT_EQ(owner->RefCount(), 1) << "a by-name write of a weak field took a count";
    EXPECT_EQ(part->GetProperty(u"ParentObject").ToObject().Get(), owner.Get());
  }
  // The owner ended with the block above, so the same by-name read gives Nothing again without
  // anyone having cleared the field.
  EXPECT_TRUE(part->GetProperty(u"ParentObject").ToObject().IsNothing());
  part->LetProperty(u"ParentObject", Variant(nullptr));
  EXPECT_TRUE(part->ParentObject.Expired());
}

TEST(WeakRefTest, ByNameFieldRefusesAnObjectOfAnotherClass) {
  // The owner field is typed: storing an object of another class is error 13 and keeps
  // what was there.
  Ref<WeakNarrowClass> narrow = MakeRef<WeakNarrowClass>();
  Ref<WeakOwnerClass> right = MakeRef<WeakOwnerClass>();
  narrow->LetProperty(u"Owner", Variant(right));
  Ref<WeakPartClass> wrong = MakeRef<WeakPartClass>();
  try {
    // This write has to throw. FAIL() on the next line is reached only if it does not, so a write
    // that is silently accepted also fails the test.
    narrow->LetProperty(u"Owner", Variant(wrong));
    FAIL() << "stored an object of another class";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 13);
  }
  // The Ref named right is still in scope and keeps the first object alive. An empty field here
  // would therefore mean that the refused write had cleared it.
  EXPECT_EQ(narrow->Owner.Get(), right);
}

}  // namespace
}  // namespace kvx
