#include <cstdio>

#include "kvx.h"

int main() {
  try {
    kvx::Ref<kvx::EngineDeviceClass> engine = kvx::Globals().CreateEngine();
    int cycles = 0;
    kvx::Subscription everyCycle = engine->RunKVX.Subscribe([&] {
      // per-cycle game logic; EndRunLoop stops the loop after this cycle
      if (++cycles == 3) engine->EndRunLoop();
    });
    engine->StartRunLoop();
    engine->Shutdown();
    std::printf("ran %d cycles\n", cycles);
    return 0;
  } catch (const kvx::Error& e) {
    std::fprintf(stderr, "%s\n", e.what());  // "Error <number>: <description>"
    return 1;
  }
}
