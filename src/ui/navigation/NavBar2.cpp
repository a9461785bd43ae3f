/*
 * Draws a bar of skinned buttons over a grid of background cells into one bitmap, and turns mouse
 * input into button states and clicks. INIT has to finish first: it reads the grid and sets
 * InitialisedFlag, without which SETORDER only stores the order and RENDER draws nothing. SETORDER
 * then builds the buttons, lays everything out and renders the whole bar. After that a state
 * change only adds its rectangle to Update; the next RENDER redraws that area and hands it to
 * OnDraw. Buttons and cells point at bitmaps in a cache, which has to outlive them.
 */
#include "ui/navigation/NavBar2.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/core/AssertHook.h"
#include "base/text/mvStringUtils.h"
#include "imaging/bitmaps/SysBitmapUtils.h"
#include "imaging/colour/TES_HSL_RGBUNIT.h"
#include "imaging/images/LoadCallback.h"
#include "imaging/pixels/mvPixelFormat.h"

namespace sp {

namespace {

int32_t Saturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

std::u16string LowerAscii(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return out;
}

std::u16string Num(int32_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Blends srcRect of src at dstPoint, only where it falls inside clip: what lies outside the
// update rectangle was not cleared and must not be blended twice.
void BlendClipped(TBitmap* dst, TBitmap* src, const TRect& srcRect, TPoint dstPoint,
                  const TRect& clip) {
  if (!src) return;
  const TRect placed{dstPoint.X, dstPoint.Y, Saturate(int64_t(dstPoint.X) + srcRect.Width()),
                     Saturate(int64_t(dstPoint.Y) + srcRect.Height())};
  TRect part;
  if (!INTERSECTRECT(part, placed, clip)) return;
  // The cut at the destination is repeated in the source. A 20 by 20 picture at (10, 10) with a
  // clip of (15, 10, 40, 40) gives part (15, 10, 30, 30), dx 5 and the source (5, 0, 20, 20).
  const int32_t dx = part.Left - dstPoint.X, dy = part.Top - dstPoint.Y;
  const TRect from{srcRect.Left + dx, srcRect.Top + dy, srcRect.Left + dx + part.Width(),
                   srcRect.Top + dy + part.Height()};
  ALPHABMPTO32BMP(dst, src, from, {part.Left, part.Top});
}

// Parts of the skin's key names. LoadPlace uses the index as the state number, so the order has to
// follow the nos values.
constexpr std::u16string_view kStates[4] = {u"Normal", u"Hover", u"Pressed", u"Disabled"};

// How a picture is taken from its cache item.
enum TPictureKind { pkNormal, pkGrayed, pkDisabled };

}  // namespace

// ---- Bitmap cache

TSysBitmap* TBmpCacheItem::NORMAL(TRect&) { return Source.get(); }

// Makes a grey copy of the part of rect that lies on the source and rewrites rect to address the
// copy. With a source of 100 by 20, (90, 0, 110, 20) is cut to a copy of 10 by 20 and rect becomes
// (0, 0, 10, 20).
TSysBitmap* TBmpCacheItem::Variant(TRect& rect, bool disabled) {
  if (!Source) return nullptr;
  TRect part;
  // Only the part of the bounds that lies on the picture can be cut out.
  if (!INTERSECTRECT(part, rect, Source->BOUNDS())) {
    rect = {};
    return nullptr;
  }
  TRef<TSysBitmap>& slot = Variants[{disabled, {part.Left, part.Top, part.Right, part.Bottom}}];
  if (!slot) {
    slot.Reset(ALLOCSYSBITMAP(part.Width(), part.Height(), PF_BGRA8));
    // The conversion below changes pixels in place, so it works on a copy; Source is what NORMAL
    // hands out.
    slot->ASSIGNPIXELS(part, Source.get(), {0, 0}, 0);
    if (disabled)
      SETDISABLEDALPHABMP(slot.get());
    else
      DESATURATEALPHABMP(slot.get());
  }
  rect = {0, 0, part.Width(), part.Height()};
  return slot.get();
}

TSysBitmap* TBmpCacheItem::GRAYED(TRect& rect) { return Variant(rect, false); }
TSysBitmap* TBmpCacheItem::DISABLED(TRect& rect) { return Variant(rect, true); }

void TBmpCacheItem::DISPOSE() {
  Variants.clear();
  Source.Reset();
  TRefObject::DISPOSE();
}

// Names that differ only in ASCII letter case share one item, while the request gets the name as
// first written. An item is returned even when its bitmap is nil, so callers have to expect nil
// from NORMAL, GRAYED and DISABLED.
TBmpCacheItem* TBmpCache::GETBMP(const std::u16string& name) {
  if (name.empty()) return nullptr;
  const std::u16string key = LowerAscii(name);
  auto it = Items.find(key);
  if (it != Items.end()) return it->second.get();
  TSysBitmap* bitmap = nullptr;
  if (SP_ASSERT(Owner->OnBitmapRequest != nullptr, ""))
    Owner->OnBitmapRequest(Owner, Owner->FolderPrefix + name, bitmap);
  // A request that delivers nothing is remembered too: the name is not asked for again.
  TRef<TBmpCacheItem> item(new TBmpCacheItem(bitmap));
  return (Items[key] = std::move(item)).get();
}

void TBmpCache::DISPOSE() {
  Items.clear();
  TRefObject::DISPOSE();
}

// ---- Cells and places

TRect TNavCell::BOUNDS() const {
  return {Left, Top, Saturate(int64_t(Left) + Width), Saturate(int64_t(Top) + Height)};
}

void TNavCells::SETSIZE(int32_t columns, int32_t rows) {
  Cols = std::max(columns, 0);
  RowCount = std::max(rows, 0);
  Cells.clear();
  Cells.resize(size_t(Cols) * size_t(RowCount));
}

// Columns and rows count from 1, stored row by row: with 5 columns, column 3 of row 2 is entry 7.
// The 0, 0 of a skin without a main cell gives nil, which ADJUSTCONTROLS relies on.
TNavCell* TNavCells::GETCELL(int32_t column, int32_t row) {
  if (column < 1 || column > Cols || row < 1 || row > RowCount) return nullptr;
  TRef<TNavCell>& slot = Cells[size_t(row - 1) * size_t(Cols) + size_t(column - 1)];
  if (!slot) slot.Reset(new TNavCell);
  return slot.get();
}

void TNavCells::DISPOSE() {
  Cells.clear();
  TRefObject::DISPOSE();
}

TRect TNavObject::BOUNDS() const {
  return {Left, Top, Saturate(int64_t(Left) + Width), Saturate(int64_t(Top) + Height)};
}

bool TNavObject::HIT(int32_t x, int32_t y) const {
  return int64_t(x) >= Left && int64_t(x) < int64_t(Left) + Width && int64_t(y) >= Top &&
         int64_t(y) < int64_t(Top) + Height;
}

// Only marks the area; the caller runs RENDER once after it has set all states.
void TNavObject::SETSTATE(TNavObjectState value) {
  if (value == State) return;
  TRect rect = BOUNDS();
  // The pressed picture lies shifted right and down.
  if (value == nosPressed || State == nosPressed) {
    // Leaving the pressed state needs the larger area as well, or the shifted edge would stay on
    // the bitmap. A 40 by 20 button at (0, 0) with a shift of 2 marks (0, 0, 42, 22).
    rect.Right = Saturate(int64_t(rect.Right) + ShiftPressed);
    rect.Bottom = Saturate(int64_t(rect.Bottom) + ShiftPressed);
  }
  State = value;
  if (Owner) Owner->ADDUPDATERECT(rect);
}

// ---- The bar

TNavBar::TNavBar() : CellGrid(new TNavCells), BmpCache(new TBmpCache(this)) {}

void TNavBar::DISPOSE() {
  Places.clear();
  CellGrid.Reset();
  BmpCache.Reset();
  SkinDoc.Reset();
  TCustomNavBar::DISPOSE();
}

// Takes over skin even when a false answer from POLLLOADCALLBACK ends the load early.
void TNavBar::INIT(TIniFile* skin, const std::u16string& prefix) {
  SkinDoc.Reset(skin);
  FolderPrefix = prefix;
  if (!SkinDoc || !POLLLOADCALLBACK(this)) return;

  ActionNames->CLEAR();
  for (const std::u16string& name : READACTIONNAMES(skin)) ActionNames->ADD(name);
  if (!POLLLOADCALLBACK(this)) return;

  // Counts from the skin are bounded: each cell is visited and looked up below.
  Columns = std::clamp(skin->READINTEGER(u"Common", u"ColsCount", 0), 0, NavBar2::MAXGRID);
  Rows = std::clamp(skin->READINTEGER(u"Common", u"RowsCount", 0), 0, NavBar2::MAXGRID);
  LeftOffset = std::max(skin->READINTEGER(u"CellWithObjects", u"LeftOffset", 0), 0);
  TopOffset = std::max(skin->READINTEGER(u"CellWithObjects", u"TopOffset", 0), 0);
  RightOffset = std::max(skin->READINTEGER(u"CellWithObjects", u"RightOffset", 0), 0);
  BottomOffset = std::max(skin->READINTEGER(u"CellWithObjects", u"BottomOffset", 0), 0);
  READMAINCELL(skin, MainCol, MainRowIndex);
  CellGrid->SETSIZE(Columns, Rows);
  if (!POLLLOADCALLBACK(this)) return;

  for (int32_t c = 1; c <= Columns; ++c) {
    for (int32_t r = 1; r <= Rows; ++r) {
      TNavCell* cell = CellGrid->GETCELL(c, r);
      const std::u16string name = u"Cell(" + Num(c) + u":" + Num(r) + u")";
      TIniSection* section = skin->FINDSECTION(name);
      TIniItem* bounds = section ? section->FINDIDENT(u"Bounds") : nullptr;
      if (bounds) {
        const std::vector<std::u16string> items = EXTRACTPARAMS(GETVALUE(bounds));
        std::string message = "Incorrect number of parameters in field \"Bounds\" in [Cell(";
        message.append(std::to_string(c)).append(":").append(std::to_string(r)).append(")]");
        if (SP_ASSERT(items.size() == 4, message)) cell->Source = GETRECTFROMLIST(items);
      }
      const std::u16string file = section ? section->GETSTRING(u"flnm_Texture", u"") : u"";
      if (TBmpCacheItem* item = BmpCache->GETBMP(file)) cell->Texture = item->NORMAL(cell->Source);
      // ADJUSTCONTROLS later replaces the width in the main column and the height in the main row.
      cell->Width = cell->Source.Width();
      cell->Height = cell->Source.Height();
    }
    if (!POLLLOADCALLBACK(this)) return;
  }
  InitialisedFlag = true;
}

TNavObject::TPicture TNavBar::Picture(TIniList* section, std::u16string_view boundsKey,
                                      std::u16string_view fileKey, int32_t kind, TRect* bounds) {
  TNavObject::TPicture picture;
  if (!section) return picture;
  // A missing key is a picture the skin does not have, not a malformed one.
  if (TIniItem* item = section->FINDIDENT(boundsKey))
    picture.Rect = GETRECTFROMLIST(EXTRACTPARAMS(GETVALUE(item)));
  if (bounds) *bounds = picture.Rect;
  TBmpCacheItem* item = BmpCache->GETBMP(section->GETSTRING(fileKey, u""));
  if (!item) return picture;
  switch (kind) {
    case pkGrayed:
      picture.Bitmap = item->GRAYED(picture.Rect);
      break;
    case pkDisabled:
      picture.Bitmap = item->DISABLED(picture.Rect);
      break;
    default:
      picture.Bitmap = item->NORMAL(picture.Rect);
  }
  return picture;
}

// Layout comes from the place, pictures from the action: with an order of 2, 0 the first place
// reads Object1 and the section of the third action name. index has to be inside Order.
void TNavBar::LoadPlace(TNavObject* place, int32_t index) {
  TIniFile* skin = SkinDoc.get();
  const std::u16string objectName = u"Object" + Num(index + 1);
  place->ShiftPressed = std::max(skin->READINTEGER(objectName, u"ShiftPressed", 0), 0);
  place->GrayNormal = skin->READBOOL(objectName, u"GrayNormal", false);
  place->GrayDisabled = skin->READBOOL(objectName, u"GrayDisabled", false);
  place->Space = std::max(skin->READINTEGER(objectName, u"Space", 0), 0);

  const int32_t action = Order[size_t(index)];
  // An index outside the action names gives no section, and so a place without pictures or size;
  // its Space still counts.
  TIniSection* section =
      action >= 0 && action < ActionNames->GETCOUNT()
          ? skin->FINDSECTION(u"Action-" + ActionNames->GETSTRING(action))
          : nullptr;
  auto buttonKind = [place](int32_t state) {
    if (state == nosNormal && place->GrayNormal) return pkGrayed;
    if (state == nosDisabled && place->GrayDisabled) return pkDisabled;
    return pkNormal;
  };
  // Every state's picture is drawn at the size of the normal bounds as written, whatever a grey
  // copy was cut from the picture.
  TRect button;
  for (int32_t s = 0; s < 4; ++s) {
    const std::u16string state(kStates[s]);
    place->Button[s] = Picture(section, u"BtnTexture" + state + u"Bounds",
                               u"flnm_BtnTexture" + state, buttonKind(s),
                               s == nosNormal ? &button : nullptr);
    place->Background[s] = Picture(section, u"BgTexture" + state + u"Bounds",
                                   u"flnm_BgTexture" + state, pkNormal);
  }
  // The normal play picture decides whether there is a second set, which shares the bounds keys
  // with the first and differs only in the file keys.
  if (section && !section->GETSTRING(u"flnm_BtnTextureNormalPlay", u"").empty()) {
    for (int32_t s = 0; s < 4; ++s) {
      const std::u16string state(kStates[s]);
      place->Play[s] = Picture(section, u"BtnTexture" + state + u"Bounds",
                               u"flnm_BtnTexture" + state + u"Play", buttonKind(s));
    }
    place->PlayToggle = true;
  }
  place->ButtonWidth = button.Width();
  place->ButtonHeight = button.Height();
  const TRect& background = place->Background[nosNormal].Rect;
  // The background gives the area that is laid out and hit by the mouse; RENDER centres the button
  // picture in it.
  place->Width = background.Width();
  place->Height = background.Height();
}

void TNavBar::SETORDER(const std::vector<int32_t>& order, int32_t count) {
  TCustomNavBar::SETORDER(order, count);
  if (!InitialisedFlag) return;
  const int64_t objects = std::max(SkinDoc->READINTEGER(u"Objects", u"Count", 0), 0);
  // A skin with Count 7 and an order of 5 gives 5 places, so LoadPlace stays inside Order.
  const int64_t places = std::min<int64_t>(objects, int64_t(Order.size()));
  Places.clear();
  // Pressed is an index into the places just dropped, so a press under way ends here.
  CapturedFlag = false;
  Pressed = -1;
  for (int32_t i = 0; i < places; ++i) {
    TRef<TNavObject> place(new TNavObject(this));
    LoadPlace(place.get(), i);
    Places.push_back(std::move(place));
    if (!POLLLOADCALLBACK(this)) return;
  }
  ADJUSTCONTROLS();
  RENDERALL();
}

// Works from the inside out: the buttons give the size of the main cell, that cell sizes its
// column and row, and these fix the cell positions. Only then can the buttons be placed.
void TNavBar::ADJUSTCONTROLS() {
  TNavCell* main = CellGrid->GETCELL(MainCol, MainRowIndex);
  // Without a main cell the buttons have nowhere to lie; the background cells still draw.
  if (!main) Places.clear();
  // Sums in 64 bits; a cell never gets more than the 32-bit range.
  if (main) {
    // Offsets of 5 and 5 with three buttons 30 wide and Space 2 give 10 + 3 * 32 = 106; the Space
    // after the last button counts too.
    int64_t width = int64_t(LeftOffset) + RightOffset;
    int64_t height = int64_t(TopOffset) + BottomOffset;
    if (!Places.empty()) {
      for (const TRef<TNavObject>& place : Places) width += int64_t(place->Width) + place->Space;
      height += Places[0]->Height;
    }
    main->Width = Saturate(width);
    main->Height = Saturate(height);
    // The sums below read the widths from row 1 and the heights from column 1, so the whole main
    // column and row must carry the new size.
    for (int32_t r = 1; r <= Rows; ++r) CellGrid->GETCELL(MainCol, r)->Width = main->Width;
    for (int32_t c = 1; c <= Columns; ++c) CellGrid->GETCELL(c, MainRowIndex)->Height = main->Height;
  }
  if (Columns == 0 || Rows == 0) {
    TotalW = TotalH = 0;
    return;
  }
  // With column widths 10, 106 and 10 the left edges are 0, 10 and 116, and the total is 126.
  int64_t x = 0;
  for (int32_t c = 1; c <= Columns; ++c) {
    for (int32_t r = 1; r <= Rows; ++r) CellGrid->GETCELL(c, r)->Left = Saturate(x);
    x += CellGrid->GETCELL(c, 1)->Width;
  }
  int64_t y = 0;
  for (int32_t r = 1; r <= Rows; ++r) {
    for (int32_t c = 1; c <= Columns; ++c) CellGrid->GETCELL(c, r)->Top = Saturate(y);
    y += CellGrid->GETCELL(1, r)->Height;
  }
  if (main) {
    // In the same numbers, the buttons start at 15, 47 and 79.
    int64_t left = int64_t(main->Left) + LeftOffset;
    const int32_t top = Saturate(int64_t(main->Top) + TopOffset);
    for (const TRef<TNavObject>& place : Places) {
      place->Left = Saturate(left);
      place->Top = top;
      left += int64_t(place->Width) + place->Space;
    }
  }
  TotalW = Saturate(x);
  TotalH = Saturate(y);
}

// Keeps one rectangle around everything marked: (0, 0, 10, 10) and (50, 0, 60, 10) give (0, 0, 60,
// 10), with the gap redrawn too.
void TNavBar::ADDUPDATERECT(const TRect& rect) {
  if (rect.IsEmpty()) return;
  if (Update.IsEmpty()) {
    Update = rect;
    return;
  }
  Update = {std::min(Update.Left, rect.Left), std::min(Update.Top, rect.Top),
            std::max(Update.Right, rect.Right), std::max(Update.Bottom, rect.Bottom)};
}

void TNavBar::RENDERALL() {
  ADDUPDATERECT({0, 0, std::max(TotalW, 1), std::max(TotalH, 1)});
  RENDER();
}

// The play picture shows while playback is stopped, but not before SETTIME has stored a first
// answer.
bool TNavBar::ShowsPlay() const { return IsPlaying && !FirstTime && !LastPlaying; }

void TNavBar::RENDER() {
  if (!InitialisedFlag || Update.IsEmpty() || Columns == 0 || Rows == 0) return;
  // An empty or oversized bar renders nothing, as one without cells.
  if (TotalW <= 0 || TotalH <= 0 || TotalW > NavBar2::MAXBARSIDE ||
      TotalH > NavBar2::MAXBARSIDE) {
    Update = {};
    return;
  }
  if (!Bitmap || Bitmap->Width != TotalW || Bitmap->Height != TotalH) {
    Bitmap.Reset(ALLOCSYSBITMAP(TotalW, TotalH, PF_BGRA8));
    Update = Bitmap->BOUNDS();
  }
  TRect area;
  const bool any = INTERSECTRECT(area, Update, Bitmap->BOUNDS());
  // Cleared before drawing, so a rectangle added from inside OnDraw waits for the next RENDER
  // instead of being lost.
  Update = {};
  if (!any) return;
  // Colours too, so that what stays transparent is plain zero.
  Bitmap->FILLRECT(area, {0, 0, 0, 0});

  if (ShowBackground)
    for (int32_t c = 1; c <= Columns; ++c)
      for (int32_t r = 1; r <= Rows; ++r) {
        TNavCell* cell = CellGrid->GETCELL(c, r);
        TRect meet;
        if (!cell->Texture || cell->Source.IsEmpty() ||
            !INTERSECTRECT(meet, cell->BOUNDS(), area))
          continue;
        FILLBYTEXTURE32WITHCLIPRECT(Bitmap.get(), cell->BOUNDS(), cell->Texture, cell->Source,
                                    {0, 0}, area);
      }

  const bool play = ShowsPlay();
  for (const TRef<TNavObject>& place : Places) {
    TRect meet;
    TRect reach = place->BOUNDS();
    reach.Right = Saturate(int64_t(reach.Right) + place->ShiftPressed);
    reach.Bottom = Saturate(int64_t(reach.Bottom) + place->ShiftPressed);
    if (!INTERSECTRECT(meet, reach, area)) continue;
    const int32_t state = place->State;
    const TNavObject::TPicture& bg = place->Background[state];
    BlendClipped(Bitmap.get(), bg.Bitmap,
                 {bg.Rect.Left, bg.Rect.Top, Saturate(int64_t(bg.Rect.Left) + place->Width),
                  Saturate(int64_t(bg.Rect.Top) + place->Height)},
                 {place->Left, place->Top}, area);
    const TNavObject::TPicture& button =
        place->PlayToggle && play ? place->Play[state] : place->Button[state];
    const int32_t shift = state == nosPressed ? place->ShiftPressed : 0;
    // Centres the button: Left 10, Width 40, a button 20 wide and a shift of 2 give 10 + 10 + 2 =
    // 22.
    const int64_t x = int64_t(place->Left) + (int64_t(place->Width) - place->ButtonWidth) / 2 + shift;
    const int64_t y = int64_t(place->Top) + (int64_t(place->Height) - place->ButtonHeight) / 2 + shift;
    BlendClipped(Bitmap.get(), button.Bitmap,
                 {button.Rect.Left, button.Rect.Top,
                  Saturate(int64_t(button.Rect.Left) + place->ButtonWidth),
                  Saturate(int64_t(button.Rect.Top) + place->ButtonHeight)},
                 {Saturate(x), Saturate(y)}, area);
  }

  // Only the area just drawn: the rest already carries the hue and would be turned a second time.
  ADJUSTCOLORS32(Bitmap.get(), area, this, Hue, 0, 0);
  if (OnDraw) OnDraw(this, area);
}

// The time itself is not used; the call is the occasion to ask IsPlaying, and the bar is redrawn
// only on the first answer or a changed one.
void TNavBar::SETTIME(double) {
  if (!IsPlaying) return;
  const bool playing = IsPlaying(this);
  if (FirstTime || playing != LastPlaying) {
    FirstTime = false;
    LastPlaying = playing;
    for (const TRef<TNavObject>& place : Places)
      if (place->PlayToggle) {
        TRect rect = place->BOUNDS();
        rect.Right = Saturate(int64_t(rect.Right) + place->ShiftPressed);
        rect.Bottom = Saturate(int64_t(rect.Bottom) + place->ShiftPressed);
        ADDUPDATERECT(rect);
        break;
      }
    RENDER();
  }
}

// ---- Mouse

bool TNavBar::OnBar(int32_t x, int32_t y) const {
  return Bitmap && x >= 0 && x < Bitmap->Width && y >= 0 && y < Bitmap->Height;
}

void TNavBar::DOMOUSE(int32_t button, uint32_t shift, int32_t x, int32_t y, int32_t mouse) {
  switch (mouse) {
    case 0:
      DoMove(shift, x, y);
      break;
    case 1:
      DoDown(button, x, y);
      break;
    case 2:
      DoUp(button, shift, x, y);
      break;
    default:
      SP_ASSERT(false, "");
  }
}

void TNavBar::DoDown(int32_t button, int32_t x, int32_t y) {
  if (button != 1 || !OnBar(x, y)) return;
  // The capture starts on empty parts of the bar too, with Pressed at -1, so moving onto a button
  // while held does not press it.
  CapturedFlag = true;
  Pressed = -1;
  for (size_t i = 0; i < Places.size(); ++i) {
    TNavObject* place = Places[i].get();
    if (place->State == nosDisabled) continue;
    if (place->HIT(x, y)) {
      place->SETSTATE(nosPressed);
      Pressed = int32_t(i);
    } else {
      place->SETSTATE(nosNormal);
    }
  }
  RENDER();
}

void TNavBar::DoMove(uint32_t shift, int32_t x, int32_t y) {
  if (!CapturedFlag && !OnBar(x, y)) {
    if (Inside) DOMOUSEEXIT();
    return;
  }
  if ((shift & 0x10) != 0 && !CapturedFlag) return;
  Inside = true;
  // While captured, only the button that took the press can look pressed: sliding off it gives
  // normal, sliding back gives pressed. Without capture the button under the mouse gets hover.
  for (size_t i = 0; i < Places.size(); ++i) {
    TNavObject* place = Places[i].get();
    if (place->State == nosDisabled) continue;
    if (!place->HIT(x, y))
      place->SETSTATE(nosNormal);
    else if (!CapturedFlag)
      place->SETSTATE(nosHover);
    else
      place->SETSTATE(int32_t(i) == Pressed ? nosPressed : nosNormal);
  }
  RENDER();
}

void TNavBar::DoUp(int32_t button, uint32_t shift, int32_t x, int32_t y) {
  if (!OnBar(x, y)) {
    if (!Inside) return;
    Inside = false;
  }
  if (button != 1) return;
  // A click needs the press and the release on the same button. The callback gets the place index,
  // which Order turns into an action index.
  if (CapturedFlag && Pressed >= 0 && Pressed < int32_t(Places.size()) && OnObjectClick &&
      Places[size_t(Pressed)]->HIT(x, y))
    OnObjectClick(this, Pressed);
  // Released before DoMove, so that the button under the mouse goes to hover.
  CapturedFlag = false;
  Pressed = -1;
  DoMove(shift, x, y);
}

void TNavBar::DOMOUSEEXIT() {
  Inside = false;
  for (const TRef<TNavObject>& place : Places)
    if (place->State != nosDisabled) place->SETSTATE(nosNormal);
  RENDER();
}

// ---- Unit

TCustomNavBar* ALLOCREDUNDANTNAVBAR(const std::u16string&) { return new TNavBar; }

namespace NavBar2 {

namespace {
TAllocNavBarProc gPrevious = nullptr;
}  // namespace

void InitUnit() {
  // ALLOCREDUNDANTNAVBAR makes a TNavBar for whatever kind without asking gPrevious, so a unit
  // that answers only some kinds is reached only when set after this one.
  gPrevious = ALLOCNAVBAR;
  ALLOCNAVBAR = ALLOCREDUNDANTNAVBAR;
}

// Puts back what InitUnit found, so units have to finish in the reverse order of their start, or a
// hook set later is lost.
void DoneUnit() {
  ALLOCNAVBAR = gPrevious;
  gPrevious = nullptr;
}

}  // namespace NavBar2
}  // namespace sp
