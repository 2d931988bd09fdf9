// Objects that no count owns (a group kept by value, objects on the stack) go through every
// path where the library holds an object alive for the length of a call: those references
// must never delete them or free an address that was never allocated.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <functional>
#include <string>

#include "containers/ObjectGroupClass.h"
#include "core/MessagePump.h"
#include "core/ThreadClass.h"
#include "devices/DeviceGroupClass.h"
#include "input/InputDeviceClass_Mouse.h"
#include "net/NetSocketClass.h"
#include "platform/net/StreamSocket.h"
#include "runtime/EngineDeviceClass.h"
#include "runtime/GlobalsClass.h"
#include "runtime/ProcessObjects.h"
#include "core/TimerClass.h"
#include "world/EnvironmentClass.h"

namespace kvx {
namespace {

// A loopback port with nothing listening: bound, then closed, so a connection is refused.
Long closedLoopbackPort() {
  // The port in the address stays 0, which asks the system to choose a free one. This avoids a
  // fixed number that another process might be using.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // The chosen port is known only after the bind, so it is read back from the socket before the
  // close. It arrives in network byte order and is converted on return.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Each case reduces what it saw to a string, so one test body can check paths that have nothing
// else in common.
struct UncountedCase {
  const char* what;
  // Runs the keep-alive path on an object that no count owns and returns what it saw.
  std::function<std::string()> run;
  std::string expected;
};

class UncountedObjectsTest : public testing::TestWithParam<UncountedCase> {
 protected:
  void TearDown() override {
    // Ends an engine that a case left registered, so that the next case starts with no current
    // engine.
    if (Ref<EngineDeviceClass> e = ProcessObjects::CurrentEngine()) e->Shutdown();
  }
};

TEST_P(UncountedObjectsTest, KeepAliveLeavesThemToTheirMaker) {
  const UncountedCase& c = GetParam();
  // The string shows that the path was really taken. A reference that deleted the object would do
  // its damage inside the run, before this comparison is reached.
  EXPECT_EQ(c.run(), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UncountedObjectsTest,
    testing::Values(UncountedCase{"a group by value inserts (and names itself as the member's parent)",
                                  [] {
                                    // Only the group is uncounted. Its members come from MakeRef
                                    // and are owned through references as usual.
                                    ObjectGroupClass group;
                                    group.Insert(1, MakeRef<ObjectGroupClass>());
                                    // Inserting at position 1 again adds a second member and does
                                    // not replace the first, so the count is 2.
                                    group.Insert(1, MakeRef<ObjectGroupClass>());
                                    return std::to_string(group.Count);
                                  },
                                  "2"},
                    UncountedCase{"a group by value runs and shuts down its members",
                                  [] {
                                    ObjectGroupClass group;
                                    group.Add(
                                        MakeRef<ThreadClass>());  // runs by name; has no Shutdown, which is ignored
                                    group.Invoke_Run();
                                    group.Invoke_Shutdown();
                                    // The count is still 1, so neither running nor shutting down
                                    // takes a member out of the group.
                                    return std::to_string(group.Count);
                                  },
                                  "1"},
                    UncountedCase{"an environment on the stack shuts down",
                                  [] {
                                    EnvironmentClass environment;
                                    int ends = 0;
                                    // The subscription is declared after the environment and is
                                    // therefore destroyed before it. The counter shows that the
                                    // event is raised exactly once.
                                    auto s = environment.ShuttingDown.Subscribe([&] { ++ends; });
                                    environment.Shutdown();
                                    s.Reset();
                                    return std::to_string(ends);
                                  },
                                  "1"},
                    UncountedCase{"a device group on the stack shuts down",
                                  [] {
                                    DeviceGroupClass group;
                                    // The flag is set by hand so that the 0 returned below can
                                    // only come from Shutdown and not from the starting state.
                                    group.DeviceGroupOpen = kTrue;
                                    group.Shutdown();
                                    return std::to_string(group.DeviceGroupOpen);
                                  },
                                  "0"},
                    UncountedCase{"an engine on the stack registers, runs and shuts down",
                                  [] {
                                    std::string seen;
                                    {
                                      // The inner block makes the engine's destructor run before
                                      // the result is returned, so the end of its life is part of
                                      // the case too.
                                      EngineDeviceClass engine;
                                      engine.Initialise(nullptr);
                                      // The lookup returns a counted reference that dies at the
                                      // end of this statement. When it lets go, the engine must
                                      // stay alive, because the stack still owns it and the next
                                      // lines use it.
                                      seen += ProcessObjects::CurrentEngine().Get() == &engine ? "registered "
                                                                                               : "unregistered ";
                                      engine.Run();
                                      // Ends the loop from within its first cycle, since
                                      // StartRunLoop would otherwise keep running. It is
                                      // subscribed after the single Run above, so that cycle does
                                      // not ask the loop to end.
                                      auto end = engine.RunKVX.Subscribe([&] { engine.EndRunLoop(); });
                                      engine.StartRunLoop();
                                      end.Reset();
                                      engine.Shutdown();
                                      // Shutdown alone must clear the registration: the engine
                                      // object still exists at this point.
                                      seen += ProcessObjects::CurrentEngine() ? "still registered" : "shut down";
                                    }
                                    return seen;
                                  },
                                  "registered shut down"},
                    UncountedCase{"an engine on the stack that ends without Shutdown unregisters",
                                  [] {
                                    { EngineDeviceClass engine; }
                                    // The engine was destroyed at the closing brace above without
                                    // a Shutdown, so the lookup has to be empty here and not name
                                    // a dead object.
                                    return std::string(ProcessObjects::CurrentEngine() ? "registered" : "gone");
                                  },
                                  "gone"},
                    UncountedCase{"a timer on the stack ticks in the engine's cycle",
                                  [] {
                                    // The engine has to exist before the timer is enabled, because
                                    // enabling subscribes to the engine that is current at that
                                    // moment.
                                    Ref<EngineDeviceClass> engine = Globals().CreateEngine();
                                    TimerClass timer;
                                    int ticks = 0;
                                    auto s = timer.Tick.Subscribe([&] { ++ticks; });
                                    timer.LetEnabled(kTrue);
                                    // The timer's interval is left at 0 and its last tick time
                                    // starts at 0, so this one cycle is enough for a tick.
                                    engine->Run();
                                    s.Reset();
                                    // Takes the timer out of the engine's cycle before the engine
                                    // ends. The timer itself lives until the lambda returns.
                                    timer.LetEnabled(kFalse);
                                    engine->Shutdown();
                                    return std::to_string(ticks);
                                  },
                                  "1"},
                    UncountedCase{"a socket on the stack waits for a refused connection",
                                  [] {
                                    NetSocketClass socket;
                                    socket.RemoteIP = u"127.0.0.1";
                                    socket.Port = closedLoopbackPort();
                                    socket.AttemptConnect(0.2f);
                                    // The state is an enumerator and is compared by its number. It
                                    // is read after the attempt has returned, so the socket must
                                    // have survived its own wait.
                                    return std::to_string(static_cast<int>(socket.State));
                                  },
                                  "0"},
                    UncountedCase{"a stream socket on the stack reports its refused connection",
                                  [] {
                                    StreamSocket socket;
                                    int errors = 0;
                                    // The handler only counts, so an error reported twice in one
                                    // pass would show as 2 and fail.
                                    auto s = socket.SocketError.Subscribe([&](Long, const String&) { ++errors; });
                                    socket.SetRemoteHost(u"127.0.0.1");
                                    socket.SetRemotePort(closedLoopbackPort());
                                    socket.Connect();
                                    // Connect does not report the refusal by itself here: the
                                    // error arrives while messages are processed. The limit of 200
                                    // passes turns a report that never comes into a failed
                                    // comparison instead of a hang.
                                    for (int pass = 0; pass < 200 && errors == 0; ++pass) {
                                      MessagePump::ProcessPendingMessages();
                                      StreamSocket::WaitForActivity(0.01);
                                    }
                                    return std::to_string(errors);
                                  },
                                  "1"}));

}  // namespace
}  // namespace kvx
