#include "platform/scene/Device.h"

#include <thread>

#include "core/Error.h"
#include "platform/scene/FrameRenderer.h"

namespace kvx::scene {

namespace {
int coreCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(n) : 1;
}
}  // namespace

Device::Device(const PixelView& target) : renderer_(std::make_unique<FrameRenderer>(coreCount())) { SetTarget(target); }

Device::~Device() = default;

StringView Device::ClassName() const { return u"SceneDevice"; }

void Device::SetTarget(const PixelView& target) {
  if (!target.Valid()) ThrowError(ErrorNumber::InvalidArgument, "3D device: no target pixels");
  target_ = target;
  depth_.assign(static_cast<size_t>(target.width) * target.height, 0.0f);
}

void Device::SetQuality(bool solidFill, bool lightsOn, int shade) {
  if (shade < ShadeMode::Flat || shade > ShadeMode::Best) ThrowOutOfRange("shade number", shade, 1, 3);
  solid_ = solidFill;
  lights_ = lightsOn;
  shade_ = shade;
}

void Device::SetThreadCount(int threads) {
  if (threads < 0) ThrowOutOfRange("thread count", threads, 0, 1024);
  int n = threads == 0 ? coreCount() : threads;
  if (n != renderer_->Threads()) renderer_ = std::make_unique<FrameRenderer>(n);
}

int Device::GetThreadCount() const { return renderer_->Threads(); }

}  // namespace kvx::scene
