#include "core/MessagePump.h"

#include <algorithm>
#include <vector>

namespace kvx {

namespace {
struct Sources {
  std::vector<MessageSource*> list;
};
Sources& sources() {
  static Sources s;
  return s;
}
}  // namespace

void MessagePump::Register(MessageSource* source) {
  auto& s = sources();
  if (std::find(s.list.begin(), s.list.end(), source) == s.list.end()) s.list.push_back(source);
}

void MessagePump::Unregister(MessageSource* source) noexcept {
  auto& s = sources();
  std::erase(s.list, source);
}

void MessagePump::ProcessPendingMessages() {
  auto& s = sources();
  std::vector<MessageSource*> pass = s.list;
  for (MessageSource* src : pass) {
    // Handlers may unregister (and destroy) sources: pump only those still registered.
    if (std::find(s.list.begin(), s.list.end(), src) != s.list.end()) src->PumpMessages();
  }
}

}  // namespace kvx
