#include "containers/ObjectGroupClass.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "containers/IgnoringErrors.h"
#include "containers/StoredObjectCalls.h"
#include "containers/internal/LiveSlots.h"
#include "core/ChangeCount.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/StringUtil.h"
#include "core/MemberName.h"
#include "storage/LibraryRecord.h"
#include "storage/PCKFileClass.h"

namespace kvx {

// ArrayPtr and ExportFast hand the storage out as a plain array of Object* slots.
static_assert(sizeof(ObjectRef) == sizeof(Object*) && std::is_standard_layout_v<ObjectRef>);

KVX_DEFINE_MEMBERS(ObjectGroupClass, Object) {
  using C = ObjectGroupClass;
  return {
      Field<&C::Count>(u"Count"),
      Field<&C::NextGetIndex>(u"NextGetIndex"),
      Method<&C::Add>(u"Add"),
      Method<&C::Insert>(u"Insert"),
      Method<&C::Replace>(u"Replace"),
      ::kvx::Property<&C::StoredObjects, &C::LetStoredObjects>(u"StoredObjects"),
      Method<&C::Remove>(u"Remove"),
      Method<&C::Clear>(u"Clear"),
      Method<&C::GetNext>(u"GetNext"),
      Method<&C::GetIndex_ByObject>(u"GetIndex_ByObject"),
      Method<&C::GetIndex_ByName>(u"GetIndex_ByName"),
      Method<&C::GetIndexOfMatchingType>(u"GetIndexOfMatchingType"),
      Method<&C::IsContained_ByObject>(u"IsContained_ByObject"),
      Method<&C::IsContained_ByName>(u"IsContained_ByName"),
      Method<&C::Merge>(u"Merge"),
      Method<&C::CreateDuplicate>(u"CreateDuplicate"),
      Method<&C::Invoke_Run>(u"Invoke_Run"),
      Method<&C::Invoke_Shutdown>(u"Invoke_Shutdown"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}
KVX_REGISTER_CLASS(ObjectGroupClass)

namespace {
std::string positionText(Long index) { return "position " + std::to_string(index); }
}  // namespace

ObjectGroupClass::ObjectGroupClass() = default;
ObjectGroupClass::~ObjectGroupClass() {
  // As Clear: a member ending here that looks at its group finds it empty, not half freed.
  const std::unique_ptr<PendingMembers> maker = std::move(pending_);
  std::vector<ObjectRef> old;
  old.swap(slots_);
  head_ = 0;
  forgetHoles();
  Count = 0;
  for (auto& r : old) r.Reset();
}

namespace {
// A broadcast runs members' code, which may drop the last outside reference to the group;
// the group stays alive until the broadcast ends. (A group that no count owns, one kept by
// value, is only counted: the reference never ends it.)
Ref<const ObjectGroupClass> keepAlive(const ObjectGroupClass* group) { return Ref<const ObjectGroupClass>(group); }
}  // namespace

void ObjectGroupClass::checkPosition(Long index, const char* what) const {
  const auto size = static_cast<long long>(stored());
  if (index < 1 || index > size) ThrowOutOfRange(what, index, 1, size);
}

Long ObjectGroupClass::walkCount() const {
  makeAll();
  settle();
  if (Count < 0) ThrowError(ErrorNumber::SubscriptOutOfRange, "Count " + std::to_string(Count) + " is negative");
  if (static_cast<std::size_t>(Count) > stored()) {
    ThrowError(ErrorNumber::SubscriptOutOfRange, "Count " + std::to_string(Count) +
                                                     " runs past the group's storage of " +
                                                     std::to_string(stored()) + " positions");
  }
  return Count;
}

namespace {
// Removals by identity in a group this small move the later members down at once: that costs
// less than keeping holes, and small groups stay one run.
constexpr std::size_t kEraseUpTo = 1024;
// Plain searches of Remove_ByObject may cost this many times the group's size in all before
// the index is built: a hash insertion costs some tens of slot comparisons, and a game that
// removes one entity a cycle and adds another (which keeps the index) rarely pays for one.
constexpr std::size_t kSearchesPerIndex = 16;
constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
}  // namespace

std::size_t ObjectGroupClass::liveSlot(Long position) const noexcept {
  return holes_->Select(static_cast<std::size_t>(position));
}

void ObjectGroupClass::forgetHoles() const noexcept {
  holes_.reset();
  holeCount_ = 0;
  index_.reset();
}

void ObjectGroupClass::settle() const noexcept {
  if (!holes_) return;
  std::size_t to = 0;
  for (std::size_t from = 0; from < slots_.size(); ++from) {
    if (holes_->IsDead(from)) continue;
    if (to != from) slots_[to] = std::move(slots_[from]);
    ++to;
  }
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(to), slots_.end());  // only emptied slots
  head_ = 0;
  forgetHoles();
}

// The first live slot holding obj, as GetIndex_ByObject finds it.
std::size_t ObjectGroupClass::findSlot(const Object* obj) {
  if (!index_ && (holes_ || scanned_ > kSearchesPerIndex * stored())) buildIndex();
  if (index_) {
    const auto it = index_->find(obj);
    return it == index_->end() ? kNoSlot : it->second;
  }
  for (std::size_t at = head_; at < slots_.size(); ++at) {
    if (slots_[at].Get() != obj || (holes_ && holes_->IsDead(at))) continue;
    scanned_ += at - head_ + 1;
    return at;
  }
  scanned_ += slots_.size() - head_;
  return kNoSlot;
}

// A member held at two positions leaves the group without an index: after a removal only a
// search tells which of its positions is the first.
void ObjectGroupClass::buildIndex() {
  scanned_ = 0;
  auto index = std::make_unique<std::unordered_map<const Object*, std::size_t>>();
  index->reserve(stored());
  for (std::size_t at = head_; at < slots_.size(); ++at) {
    const Object* obj = slots_[at].Get();
    if (!obj || (holes_ && holes_->IsDead(at))) continue;
    if (!index->emplace(obj, at).second) return;
  }
  index_ = std::move(index);
}

void ObjectGroupClass::Remove_ByObject(const ObjectRef& ContainedObj) {
  makeAll();
  // Nothing, and a Count the game set apart from the storage, take the plain way: what it
  // does there (errors, the storage cut to Count) is Remove's own.
  if (!ContainedObj || Count < 0 || static_cast<std::size_t>(Count) != stored()) {
    Remove(GetIndex_ByObject(ContainedObj));
    return;
  }
  const Long count = Count;
  const std::size_t at = findSlot(ContainedObj.Get());
  if (at == kNoSlot) ThrowOutOfRange("Remove position", CGERR_NOTFOUND, 1, count);
  const bool atAnEnd = at + 1 == slots_.size() || at == head_;
  // Made before anything changes, so a failed allocation leaves the group as it was.
  if (!holes_ && !atAnEnd && stored() > kEraseUpTo) holes_ = std::make_unique<LiveSlots>(slots_.size(), head_);
  ChangeCount::Note();
  ObjectRef removed = std::move(slots_[at]);
  if (index_) index_->erase(ContainedObj.Get());
  if (!holes_ && at + 1 == slots_.size()) {
    slots_.pop_back();
  } else if (!holes_ && at == head_) {
    ++head_;  // as Remove(1): the front moves up and is reclaimed once it is half the storage
    if (head_ >= stored()) {
      slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
      index_.reset();
    }
  } else if (!holes_ && stored() <= kEraseUpTo) {
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(at));
    index_.reset();
  } else {
    holes_->Kill(at);
    holeCount_ = holes_->Holes();
    if (head_ + holeCount_ > stored()) settle();
  }
  Count = count - 1;
}

// Every change of the storage is noted: the ray keeps an index of the world's entities that
// holds while the count stands still.
void ObjectGroupClass::resizeTo(Long count) {
  ChangeCount::Note();
  slots_.resize(head_ + static_cast<std::size_t>(count));
}

Long ObjectGroupClass::Add(const ObjectRef& ObjToStore) {
  const Long count = walkCount() + 1;
  ObjectRef keep = ObjToStore;  // the argument may live in the slot that the resize drops
  resizeTo(count - 1);
  const Object* added = keep.Get();
  slots_.push_back(std::move(keep));
  // An index survives an append; a member added twice ends it (see buildIndex).
  if (index_ && added && !index_->emplace(added, slots_.size() - 1).second) index_.reset();
  Count = count;
  return Count;
}

Variant ObjectGroupClass::Insert(Long InsertIndex, const ObjectRef& ObjToStore) {
  const Long count = walkCount();
  if (InsertIndex < 1 || InsertIndex > count + 1) ThrowOutOfRange("Insert position", InsertIndex, 1, count + 1);
  ObjectRef keep = ObjToStore;
  resizeTo(count);
  index_.reset();
  slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(head_) + (InsertIndex - 1), keep);
  Count = count + 1;
  if (keep) {
    CallIgnoringErrors([&] { keep->LetProperty(u"ParentObject", Variant(Ref<ObjectGroupClass>(this))); });
  }
  return Variant();
}

