/*
 * Lets a slide show one object through the shape of another. Each draw has two steps: DRAWTO looks
 * up the mask children afresh, then INTERNALDRAW passes them to the drawer. CREATEVIEWPORT heads a
 * chain of factories between InitUnit and DoneUnit.
 */
#include "presentation/objects/TesViewPort.h"

#include "presentation/host/SlideHost.h"
#include "presentation/show/ProjectValueReaders.h"

namespace sp {

namespace {

TObjFunc PreviousFactory = nullptr;

// Stencils and contents let clicks through unless told otherwise; they fill their viewport.
void ReadMaskPart(TTesObject& object, TTesObjectProps* props) {
  // Takes the parent's size as it stands now, so the parent needs its own size before its parts
  // are read.
  if (object.Parent) object.SETSIZE(object.Parent->OrigSize);
  if (props) object.TranspForClick = TOBOOL(props->FINDIDENT(u"TranspForClick"), true);
}

}  // namespace

void TTesViewPort::INITPARAMS() {
  TTesObject::INITPARAMS();
  SETSIZE({1, 1});
}

void TTesViewPort::READPARAMS(TTesObjectProps* props, bool reload) {
  if (props) {
    const TSize size = READSIZE(props->FINDIDENT(u"Size"), {0, 0});
    SETSIZE({float(size.cx), float(size.cy)});
  }
  TTesObject::READPARAMS(props, reload);
}

void TTesViewPort::DRAWTO(TDeviceDrawer* drawer) {
  Stencil = nullptr;
  Content = nullptr;
  Source = nullptr;
  for (TTesObject* child : Items) {
    if (auto* stencil = dynamic_cast<TTesMaskStencil*>(child)) Stencil = stencil;
    if (auto* content = dynamic_cast<TTesMaskContent*>(child)) Content = content;
  }
  if (Stencil && Content) {
    TTesSlideHost* host = GETHOST();
    // The host's picture serves only a content without children; otherwise Source stays null.
    if (Content->Items.empty() && host) Source = host->ViewPortSource;
    if (Visible && ISVISIBLESIDE() && !Hidden) INTERNALDRAW(drawer);
  }
  // Runs even when nothing was drawn, so a hidden or incomplete viewport does not stay marked as
  // modified.
  RESETMODIFIEDFLAGS(true);
}

void TTesViewPort::INTERNALDRAW(TDeviceDrawer* drawer) {
  if (!Stencil || !Content) return;
  drawer->DRAWVIEWPORT(Content, Stencil, Source, GETOPACITY());
}

void TTesMaskStencil::READPARAMS(TTesObjectProps* props, bool reload) {
  TTesObject::READPARAMS(props, reload);
  ReadMaskPart(*this, props);
}

void TTesMaskContent::READPARAMS(TTesObjectProps* props, bool reload) {
  TTesObject::READPARAMS(props, reload);
  ReadMaskPart(*this, props);
}

TTesObject* CREATEVIEWPORT(TTesObjectType type, TTesObject* parent, TTesObjectProps* props) {
  switch (type) {
    case otViewport:
      return TTesObject::CREATE<TTesViewPort>(parent, props);
    case otMaskStencil:
      return TTesObject::CREATE<TTesMaskStencil>(parent, props);
    case otMaskContent:
      return TTesObject::CREATE<TTesMaskContent>(parent, props);
    default:
      return PreviousFactory ? PreviousFactory(type, parent, props) : nullptr;
  }
}

namespace TesViewPort {

void InitUnit() {
  // Must run once: a second call would save CREATEVIEWPORT as its own predecessor, and an unknown
  // type would recurse without end.
  PreviousFactory = OBJFUNC;
  OBJFUNC = CREATEVIEWPORT;
}

void DoneUnit() {
  // Hooks installed later must be removed first, or this assignment drops them too.
  OBJFUNC = PreviousFactory;
  PreviousFactory = nullptr;
}

}  // namespace TesViewPort

}  // namespace sp
