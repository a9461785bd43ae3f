// The common navigation bar: a grid of background cells from the skin around one main cell in
// which a row of buttons lies. It renders into a 32-bit bitmap with alpha, redrawing only the
// part that changed, and reports each redraw and each button click through its events.
//
// Threads: engine thread only, like the panel that owns it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/core/SysObj2.h"
#include "base/core/Types.h"
#include "base/ini/mvIni.h"
#include "imaging/bitmaps/SysBitmap.h"
#include "ui/navigation/CustomNavBar.h"

namespace sp {

class TNavBar;

namespace NavBar2 {
// Column and row counts above this are taken as this; no real skin comes near.
inline constexpr int32_t MAXGRID = 256;
// A bar larger than this on either side renders nothing.
inline constexpr int32_t MAXBARSIDE = 16384;
}  // namespace NavBar2

// One skin bitmap with the variants cut from it, each made once.
class TBmpCacheItem : public TRefObject {
 public:
  // Adopts the caller's reference to source, which may be nil.
  explicit TBmpCacheItem(TSysBitmap* source) : Source(source) {}
  // The source bitmap itself; the rectangle is left as it is.
  TSysBitmap* NORMAL(TRect& rect);
  // A grey cut-out of the rectangle (intersected with the picture); rect becomes the copy's
  // bounds. Nil when nothing of the rectangle lies on the picture.
  TSysBitmap* GRAYED(TRect& rect);
  // Grey with a quarter of the alpha.
  TSysBitmap* DISABLED(TRect& rect);

  TRef<TSysBitmap> Source;
  int32_t VariantCount() const { return static_cast<int32_t>(Variants.size()); }

 protected:
  void DISPOSE() override;

 private:
  TSysBitmap* Variant(TRect& rect, bool disabled);
  // By kind and rectangle.
  std::map<std::pair<bool, std::tuple<int32_t, int32_t, int32_t, int32_t>>, TRef<TSysBitmap>>
      Variants;
};

// The skin bitmaps by lower-cased file name, each requested once.
class TBmpCache : public TRefObject {
 public:
  explicit TBmpCache(TNavBar* owner) : Owner(owner) {}
  // The item of a name, asking the bar's bitmap request (prefix joined) on first use; an item
  // without a source when the request delivers nothing. Nil for an empty name.
  TBmpCacheItem* GETBMP(const std::u16string& name);
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }

 protected:
  void DISPOSE() override;

 private:
  TNavBar* Owner;
  std::map<std::u16string, TRef<TBmpCacheItem>> Items;
};

// One background cell: its texture (owned by the cache) and where it lies in the bar.
class TNavCell : public TRefObject {
 public:
  TSysBitmap* Texture = nullptr;
  TRect Source{};
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  TRect BOUNDS() const;
};

// Columns × rows cells, addressed from 1; made on first access.
class TNavCells : public TRefObject {
 public:
  void SETSIZE(int32_t columns, int32_t rows);
  // Nil outside 1..columns, 1..rows.
  TNavCell* GETCELL(int32_t column, int32_t row);
  int32_t Columns() const { return Cols; }
  int32_t Rows() const { return RowCount; }

 protected:
  void DISPOSE() override;

 private:
  int32_t Cols = 0, RowCount = 0;
  std::vector<TRef<TNavCell>> Cells;
};

enum TNavObjectState : int32_t { nosNormal = 0, nosHover = 1, nosPressed = 2, nosDisabled = 3 };

// One button place. Pictures are owned by the cache.
class TNavObject : public TRefObject {
 public:
  explicit TNavObject(TNavBar* owner) : Owner(owner) {}
  struct TPicture {
    TSysBitmap* Bitmap = nullptr;
    TRect Rect{};
  };
  // Adds the place (grown by the pressed shift when pressed is involved) to the owner's update
  // rectangle when the state changes.
  void SETSTATE(TNavObjectState value);
  TNavObjectState State = nosNormal;
  TPicture Button[4];
  TPicture Background[4];
  // Shown instead of Button while the show does not play.
  TPicture Play[4];
  // The normal button bounds' size: every state's picture is drawn at it.
  int32_t ButtonWidth = 0, ButtonHeight = 0;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t Space = 0;
  int32_t ShiftPressed = 0;
  bool GrayNormal = false;
  bool GrayDisabled = false;
  bool PlayToggle = false;
  TRect BOUNDS() const;
  bool HIT(int32_t x, int32_t y) const;

