// The message pump: one pass delivers every window and socket event that has arrived. Every
// "process pending window messages" step of the engine calls ProcessPendingMessages; the
// window layer and the sockets register as sources.
#pragma once

namespace kvx {

class MessageSource {
 public:
  virtual ~MessageSource() = default;
  // Delivers what has arrived for this source, without waiting.
  virtual void PumpMessages() = 0;
};

class MessagePump {
 public:
  static void Register(MessageSource* source);
  static void Unregister(MessageSource* source) noexcept;
  // Runs every registered source once, in registration order. A source registered during a
  // pass is first pumped by the next pass; one unregistered during a pass is skipped.
  static void ProcessPendingMessages();
};

}  // namespace kvx
