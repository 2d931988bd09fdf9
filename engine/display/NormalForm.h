// A second, plain window for a game's own use: caption "KVX", grey, a fixed single border
// without minimise or maximise boxes, an outer size of 4680 x 3195 twips (312 x 213 pixels)
// and centred on the screen. No engine operation makes one; it stays hidden until shown.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class Window;

class NormalForm : public Object {
  KVX_OBJECT(NormalForm)

 public:
  NormalForm();
  ~NormalForm() override;

  // The client area becomes Width x Height pixels.
  void SetSize(Long Width, Long Height);
  void Show();
  void Hide();

  const Ref<Window>& FormWindow() const noexcept { return window_; }

 private:
  void paint();

  Ref<Window> window_;
};

}  // namespace kvx
