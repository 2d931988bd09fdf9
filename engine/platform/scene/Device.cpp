/*
 * Holds the colour target, depth buffer and settings for rendering, and postpones depth clears.
 * ClearDepth only records a rectangle; its reset is then either handed to the caller of
 * TakeDepthClear or done by FlushDepthClear on the renderer's threads. SetTarget sizes the depth
 * buffer, so the constructor calls it.
 */
#include "platform/scene/Device.h"

#include <cstring>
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
  // Compared before target_ is overwritten; a pending clear survives a switch to a target of equal
  // size.
  const bool sameSize = !depth_.empty() && target.width == target_.width && target.height == target_.height;
  target_ = target;
  // The depths belong to pixel places, not to a buffer: a target of the same size (the other
  // buffer of a flipping pair) keeps them, and costs nothing per frame.
  if (sameSize) return;
  depth_.assign(static_cast<size_t>(target.width) * target.height, 0.0f);
  // The new buffer is already all zero, and the old rectangle may not fit it.
  depthPending_ = false;
}

void Device::ClearDepth(int x0, int y0, int x1, int y1) {
  if (x0 >= x1 || y0 >= y1) return;
  const Rect r{x0, y0, x1, y1};
  // Only one rectangle can be pending, so a different one is reset now.
  if (depthPending_ && !(depthRect_ == r)) FlushDepthClear();
  depthPending_ = true;
  depthRect_ = r;
}

bool Device::TakeDepthClear(int x0, int y0, int x1, int y1) {
  if (!depthPending_) return false;
  if (depthRect_ == Rect{x0, y0, x1, y1}) {
    depthPending_ = false;
    return true;
  }
  FlushDepthClear();
  return false;
}

void Device::FlushDepthClear() {
  if (!depthPending_) return;
  depthPending_ = false;
  const Rect r = depthRect_;
  // At width 640, columns 10 to 20 of row 2 start at float 1290 and take 40 bytes.
  renderer_->ForRows(r.y0, r.y1, r.x1 - r.x0, [&](int lo, int hi) {
    // 0.0f is all zero bits.
    for (int y = lo; y < hi; ++y)
      std::memset(depth_.data() + static_cast<long>(y) * target_.width + r.x0, 0,
                  sizeof(float) * static_cast<size_t>(r.x1 - r.x0));
  });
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
  // A changed count destroys the old renderer, so references obtained from Renderer() end here.
  if (n != renderer_->Threads()) renderer_ = std::make_unique<FrameRenderer>(n);
}

int Device::GetThreadCount() const { return renderer_->Threads(); }

}  // namespace kvx::scene
