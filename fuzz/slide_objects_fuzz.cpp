// A slide loaded from arbitrary project text (its "Main", "Times" and first slide section) over a
// small show with pictures and a button skin, as the engine's slide producer loads it: set to a
// spread of times, preloaded, drawn into the recording drawer and handed mouse events, then
// unloaded. Texts are laid out by the scripted vectoriser in the test font; every text picture
// must stay within the size caps.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "FuzzSetup.h"
#include "ImageCacheFixtures.h"
#include "RecordingDrawer.h"
#include "SlideFixtures.h"
#include "TextFixtures.h"
#include "imaging/text/mvTextVectorizer.h"
#include "presentation/objects/ButtonObject.h"
#include "presentation/objects/TextObject.h"
#include "presentation/objects/mvTesObjects4.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

// The pictures the seeds name, small so that every input stays quick.
struct TShowFiles {
  TShowFiles() {
    Source->Files = {{u"pic.bmp", test::SolidBmp(40, 30, FCOLOR(10, 20, 30))},
                     {u"square.bmp", test::SolidBmp(16, 16, FCOLOR(1, 2, 3))},
                     {u"sprites.bmp", test::SolidBmp(48, 16, FCOLOR(4, 5, 6))},
                     {u"aqua\\btn.ini", SkinIni()},
                     {u"aqua\\face.bmp", test::SolidBmp(12, 8, FCOLOR(7, 8, 9))}};
    Effect = TRef<TImage>(Accessor->GETIMAGE(u"square.bmp"));
  }
  TRef<test::TMemoryFileSource> Source{new test::TMemoryFileSource};
  TRef<TFileAccessor> Accessor{new TFileAccessor(Source.get())};
  TRef<TImage> Effect;

  // A 12 × 8 skin of 2-pixel borders, every state from one picture.
  static std::string SkinIni() {
    std::string ini;
    for (const char* section : {"NormalState", "HoverState", "ClickState"})
      ini.append("[").append(section).append(
          "]\r\nLeftTop=face.bmp,0,0,2,2\r\nTop=face.bmp,2,0,10,2\r\n"
          "RightTop=face.bmp,10,0,12,2\r\nLeft=face.bmp,0,2,2,6\r\n"
          "Center=face.bmp,2,2,10,6\r\nRight=face.bmp,10,2,12,6\r\n"
          "LeftBottom=face.bmp,0,6,2,8\r\nBottom=face.bmp,2,6,10,8\r\n"
          "RightBottom=face.bmp,10,6,12,8\r\n");
    return ini.append("[TextParams]\r\nColor=#102030\r\nBtnOffset=10\r\nBtnMinWidth=120\r\n");
  }
};

TShowFiles& Files() {
  static TShowFiles* files = new TShowFiles;
  return *files;
}

// A text picture never passes the caps, whatever the scales and lines: the whole picture, or the
// part of it that the visible area shows when the whole would be larger than the screen.
void CheckTexts(TTesObject* object) {
  if (auto* text = dynamic_cast<TTesText*>(object); text && text->Image && !text->Rasterize) {
    const double s = text->RasterScaleD;
    CHECK(std::isfinite(s) && s > 0);
    const bool part = !text->RasterPart.IsEmpty();
    const double width = part ? text->RasterPart.Width() : text->DefaultSize.Width * s;
    const double height = part ? text->RasterPart.Height() : text->DefaultSize.Height * s;
    CHECK(width <= MAXTEXTRASTERSIDE && height <= MAXTEXTRASTERSIDE);
    CHECK(width * height <= MAXTEXTRASTERPIXELS);
    if (part) CHECK(text->WholeSize.cx <= MAXTEXTWHOLESIDE && text->WholeSize.cy <= MAXTEXTWHOLESIDE);
    // The picture adds its margin round the measured size.
    CHECK(text->ImageSize.cx <= MAXTEXTRASTERSIDE + 3 &&
          text->ImageSize.cy <= MAXTEXTRASTERSIDE + 3);
  }
  for (TTesObject* child : object->Items) CheckTexts(child);
}

void Exercise(TTesSlide* slide, test::TRecordingDrawer* drawer) {
  const double start = slide->SlideStart, end = slide->SlideEnd;
  const double times[] = {start - 1000,
                          start,
                          start + 1,
                          start + 250.5,
                          (start + end) / 2,
                          end,
                          end + slide->EffectOutLength,
                          end + 100000,
                          0,
                          1e12};
  bool preloaded = false;
  for (double t : times) {
    slide->SETTIME(t, true);
    if (!preloaded) {
      slide->PRELOAD(drawer);
      preloaded = true;
    }
    CheckTexts(slide);
    drawer->Calls.clear();
    drawer->DRAWITEM(slide);
    CHECK(drawer->DrawNesting == 0);
    TTesActionInfo action;
    const TFloatPoint points[] = {{400, 300}, {10, 10}, {790, 590}, {-5, 1e9f}};
    for (TFloatPoint p : points) {
      slide->MOUSEPROC(0, p.X, p.Y, 0, maMove, action, true);
      slide->MOUSEPROC(SS_MOUSEBUTTON, p.X, p.Y, 1, maDown, action, true);
      slide->MOUSEPROC(0, p.X, p.Y, 1, maUp, action, true);
      CHECK(action.Action <= 18);
      slide->MOUSEPROC(SS_MOUSEBUTTON, p.X, p.Y, 0, maMove, action, true);
      slide->MOUSEPROC(0, p.X, p.Y, 1, maDoubleClick, action, true);
    }
  }
  slide->ObjectsOnly = true;
  drawer->DRAWITEM(slide);
  slide->UNLOAD(drawer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitializePresentationOnce();
  static const bool fonts =
      (ALLOCVECTORIZER = test::AllocScriptedVectorizer, test::LoadTestFont(), true);
  (void)fonts;
  TShowFiles& files = Files();
  TRef<TIniFile> project = test::ParseDocument(std::span(data, size));
  if (!project) return 0;
  test::TSlideStage stage(files.Accessor.get());
  stage.Host->EffectResourceSize = {32, 24};
  stage.Host->OnGetEffectResource = [&files](int32_t) {
    sp::_ADDREF(files.Effect.get());
    return files.Effect.get();
  };
  stage.Host->ViewPortSource = files.Effect.get();
  TRef<test::TRecordingDrawer> drawer(new test::TRecordingDrawer);
  {
    TRef<TTesSlide> slide = stage.Produce(project.get(), 0, 300, 500);
    Exercise(slide.get(), drawer.get());
  }
  return 0;
}