Variant ObjectGroupClass::Replace(Long Index, const ObjectRef& ObjToStore) {
  LetStoredObjects(Index, ObjToStore);
  return Variant();
}

ObjectRef ObjectGroupClass::StoredObjects(Long Index) const {
  checkPosition(Index, "StoredObjects position");
  return slot(Index);
}

void ObjectGroupClass::LetStoredObjects(Long Index, const ObjectRef& ObjToStore) {
  checkPosition(Index, "StoredObjects position");
  makeAll();
  ChangeCount::Note();
  settle();
  index_.reset();
  // Swap out first: releasing the old object may run code that looks at this position.
  ObjectRef old = std::exchange(slot(Index), ObjToStore);
}

void ObjectGroupClass::Remove(Long Index) {
  const Long count = walkCount();
  if (Index < 1 || Index > count) ThrowOutOfRange("Remove position", Index, 1, count);
  index_.reset();
  ObjectRef removed = std::move(slot(Index));
  if (Index == 1) {
    // Emptying a group from the front (a world shutting down) must not move every later
    // reference down each time: position 1 just moves up, and the storage given up at the
    // front is reclaimed once it is as large as what is still held.
    ++head_;
    if (head_ >= stored()) {
      slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  } else {
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(head_) + (Index - 1));
  }
  resizeTo(count - 1);
  Count = count - 1;
}

