/*
 * Gives a game a second window painted in flat grey: the constructor makes the window once, and
 * Show, or a resize while it is visible, presents a fresh grey surface of the client size.
 */
#include "display/NormalForm.h"

#include "core/ClassRegistry.h"
#include "platform/surface/Color565.h"
#include "platform/surface/Surface.h"
#include "platform/window/Window.h"

namespace kvx {

KVX_DEFINE_MEMBERS(NormalForm, Object) {
  using C = NormalForm;
  return {
      Method<&C::SetSize>(u"SetSize"),
      Method<&C::Show>(u"Show"),
      Method<&C::Hide>(u"Hide"),
  };
}
KVX_REGISTER_CLASS(NormalForm)

namespace {
// The outer size in twips, and the grey of a plain dialog.
constexpr Long kOuterWidthTwips = 4680;
constexpr Long kOuterHeightTwips = 3195;
constexpr Long kGrey = 0xC0C0C0;
}  // namespace

NormalForm::NormalForm() : window_(Window::Create()) {
  Window& w = *window_;
  w.SetCaption(u"KVX");
  w.SetStyle(WindowStyle::FixedSingle);
  // The border is measured after the style is set, because the style decides how wide it is. 4680
  // twips are 312 pixels, so a border of 6 pixels in all gives a client width of 306.
  const Long borderW = w.Width() - w.ClientWidth();
  const Long borderH = w.Height() - w.ClientHeight();
  w.SetClientSize(kOuterWidthTwips / Window::kTwipsPerPixel - borderW,
                  kOuterHeightTwips / Window::kTwipsPerPixel - borderH);
  w.Center();
}

NormalForm::~NormalForm() = default;

void NormalForm::SetSize(Long Width, Long Height) {
  window_->SetClientSize(Width, Height);
  if (window_->IsVisible()) paint();
}

void NormalForm::paint() {
  Ref<Surface> grey = Surface::CreateOffscreen(window_->ClientWidth(), window_->ClientHeight());
  grey->Fill(Color565::FromPacked(kGrey));
  window_->Present(*grey, grey->Bounds());
}

void NormalForm::Show() {
  window_->Show();
  paint();
}

void NormalForm::Hide() { window_->Hide(); }

}  // namespace kvx
