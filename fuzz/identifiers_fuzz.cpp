// The identifier strings of generated pictures ("PresetedMask:", "Shadow: ", "Button: ") and of
// texts ("Text: ", "VectTxt2: ") on arbitrary text: parsing never fails, what is written reads
// back the same, and the parsed parameters draw (sides cut small here) without touching memory
// outside the pictures. The whole input also serves as a button skin file.
#include <cmath>
#include <cstdlib>
#include <string>

#include "LoaderFuzz.h"
#include "base/streams/mvStream.h"
#include "base/text/mvUTF8.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "imaging/generators/ButtonGenerator2.h"
#include "imaging/generators/MaskGenerator.h"
#include "imaging/generators/ShadowGenerator2.h"
#include "imaging/pixels/mvPixelFormat.h"
#include "imaging/text/MVTEXTIDENTPARSER.h"
#include "imaging/text/mvTextImage.h"
#include "imaging/text/mvTextVectorizer.h"

using namespace sp;

#define CHECK(cond) \
  if (!(cond)) std::abort()

namespace {

void FuzzMask(const std::u16string& text) {
  TMaskParams p = STRINGTOMASKPARAMS(std::u16string(MASKIDPREFIX) + text);
  CHECK(p.Kind <= 1);
  const std::u16string id = MASKPARAMSTOSTRING(p);
  const TMaskParams back = STRINGTOMASKPARAMS(id);
  CHECK(back.Width == p.Width && back.Height == p.Height && back.Kind == p.Kind);
  p.Width = p.Width % 48;
  p.Height = p.Height % 48;
  TRef<TMaskGenerator> generator(new TMaskGenerator);
  TRef<TImage> image(generator->CREATEMASK(p));
  CHECK(image && image->GETORIGINALBITMAP());
}

// Only box shadows draw here: a picture shadow would ask a show for its picture.
void FuzzShadow(const std::u16string& text) {
  TShadowParams p = STRINGTOSHADOWPARAMS(std::u16string(SHADOWIDPREFIX) + text);
  const std::u16string id = SHADOWPARAMSTOSTRING(p);
  CHECK(STRINGTOSHADOWPARAMS(id).ImageName == p.ImageName);
  TShadowParams box = p;
  box.ImageName = BOXSHADOWNAME;
  RENEWSIZE(box);
  box.CropRect = {0, 0, std::fmod(std::fabs(box.CropRect.Right), 40.0f),
                  std::fmod(std::fabs(box.CropRect.Bottom), 40.0f)};
  box.Margin = {std::fmod(box.Margin.X, 8.0f), std::fmod(box.Margin.Y, 8.0f)};
  box.Size = std::fmod(box.Size, 6.0f);
  TRef<TShadowGenerator> generator(new TShadowGenerator({}));
  TRef<TSysBitmap> silhouette(generator->MakeSilhouette(box, nullptr));
  CHECK(silhouette->Width >= 1 && silhouette->Height >= 1);
  TRef<TImage> shadow(generator->CREATESHADOW(box, nullptr));
  CHECK(shadow && shadow->GETORIGINALBITMAP());
}

// Skin pictures of the skin's own size while it is small, else a small wrong-sized one; a name
// ending in "x" has no picture.
TImage* SkinPicture(const TButtonProducer* producer, const std::u16string& name) {
  if (!name.empty() && name.back() == u'x') return nullptr;
  const bool fits = producer->SkinWidth >= 1 && producer->SkinWidth <= 64 &&
                    producer->SkinHeight >= 1 && producer->SkinHeight <= 64;
  TSysBitmap* b = fits ? ALLOCSYSBITMAP(producer->SkinWidth, producer->SkinHeight, PF_BGRA8)
                       : ALLOCSYSBITMAP(3, 3, PF_BGRA8);
  for (int32_t y = 0; y < b->Height; ++y)
    for (int32_t i = 0; i < 4 * b->Width; ++i) b->SCANLINE(y)[i] = uint8_t(i * 7 + y);
  return ALLOCIMAGEFROMBITMAP(b, true, name);
}

void FuzzButton(const std::u16string& text, const uint8_t* data, size_t size) {
  const TBtnParams p = STRINGTOBTNPARAMS(std::u16string(BTNIDPREFIX) + text);
  const std::u16string id =
      BTNPARAMSTOSTRING(p.SkinName, p.State, p.Width, p.Hue, p.Saturation, p.Lightness);
  CHECK(STRINGTOBTNPARAMS(id) == p);
  TRef<TButtonProducerHost> host(new TButtonProducerHost);
  TButtonProducer* producer = host->GETPRODUCER(p.SkinName);
  producer->OnLoadImage = [producer](const std::u16string& name) {
    return SkinPicture(producer, name);
  };
  TRef<TStream> skin(new TStringStream(std::string(reinterpret_cast<const char*>(data), size)));
  producer->READFROMSTREAM(skin.get(), p.SkinName);
  CHECK(host->GETPRODUCER(p.SkinName) == producer);
  const int32_t width = p.Width % 96;
  TRef<TImage> button(producer->GETBTNBITMAP(p.State % 4, width, p.Hue, p.Saturation, p.Lightness));
  CHECK(button && button->GETORIGINALBITMAP());
}

// The long text identifier, its short form and the case marking of its lines.
void FuzzText(const std::u16string& text) {
  const std::u16string identifier = std::u16string(TEXTIDENTPREFIX) + text;
  TTextParams params = DEFTEXTPARAMS;
  TRef<TStringList> lines(new TStringList);
  STRINGTOTEXTPARAMS(identifier, lines.get(), params);

  TFontParams font = DEFFONTPARAMS;
  TRef<TStringList> shortLines(new TStringList);
  SHORTIDENTTOTEXTPARAMS(LONGIDENTTOSHORTIDENT(identifier), shortLines.get(), font);
  CHECK(font.Name == params.FontName && font.Style == params.Style);
  if (lines->GETCOUNT() > 0) CHECK(STRINGS2STR(shortLines.get()) == STRINGS2STR(lines.get()));

  if (lines->GETCOUNT() > 0) {
    TTextParams back = DEFTEXTPARAMS;
    TRef<TStringList> backLines(new TStringList);
    STRINGTOTEXTPARAMS(TXTPARAMSTOSTRING(lines.get(), params), backLines.get(), back);
    CHECK(back.FontName == params.FontName && back.Style == params.Style &&
          back.Alignment == params.Alignment);
    CHECK(STRINGS2STR(backLines.get()) == STRINGS2STR(lines.get()));
  }

  TRef<TStringList> marked(MARKUPPERCASE(lines.get()));
  CHECK(marked->GETCOUNT() == lines->GETCOUNT());
  for (int32_t i = 0; i < lines->GETCOUNT(); ++i)
    CHECK(UNMARKUPPERCASE(marked->GETSTRING(i)) == lines->GETSTRING(i));
  UNMARKUPPERCASE(text);

  // The stream name is one escaped line of the show's directory.
  const std::u16string streamName = TEXTSTREAMNAME(identifier);
  CHECK(streamName.find_first_of(u"\r\n") == std::u16string::npos);

  // A show without the text's stream, and no vectoriser to make one: the store is refused.
  try {
    TRef<TTextBitmapStore> store(TTextBitmapStore::CREATE(identifier, nullptr, DEFLOADFILTER));
    std::abort();
  } catch (const TCommonException&) {
  }
}

// A part of a text picture: its rectangle and the whole's identifier come back from the name
// made of them; without the text's stream or a vectoriser its store is refused.
void FuzzTextPart(const std::u16string& text) {
  TRect part;
  std::u16string identifier;
  if (!STRINGTOTEXTPART(text, part, identifier)) return;
  CHECK(!part.IsEmpty());
  TRect back;
  std::u16string backIdentifier;
  CHECK(STRINGTOTEXTPART(TEXTPARTTOSTRING(part, identifier), back, backIdentifier));
  CHECK(back == part && backIdentifier == identifier);
  try {
    TRef<TTextBitmapStore> store(
        TTextBitmapStore::CREATE(identifier, nullptr, DEFLOADFILTER, part));
    std::abort();
  } catch (const TCommonException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InitializeImagingOnce();
  const std::u16string text =
      UTF8TOWIDESTRING(std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzMask(text);
  FuzzShadow(text);
  FuzzButton(text, data, size);
  FuzzText(text);
  FuzzTextPart(text);
  return 0;
}