void ObjectGroupClass::Clear() {
  const std::unique_ptr<PendingMembers> maker = std::move(pending_);
  std::vector<ObjectRef> old(1);
  ChangeCount::Note();
  old.swap(slots_);
  head_ = 0;
  forgetHoles();
  Count = 0;
  // Released in position order, after the group is already empty, so a member's destructor
  // that looks at the group sees it cleared.
  for (auto& r : old) r.Reset();
}

void ObjectGroupClass::FillPending(std::unique_ptr<PendingMembers> maker, Long count) {
  if (count < 0) {
    ThrowError(ErrorNumber::InvalidArgument, "FillPending was given a negative count " + std::to_string(count));
  }
  if (count == 0) {
    Clear();  // as Clear and no Add: one spare null position
    return;
  }
  std::vector<ObjectRef> fresh(static_cast<std::size_t>(count));
  const std::unique_ptr<PendingMembers> oldMaker = std::exchange(pending_, std::move(maker));
  ChangeCount::Note();
  fresh.swap(slots_);
  head_ = 0;
  forgetHoles();
  unmade_ = static_cast<std::size_t>(count);
  Count = count;
  for (auto& r : fresh) r.Reset();  // the old contents, released in position order
}

bool ObjectGroupClass::IsMade(Long Index) const noexcept {
  if (!pending_ || Index < 1 || static_cast<std::size_t>(Index) > slots_.size()) return true;
  return static_cast<bool>(slots_[static_cast<std::size_t>(Index - 1)]);
}

