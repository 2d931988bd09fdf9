// ObjectGroupClass: the one collection of the engine, a 1-based sequence of shared object
// references. What it asks of its members it asks by name at call time (the stored-object
// protocol: Run, Shutdown, Name, ParentObject, Save, Load, CreateDuplicate), so it knows
// nothing of their classes.
//
// Positions: a position addresses the storage, which is exactly positions 1..Count after
// every operation of the group except Clear, which keeps one spare null position (so
// StoredObjects(1) of a cleared group is Nothing). Any other position raises error 9 and
// touches nothing. Count is a public field; a caller that writes it makes operations that walk
// 1..Count raise error 9 while Count runs past the storage.
#pragma once

#include <cstddef>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "containers/BoundedArray.h"
#include "containers/PendingMembers.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Variant.h"

namespace kvx {

class LiveSlots;
class PCKFileClass;

enum kvxObjectGroupConstants : Long {
  CGERR_NOTFOUND = -1,  // the position the searches return when nothing matches
};

// o as a T, null when o is null or of another class. Members of a group are nearly always of
// exactly the class their reader expects, which typeid tells for the price of a comparison; the
// general cast runs only for the others.
template <class T>
T* MemberCast(Object* o) {
  if (!o) return nullptr;
  return typeid(*o) == typeid(T) ? static_cast<T*>(o) : dynamic_cast<T*>(o);
}

class ObjectGroupClass : public Object {
  KVX_OBJECT(ObjectGroupClass)

 public:
  ObjectGroupClass();
  ~ObjectGroupClass() override;

  Long Count = 0;         // number of stored objects
  Long NextGetIndex = 1;  // the position the next GetNext returns

  // Appends; returns the new Count. The object's ParentObject is not touched.
  Long Add(const ObjectRef& ObjToStore);
  // Inserts at 1..Count + 1 (Count + 1 appends) and then, ignoring any error, sets the
  // object's ParentObject to this group. Returns an empty Variant.
  Variant Insert(Long InsertIndex, const ObjectRef& ObjToStore);
  // Overwrites a position, releasing the old reference. Returns an empty Variant.
  Variant Replace(Long Index, const ObjectRef& ObjToStore);
  ObjectRef StoredObjects(Long Index) const;
  // The object at a position without taking a reference, checked as StoredObjects is: for
  // engine code that reads members every cycle. Valid until the group next changes.
  Object* Peek(Long Index) const {
    if (Index < 1 || static_cast<std::size_t>(Index) > stored()) checkPosition(Index, "StoredObjects position");
    return slot(Index).Get();
  }
  void LetStoredObjects(Long Index, const ObjectRef& ObjToStore);
  // The object at a position as a T; Nothing when it is of another class.
  template <class T>
  Ref<T> StoredAs(Long Index) const {
    return RefCast<T>(StoredObjects(Index));
  }
  // Removes a position of 1..Count; the later objects move down by one.
  void Remove(Long Index);
  // Remove(GetIndex_ByObject(ContainedObj)): the first position holding it goes (error 9 when
  // none does), with the same positions and order after. A world clearing its entities in any
  // order calls it once per entity: members are found through an index once plain searches
  // have cost more than building it, and a removal inside a large group leaves a hole that
  // positions count past until the holes outnumber the members, so n removals cost
  // O(n log n) in all.
  void Remove_ByObject(const ObjectRef& ContainedObj);
  // Drops every reference; Count 0 and one spare null position remain.
  void Clear();
  // Replaces the members, as Clear followed by count Adds would, by count members that maker
  // makes when each is first needed: reading a position (StoredObjects, StoredAs, GetNext)
  // makes that member alone; any other operation that reads or changes the members makes
  // all that are still unmade first. Nothing of this shows: every operation sees the same
  // objects, in the same order, as if they had been added at once.
  void FillPending(std::unique_ptr<PendingMembers> maker, Long count);
  // The maker of the members still unmade; nullptr once every member is made, or after
  // any change of the group. Lets the filler answer questions about unmade members.
  const PendingMembers* Pending() const noexcept { return pending_.get(); }
  // Whether the member at a position of 1..Count is made (always, without a maker).
  bool IsMade(Long Index) const noexcept;

  // The object at NextGetIndex, which then advances. No wrap: callers reset NextGetIndex.
  ObjectRef GetNext();

  // Searches over 1..Count in order; CGERR_NOTFOUND when nothing matches.
  Long GetIndex_ByObject(const ObjectRef& ContainedObj) const;
  // Compares each member's Name with Name as values; a member without a readable Name
  // passes its error to the caller.
  Long GetIndex_ByName(const String& Name) const;
  // The first member whose class name is ObjTypeName exactly; a null position's is "Nothing".
  Long GetIndexOfMatchingType(const String& ObjTypeName) const;
  Boolean IsContained_ByObject(const ObjectRef& Obj) const;
  // True when a member's Name equals Name. Members whose Name cannot be read (Nothing, or an
  // object without the member) cannot match and are passed over.
  Boolean IsContained_ByName(const String& Name) const;

