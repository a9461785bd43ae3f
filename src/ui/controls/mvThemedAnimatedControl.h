// A frame control that shows the picture of its TThemedControlImages and drives their
// cross-fade from the framework's animation ticks; the image parts of the themed check box and
// radio button derive from it and answer NEEDIMAGE from their theme.
//
// Threads: main thread only, like the controls.
#pragma once

#include <cstdint>
#include <string>

#include "ui/controls/mvFrameControls.h"
#include "ui/controls/mvThemedControlImages.h"

namespace sp {

class TThemedControlAnimatedPart : public TFrameControl {
 public:
  explicit TThemedControlAnimatedPart(TDrawFrame* frame);

  // A running fade goes on with the ticks of the new tree.
  void SETFRAME(TDrawFrame* frame) override;
  void DODEVTHEMECHANGE() override;
  // The snapshot at its offset, unscaled.
  void DOPAINT(TDrawSurface* surface) override;
  // Drops the pictures of the old size and asks for the new one.
  void DOAFTERSETSIZE() override;
  // Invalidates the snapshot's rectangle only; nothing without a frame or a snapshot.
  void REFRESH() override;
  void DOANIMATE() override;

  virtual void UPDATEBOUNDS() = 0;
  virtual void UPDATEIMAGE() = 0;
  // The picture of a tag for the cache; the base answers none.
  virtual void NEEDIMAGE(const std::u16string& tag, TPoint& offset, TImage*& image);
  // Register and unregister the part for animation ticks.
  virtual void STARTANIMATEEVENT(TRefObject* sender);
  virtual void STOPANIMATEEVENT(TRefObject* sender);
  virtual void DONEANIMATEEVENT(TRefObject* sender) { (void)sender; }

  void SETIMAGE(const std::u16string& tag, uint32_t duration);

  TRef<TThemedControlImages> Images;

 protected:
  void DISPOSE() override;
};

// After ctrl moved from the tree of oldRoot (nil: the ticks of controls without a root): drops
// every tick binding it kept there and binds it to its new tree while images still fade.
void MOVEANIMATIONTICKS(TFrameControl* ctrl, TRootControl* oldRoot, TThemedControlImages* images);

}  // namespace sp