 private:
  TNavBar* Owner;
};

class TNavBar : public TCustomNavBar {
 public:
  TNavBar();

  void INIT(TIniFile* skin, const std::u16string& prefix) override;
  void SETORDER(const std::vector<int32_t>& order, int32_t count) override;
  void DOMOUSE(int32_t button, uint32_t shift, int32_t x, int32_t y, int32_t mouse) override;
  void SETTIME(double time) override;
  // The common bar renders at the skin's pixel size; the panel scales its picture.
  void SETVOLUME(double) override {}
  void SETBUFFERWIDTH(int32_t) override {}
  void SETBUFFERHEIGHT(int32_t) override {}
  void SETVERTSCALE(double) override {}

  void RENDERALL();
  void RENDER();
  // An empty update rectangle becomes rect; otherwise it grows to include rect.
  void ADDUPDATERECT(const TRect& rect);
  void ADJUSTCONTROLS();
  void DOMOUSEEXIT();

  // ---- State, for the panel and for inspection
  const std::u16string& Prefix() const { return FolderPrefix; }
  int32_t TotalWidth() const { return TotalW; }
  int32_t TotalHeight() const { return TotalH; }
  int32_t MainColumn() const { return MainCol; }
  int32_t MainRow() const { return MainRowIndex; }
  TNavCells* Cells() const { return CellGrid.get(); }
  TBmpCache* Cache() const { return BmpCache.get(); }
  const std::vector<TRef<TNavObject>>& Objects() const { return Places; }
  TRect UpdateRect() const { return Update; }
  int32_t PressedIndex() const { return Pressed; }
  bool Captured() const { return CapturedFlag; }
  bool MouseInside() const { return Inside; }
  bool Initialised() const { return InitialisedFlag; }
  TIniFile* Skin() const { return SkinDoc.get(); }

 protected:
  void DISPOSE() override;

 private:
  void LoadPlace(TNavObject* place, int32_t index);
  TNavObject::TPicture Picture(TIniList* section, std::u16string_view boundsKey,
                               std::u16string_view fileKey, int32_t kind, TRect* bounds = nullptr);
  void DoDown(int32_t button, int32_t x, int32_t y);
  void DoMove(uint32_t shift, int32_t x, int32_t y);
  void DoUp(int32_t button, uint32_t shift, int32_t x, int32_t y);
  bool OnBar(int32_t x, int32_t y) const;
  // The play pictures of a toggle: the last time update found the show not playing.
  bool ShowsPlay() const;

  TRef<TIniFile> SkinDoc;
  std::u16string FolderPrefix;
  int32_t TotalW = 0, TotalH = 0;
  int32_t Columns = 0, Rows = 0;
  TRef<TNavCells> CellGrid;
  std::vector<TRef<TNavObject>> Places;
  int32_t LeftOffset = 0, TopOffset = 0, RightOffset = 0, BottomOffset = 0;
  int32_t MainCol = 0, MainRowIndex = 0;
  TRef<TBmpCache> BmpCache;
  TRect Update{};
  bool LastPlaying = false;
  bool FirstTime = true;
  bool CapturedFlag = false;
  int32_t Pressed = -1;
  bool Inside = false;
  bool InitialisedFlag = false;

  friend class TBmpCache;
};

// Makes a common bar whatever the kind.
TCustomNavBar* ALLOCREDUNDANTNAVBAR(const std::u16string& kind);

namespace NavBar2 {
// Installs ALLOCREDUNDANTNAVBAR into ALLOCNAVBAR; DoneUnit puts the previous one back.
void InitUnit();
void DoneUnit();
}  // namespace NavBar2

}  // namespace sp