void ObjectGroupClass::makeMember(Long position) const {
  const auto at = static_cast<std::size_t>(position - 1);
  slots_[at] = pending_->Make(at);
  if (--unmade_ == 0) pending_.reset();  // the maker's record is no longer needed
}

void ObjectGroupClass::makeAll() const {
  if (!pending_) return;
  for (std::size_t at = 0; at < slots_.size(); ++at) {
    if (!slots_[at]) makeMember(static_cast<Long>(at) + 1);
  }
}

ObjectRef ObjectGroupClass::GetNext() {
  checkPosition(NextGetIndex, "GetNext position (NextGetIndex)");
  ObjectRef r = slot(NextGetIndex);
  ++NextGetIndex;
  return r;
}

Long ObjectGroupClass::GetIndex_ByObject(const ObjectRef& ContainedObj) const {
  const Long count = walkCount();
  for (Long i = 1; i <= count; ++i) {
    if (slot(i).Get() == ContainedObj.Get()) return i;
  }
  return CGERR_NOTFOUND;
}

Boolean ObjectGroupClass::IsContained_ByObject(const ObjectRef& Obj) const {
  return ToBoolean(GetIndex_ByObject(Obj) != CGERR_NOTFOUND);
}

namespace {
// Reads a member's Name; the member is held so that a Name getter that changes the group
// cannot end it mid-call.
Variant nameOf(ObjectRef member, Long position) {
  if (!member) ThrowNothing(positionText(position) + " holds Nothing, which has no Name");
  static const MemberName kName(u"Name");  // asked of every member by every search
  return member->Invoke(kName);
}
}  // namespace

Long ObjectGroupClass::GetIndex_ByName(const String& Name) const {
  const Long count = walkCount();
  const Variant wanted(Name);
  for (Long i = 1; i <= count; ++i) {
    if (nameOf(StoredObjects(i), i) == wanted) return i;
  }
  return CGERR_NOTFOUND;
}

Boolean ObjectGroupClass::IsContained_ByName(const String& Name) const {
  const Long count = walkCount();
  const Variant wanted(Name);
  for (Long i = 1; i <= count; ++i) {
    bool match = false;
    CallIgnoringErrors([&] { match = nameOf(StoredObjects(i), i) == wanted; });
    if (match) return kTrue;
  }
  return kFalse;
}

Long ObjectGroupClass::GetIndexOfMatchingType(const String& ObjTypeName) const {
  const Long count = walkCount();
  for (Long i = 1; i <= count; ++i) {
    if (ClassNameOf(slot(i).Get()) == ObjTypeName) return i;
  }
  return CGERR_NOTFOUND;
}

void ObjectGroupClass::Merge(const Ref<ObjectGroupClass>& GroupToAdd) {
  if (!GroupToAdd) ThrowNothing("Merge was given Nothing instead of a group");
  const Long count = GroupToAdd->walkCount();
  for (Long i = 1; i <= count; ++i) Add(GroupToAdd->StoredObjects(i));
}

Ref<ObjectGroupClass> ObjectGroupClass::CreateDuplicate() const {
  auto copy = MakeRef<ObjectGroupClass>();
  const Long count = walkCount();
  for (Long i = 1; i <= count; ++i) {
    ObjectRef member = StoredObjects(i);
    if (!member) ThrowNothing(positionText(i) + " holds Nothing, which cannot be duplicated");
    copy->Add(member->Invoke(u"CreateDuplicate").ToObject());
  }
  return copy;
}

void ObjectGroupClass::Export(BoundedArray<ObjectRef>& DestArray) const {
  const Long count = walkCount();
  BoundedArray<ObjectRef> out(1, count);
  for (Long i = 1; i <= count; ++i) out[i] = slot(i);
  DestArray = std::move(out);
}