  // Appends the other group's objects 1..its Count (taken once), sharing the references.
  void Merge(const Ref<ObjectGroupClass>& GroupToAdd);
  // A new group holding each member's CreateDuplicate, in order.
  Ref<ObjectGroupClass> CreateDuplicate() const;

  // DestArray becomes 1..Count holding shared references to the members.
  void Export(BoundedArray<ObjectRef>& DestArray) const;
  // The group becomes elements 1..UBound of SrcArray (elements below 1 are ignored).
  void Import(const BoundedArray<ObjectRef>& SrcArray);

  // Raw access for callers that walk the references without counting them. ArrayPtr is the
  // address of position 1 (0 for a group with no storage), an array of Object* slots that
  // stays valid until the group next grows, shrinks or is cleared. It makes the members
  // still unmade (see FillPending), which may raise an allocation error.
  Address ArrayPtr() const;
  // Copies the Count references as raw Object* into Count slots from DestPtr, adding no
  // reference. A null DestPtr raises error 5 unless Count is 0.
  void ExportFast(Address DestPtr) const;
  // Writes null into Elements Object* slots from ObjArrayPtr without releasing what they
  // held: the pair to ExportFast before the caller's array is destroyed.
  void KillFastExportArray(Address ObjArrayPtr, Long Elements) const;

  // Ask Run of positions 1..Count (taken once); the first error stops the broadcast and
  // reaches the caller.
  void Invoke_Run();
  // Ask Shutdown of positions 1..Count (taken once); errors are ignored. References are kept.
  void Invoke_Shutdown();

  // The record: a PCK library of the files the members' Save returns, in position order,
  // exported as one PCK file (named "NONAME", the library's default name).
  Ref<PCKFileClass> Save() const;
  // Replaces the members by objects of the one class "KVX." + ObjectType, one per file of the
  // library record, in file order: each is created through the class registry, added, and
  // asked to Load its file. A damaged record or an unknown class is refused before the group
  // is touched; a member whose Load fails stops the load there, already added.
  void Load(const String& ObjectType, const Ref<PCKFileClass>& File);

 private:
  void checkPosition(Long index, const char* what) const;
  // Count, checked to address the storage: what every walk over 1..Count relies on. The
  // storage is one run again afterwards (see settle).
  Long walkCount() const;
  void resizeTo(Long count);
  std::size_t stored() const noexcept { return slots_.size() - head_ - holeCount_; }
  // A position of an unmade member (see FillPending) is made when it is first reached.
  ObjectRef& slot(Long position) const {
    if (holes_) [[unlikely]]
      return slots_[liveSlot(position)];
    ObjectRef& r = slots_[head_ + static_cast<std::size_t>(position - 1)];
    if (pending_ && !r) [[unlikely]]
      makeMember(position);
    return r;
  }
  void makeMember(Long position) const;
  // Makes every member still unmade and drops the maker: before an operation that walks or
  // changes the storage, which then holds only made members.
  void makeAll() const;
  std::size_t liveSlot(Long position) const noexcept;
  // Closes the holes Remove_ByObject left, so the storage is positions 1..Count in a row
  // (what ArrayPtr hands out and every other change expects); the index goes with them.
  void settle() const noexcept;
  void forgetHoles() const noexcept;
  std::size_t findSlot(const Object* obj);
  void buildIndex();

  // Position i is slots_[head_ + i - 1]; the head_ slots before it are empty, left by
  // removals at the front. While holes_ is set, position i is the i-th slot that holes_
  // counts as live instead, the head_ slots among the dead. Compacting them changes no
  // position, so the const operations may (the members are mutable for it).
  mutable std::vector<ObjectRef> slots_;
  mutable std::size_t head_ = 0;
  mutable std::unique_ptr<LiveSlots> holes_;
  mutable std::size_t holeCount_ = 0;  // the slots holes_ killed
  // Member -> its slot, for Remove_ByObject; dropped by any other change of the storage.
  mutable std::unique_ptr<std::unordered_map<const Object*, std::size_t>> index_;
  std::size_t scanned_ = 0;  // slots searched by Remove_ByObject since the index was last built
  // While set, the storage is exactly positions 1..n of FillPending's batch, one run without
  // holes, and a null slot is a member not made yet (the maker never makes Nothing).
  mutable std::unique_ptr<PendingMembers> pending_;
  mutable std::size_t unmade_ = 0;  // null slots left to make while pending_ is set
};

}  // namespace kvx
