/*
 * Checks the form's window from creation through Show, a resize and Hide: caption, centring,
 * buttons, visibility and colour.
 */
#include "display/NormalForm.h"

#include <gtest/gtest.h>

#include "platform/surface/Color565.h"
#include "platform/surface/Surface.h"
#include "platform/window/Window.h"

namespace kvx {
namespace {

TEST(NormalForm, APlainGreyCentredWindowSizedByItsClientArea) {
  auto form = MakeRef<NormalForm>();
  Window& w = *form->FormWindow();
  EXPECT_EQ(w.Caption(), u"KVX");
  // The expected sizes are given in twips and divided down to pixels.
  EXPECT_EQ(w.Width(), 4680 / Window::kTwipsPerPixel);
  EXPECT_EQ(w.Height(), 3195 / Window::kTwipsPerPixel);
  EXPECT_EQ(w.Left() * 2 + w.Width(), w.ScreenWidth());
  EXPECT_EQ(w.Style() & (WindowStyle::MinimizeBox | WindowStyle::MaximizeBox), 0u);
  EXPECT_FALSE(w.IsVisible());
  form->Show();
  EXPECT_EQ(w.ReadClientArea()->Row(5)[5], Color565::FromPacked(0xC0C0C0));
  // SetSize counts client pixels, so any frame comes on top of the 200 by 100.
  form->SetSize(200, 100);
  EXPECT_EQ(w.ClientWidth(), 200);
  EXPECT_EQ(w.ClientHeight(), 100);
  form->Hide();
  EXPECT_FALSE(w.IsVisible());
}

}  // namespace
}  // namespace kvx
