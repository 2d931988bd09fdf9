// The message pump: one pass pumps the sources registered when it began, once each; sources
// that come or go during a pass are told apart by their registration, even when a new one
// takes the address of one that ended.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <vector>

#include "core/MessagePump.h"

namespace kvx {
namespace {

struct CountingSource : MessageSource {
  explicit CountingSource(std::function<void()> onPump = {}) : onPump_(std::move(onPump)) {
    MessagePump::Register(this);
  }
  ~CountingSource() override { MessagePump::Unregister(this); }
  CountingSource(const CountingSource&) = delete;
  CountingSource& operator=(const CountingSource&) = delete;
  void PumpMessages() override {
    ++pumped;
    if (onPump_) onPump_();
  }
  int pumped = 0;
  std::function<void()> onPump_;
};

TEST(MessagePumpTest, EachRegisteredSourceOncePerPassAndNoneAfterUnregistering) {
  CountingSource a, b;
  MessagePump::Register(&a);  // registering twice keeps one registration
  MessagePump::ProcessPendingMessages();
  MessagePump::ProcessPendingMessages();
  EXPECT_EQ(a.pumped, 2);
  EXPECT_EQ(b.pumped, 2);
  MessagePump::Unregister(&a);
  MessagePump::ProcessPendingMessages();
  EXPECT_EQ(a.pumped, 2);
  EXPECT_EQ(b.pumped, 3);
}

TEST(MessagePumpTest, ASourceEndedDuringAPassIsSkipped) {
  CountingSource* late = nullptr;
  int killerPumps = 0;
  CountingSource killer([&] {
    ++killerPumps;
    delete late;
    late = nullptr;
  });
  late = new CountingSource;  // registered after the killer, so the pass reaches it later
  MessagePump::ProcessPendingMessages();  // pumping the deleted source would use freed memory
  EXPECT_EQ(late, nullptr);
  EXPECT_EQ(killerPumps, 1);
}

TEST(MessagePumpTest, ASourceMadeDuringAPassAtAFreedAddressWaitsForTheNextPass) {
  alignas(CountingSource) unsigned char place[sizeof(CountingSource)];
  CountingSource* victim = nullptr;
  int replacementPumpedInFirstPass = -1;
  // Registered before the victim, so it runs first in the pass: it ends the victim and makes
  // a new source in the very same storage, which then registers.
  CountingSource replacer([&] {
    if (victim == nullptr || victim->pumped != 0) return;
    victim->~CountingSource();
    victim = new (place) CountingSource;
    victim->pumped = 100;  // marks the replacement: it starts unpumped, counted from 100
  });
  victim = new (place) CountingSource;
  MessagePump::ProcessPendingMessages();
  replacementPumpedInFirstPass = victim->pumped - 100;
  EXPECT_EQ(replacementPumpedInFirstPass, 0) << "the new source at the old address was pumped in the pass it joined";
  MessagePump::ProcessPendingMessages();
  EXPECT_EQ(victim->pumped - 100, 1) << "the new source is pumped from the next pass on";
  victim->~CountingSource();
}

}  // namespace
}  // namespace kvx
