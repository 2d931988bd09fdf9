/*
 * Maps class names to factories in one table shared by the whole program. Names are case-folded
 * both when stored and when looked up, so Create finds a class however its name is spelled, then
 * returns what its factory makes.
 */
#include "core/ClassRegistry.h"

#include <algorithm>
#include <unordered_map>

#include "core/Error.h"
#include "core/StringUtil.h"

namespace kvx {

namespace {

String folded(StringView name) {
  String out(name);
  for (auto& c : out) c = FoldCase(c);
  return out;
}

// Keeps the name as it was registered, since the table's key is folded; RegisteredNames returns
// this spelling.
struct Entry {
  String name;
  ClassRegistry::Factory factory;
};

// Function-local so registrations from static initialisers of any translation unit find it.
std::unordered_map<String, Entry>& table() {
  static std::unordered_map<String, Entry> t;
  return t;
}

constexpr StringView kPrefix = u"KVX.";

}  // namespace

void ClassRegistry::Register(StringView className, Factory factory) {
  if (className.empty() || !factory) {
    throw Error(ErrorNumber::InvalidArgument, "A class needs a name and a factory to be registered");
  }
  // Assigning through the key replaces an earlier entry, also one whose name differs only in
  // letter case.
  table()[folded(className)] = Entry{String(className), std::move(factory)};
}

bool ClassRegistry::IsRegistered(StringView className) { return table().count(folded(className)) != 0; }

ObjectRef ClassRegistry::Create(StringView progId) {
  // The size test comes first, so a bare "KVX." is refused as malformed rather than looked up as
  // an empty name.
  if (progId.size() <= kPrefix.size() || !EqualsIgnoreCase(progId.substr(0, kPrefix.size()), kPrefix)) {
    throw Error(
        429, "ActiveX component can't create object: \"" + ToUtf8(progId) + "\" is not of the form KVX.<class name>");
  }
  auto it = table().find(folded(progId.substr(kPrefix.size())));
  if (it == table().end()) {
    throw Error(429, "ActiveX component can't create object: no class is registered as \"" + ToUtf8(progId) + "\"");
  }
  return it->second.factory();
}

std::vector<String> ClassRegistry::RegisteredNames() {
  std::vector<String> names;
  for (auto& [key, e] : table()) names.push_back(e.name);
  // The hash table has no useful order of its own, so sorting makes the result independent of it.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kvx
