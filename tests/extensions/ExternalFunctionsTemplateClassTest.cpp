/*
 * Tests the engine's own extension factory, which creates nothing, and the static lookup that
 * leads to the factory of the current engine. The lookup returns an EngineLink, a registered flag
 * together with a factory. Because it is shared by the whole program, each case installs its
 * lookup through a guard that restores the earlier one.
 */
#include "extensions/ExternalFunctionsTemplateClass.h"

#include <gtest/gtest.h>

#include "core/ClassRegistry.h"
#include "core/Error.h"

namespace kvx {
namespace {

// Puts back whatever lookup was installed before the test.
class LookupGuard {
 public:
  // Setting a lookup returns the one it replaces, so a single call both installs and remembers.
  // Nested guards must therefore end in reverse order.
  explicit LookupGuard(ExternalFunctionsTemplateClass::CurrentEngineLookup l)
      : previous_(ExternalFunctionsTemplateClass::SetCurrentEngineLookup(std::move(l))) {}
  ~LookupGuard() { ExternalFunctionsTemplateClass::SetCurrentEngineLookup(std::move(previous_)); }

 private:
  ExternalFunctionsTemplateClass::CurrentEngineLookup previous_;
};

TEST(ExternalFunctionsTemplateClass, EngineImplementationCreatesNothing) {
  auto f = MakeRef<ExternalFunctionsTemplateClass>();
  EXPECT_FALSE(f->CreateExtentionInstance(u"CarAIClass"));
  EXPECT_FALSE(f->CreateExtentionInstance(u""));
  Variant args[] = {Variant(u"CarAIClass")};
  // Called by name, the empty result arrives as an object Variant holding nothing, not as an
  // error.
  EXPECT_TRUE(f->Invoke(u"CreateExtentionInstance", args).ToObject().IsNothing());
  EXPECT_TRUE(ClassRegistry::IsRegistered(u"ExternalFunctionsTemplateClass"));
}

TEST(ExternalFunctionsTemplateClass, CurrentEngineFactoryNamesWhatIsMissing) {
  auto factory = MakeRef<ExternalFunctionsTemplateClass>();
  struct Case {
    const char* name;
    ExternalFunctionsTemplateClass::CurrentEngineLookup lookup;
    // A missing lookup and a lookup without an engine share one message; the flag in EngineLink
    // sets the third case apart.
    const char16_t* fragment;  // empty: the factory is returned
  };
  Case cases[] = {
      {"no lookup installed", nullptr, u"no engine is registered"},
      {"lookup reports no engine", [] { return ExternalFunctionsTemplateClass::EngineLink{}; },
       u"no engine is registered"},
      {"engine without factory",
       [] {
         return ExternalFunctionsTemplateClass::EngineLink{true, nullptr};
       },
       u"without an extension factory"},
      {"engine with factory",
       [factory] {
         return ExternalFunctionsTemplateClass::EngineLink{true, factory};
       },
       u""},
  };
  for (auto& c : cases) {
    LookupGuard guard(c.lookup);
    if (String(c.fragment).empty()) {
      EXPECT_EQ(ExternalFunctionsTemplateClass::CurrentEngineFactory().Get(), factory.Get()) << c.name;
      continue;
    }
    try {
      (void)ExternalFunctionsTemplateClass::CurrentEngineFactory();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 91) << c.name;
      EXPECT_NE(e.Description().find(c.fragment), String::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace kvx