void ObjectGroupClass::Import(const BoundedArray<ObjectRef>& SrcArray) {
  const Long count = SrcArray.CountFromOne("SrcArray");
  std::vector<ObjectRef> fresh;
  fresh.reserve(static_cast<std::size_t>(count));
  for (Long i = 1; i <= count; ++i) fresh.push_back(SrcArray[i]);
  const std::unique_ptr<PendingMembers> maker = std::move(pending_);
  ChangeCount::Note();
  fresh.swap(slots_);
  head_ = 0;
  forgetHoles();
  Count = count;
  for (auto& r : fresh) r.Reset();  // the old contents, released in position order
}

Address ObjectGroupClass::ArrayPtr() const {
  makeAll();
  settle();
  return stored() == 0 ? Address{0} : reinterpret_cast<Address>(slots_.data() + head_);
}

void ObjectGroupClass::ExportFast(Address DestPtr) const {
  const Long count = walkCount();
  if (count == 0) return;
  if (DestPtr == 0) ThrowError(ErrorNumber::InvalidArgument, "ExportFast was given a null destination address");
  auto** dest = reinterpret_cast<Object**>(DestPtr);
  for (Long i = 1; i <= count; ++i) dest[i - 1] = slot(i).Get();
}

void ObjectGroupClass::KillFastExportArray(Address ObjArrayPtr, Long Elements) const {
  if (Elements < 0) {
    ThrowError(ErrorNumber::InvalidArgument,
               "KillFastExportArray was given a negative element count " + std::to_string(Elements));
  }
  if (Elements == 0) return;
  if (ObjArrayPtr == 0) ThrowError(ErrorNumber::InvalidArgument, "KillFastExportArray was given a null address");
  auto** slots = reinterpret_cast<Object**>(ObjArrayPtr);
  for (Long i = 0; i < Elements; ++i) slots[i] = nullptr;
}

void ObjectGroupClass::Invoke_Run() {
  const auto keep = keepAlive(this);
  const Long count = walkCount();
  for (Long i = 1; i <= count; ++i) {
    ObjectRef member = StoredObjects(i);
    if (!member) ThrowNothing(positionText(i) + " holds Nothing, which cannot Run");
    static const MemberName kRun(u"Run");  // asked of every member every cycle
    member->Invoke(kRun);
  }
}

void ObjectGroupClass::Invoke_Shutdown() {
  const auto keep = keepAlive(this);
  const Long count = walkCount();
  for (Long i = 1; i <= count; ++i) {
    CallIgnoringErrors([&] {
      ObjectRef member = StoredObjects(i);
      if (member) member->Invoke(u"Shutdown");
    });
  }
}

// The members' files packed as a library record under a new library's name, so the saved
// group also reads as a PCK library.
Ref<PCKFileClass> ObjectGroupClass::Save() const {
  const Long count = walkCount();
  std::vector<Ref<PCKFileClass>> files;
  files.reserve(static_cast<std::size_t>(std::max<Long>(count, 0)));
  for (Long i = 1; i <= count; ++i) files.push_back(AskSave(StoredObjects(i), "the member at " + positionText(i)));
  return LibraryRecord::Pack(String(LibraryRecord::kNewLibraryName), files);
}

void ObjectGroupClass::Load(const String& ObjectType, const Ref<PCKFileClass>& File) {
  if (!File) ThrowNothing("ObjectGroupClass.Load was given Nothing instead of a PCK file");
  const std::vector<Ref<PCKFileClass>> files = LibraryRecord::ReadFiles(*File, "library record").files;
  const String progId = u"KVX." + ObjectType;
  if (!files.empty() && !ClassRegistry::IsRegistered(ObjectType)) {
    ClassRegistry::Create(progId);  // raises the registry's own error, naming the class
  }
  Clear();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Long position = static_cast<Long>(i) + 1;
    ObjectRef member = ClassRegistry::Create(progId);
    Add(member);
    try {
      AskLoad(member, files[i], "the member at " + positionText(position));
    } catch (const Error& e) {
      ThrowFromRecordMember(e, "object group", position, ToUtf8(ObjectType));
    }
  }
}

}  // namespace kvx
