#include "core/MessagePump.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kvx {

namespace {
// A source is known by its registration, not by its address: a source that ends during a
// pass may be followed by a new one at the same address, and that one is not the source the
// pass set out to pump.
struct Registration {
  MessageSource* source;
  std::uint64_t ticket;
};
struct Sources {
  std::vector<Registration> list;
  std::uint64_t nextTicket = 1;
};
Sources& sources() {
  static Sources s;
  return s;
}
bool stillRegistered(const Sources& s, const Registration& r) {
  return std::any_of(s.list.begin(), s.list.end(),
                     [&](const Registration& x) { return x.source == r.source && x.ticket == r.ticket; });
}
}  // namespace

void MessagePump::Register(MessageSource* source) {
  auto& s = sources();
  if (std::none_of(s.list.begin(), s.list.end(), [&](const Registration& r) { return r.source == source; })) {
    s.list.push_back({source, s.nextTicket++});
  }
}

void MessagePump::Unregister(MessageSource* source) noexcept {
  std::erase_if(sources().list, [&](const Registration& r) { return r.source == source; });
}

void MessagePump::ProcessPendingMessages() {
  auto& s = sources();
  const std::vector<Registration> pass = s.list;
  for (const Registration& r : pass) {
    // Handlers may unregister (and destroy) sources and register new ones: pump only the
    // registrations this pass began with that are still in place.
    if (stillRegistered(s, r)) r.source->PumpMessages();
  }
}

}  // namespace kvx
