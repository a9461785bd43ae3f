#include "platform/text/FontFaces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "base/text/mvUTF8.h"

namespace sp {

namespace {

// FreeType's library and faces must not be used from two threads at once, and the slide loader
// vectorises texts on its own thread: every FreeType and fontconfig call holds this lock.
// Recursive because a face file may close while the registry is being changed.
std::recursive_mutex gLock;

struct TLibrary {
  FT_Library Handle = nullptr;
  ~TLibrary() {
    if (Handle) FT_Done_FreeType(Handle);
  }
};

}  // namespace

struct TFaceFile {
  // Declared first so that it is released last: the face belongs to the library.
  std::shared_ptr<TLibrary> Library;
  FT_Face Face = nullptr;
  ~TFaceFile() {
    std::lock_guard hold(gLock);
    if (Face) FT_Done_Face(Face);
  }
};

namespace {

struct TMatch {
  std::string File;
  int Index = 0;
  bool HasStyles = true;
};

using TNameKey = std::pair<std::u16string, TFontStyleSet>;
using TCharKey = std::tuple<std::u16string, TFontStyleSet, char32_t>;

// What fontconfig answered and the files opened, kept for the life of the process: the slide
// loader asks for the same few fonts for every glyph.
struct TRegistry {
  std::shared_ptr<TLibrary> Library;
  std::map<std::pair<std::string, int>, std::shared_ptr<TFaceFile>> Files;
  std::map<TNameKey, std::optional<TMatch>> Names;
  std::map<TCharKey, std::optional<TMatch>> Characters;
};

std::unique_ptr<TRegistry> gRegistry;

TRegistry& Registry() {
  if (!gRegistry) gRegistry = std::make_unique<TRegistry>();
  return *gRegistry;
}

// Only bold and italic change a glyph's outline.
TFontStyleSet OutlineStyles(TFontStyleSet styles) { return styles & (fsBold | fsItalic); }

std::optional<TMatch> Match(const std::u16string& family, char32_t ch, TFontStyleSet styles) {
  const bool bold = styles & fsBold, italic = styles & fsItalic;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return std::nullopt;
  const std::string name = WIDESTRINGTOUTF8(family);
  if (!name.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Outlines are what we need; bitmap fonts have none.
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  if (ch != 0) {
    FcCharSet* chars = FcCharSetCreate();
    FcCharSetAddChar(chars, FcChar32(ch));
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    FcCharSetDestroy(chars);
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!found) return std::nullopt;
  std::optional<TMatch> match;
  FcChar8* file = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
    match.emplace();
    match->File = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(found, FC_INDEX, 0, &match->Index);
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &slant);
    // Fontconfig's configuration asks for synthetic bold or slanting when the family has no
    // such face; we draw the font's own outlines, so that counts as not found.
    FcBool embolden = FcFalse;
    FcMatrix* matrix = nullptr;
    FcPatternGetBool(found, FC_EMBOLDEN, 0, &embolden);
    const bool slanted = FcPatternGetMatrix(found, FC_MATRIX, 0, &matrix) == FcResultMatch;
    match->HasStyles = (!bold || (weight >= FC_WEIGHT_DEMIBOLD && !embolden)) &&
                       (!italic || (slant != FC_SLANT_ROMAN && !slanted));
  }
  FcPatternDestroy(found);
  return match;
}

std::shared_ptr<TFaceFile> OpenFile(const TMatch& match) {
  TRegistry& registry = Registry();
  const auto key = std::make_pair(match.File, match.Index);
  if (auto it = registry.Files.find(key); it != registry.Files.end()) return it->second;
  if (!registry.Library) {
    auto library = std::make_shared<TLibrary>();
    if (FT_Init_FreeType(&library->Handle) != 0) return nullptr;
    registry.Library = library;
  }
  auto file = std::make_shared<TFaceFile>();
  file->Library = registry.Library;
  if (FT_New_Face(registry.Library->Handle, match.File.c_str(), match.Index, &file->Face) != 0 ||
      !FT_IS_SCALABLE(file->Face) || file->Face->units_per_EM == 0)
    file.reset();
  // A file that cannot be read is remembered too, so that it is not tried for every glyph.
  registry.Files[key] = file;
  return file;
}

TFontRef MakeFace(const std::optional<TMatch>& match, float size) {
  if (!match) return nullptr;
  std::shared_ptr<TFaceFile> file = OpenFile(*match);
  return file ? std::make_shared<const TFontFace>(file, size, match->HasStyles) : nullptr;
}

// Collects a FreeType outline as path items, scaled from font units to pixels.
struct TOutlineSink {
  TPath& Path;
  float Scale;
  bool Open = false;
  TPathItem Start;

  void Add(const FT_Vector* p, int32_t kind) {
    ALLOCPATHITEMEX(Path, float(p->x) * Scale, float(p->y) * Scale, kind);
  }
  // FreeType closes contours implicitly; the rasteriser wants an explicit end.
  void Close() {
    if (Open) ALLOCPATHITEMEX(Path, Start.X, Start.Y, PK_CLOSE);
    Open = false;
  }

  static TOutlineSink& Of(void* user) { return *static_cast<TOutlineSink*>(user); }
  static int MoveTo(const FT_Vector* to, void* user) {
    TOutlineSink& sink = Of(user);
    sink.Close();
    sink.Add(to, PK_MOVETO);
    sink.Start = sink.Path.Items[size_t(sink.Path.Count - 1)];
    sink.Open = true;
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    Of(user).Add(to, PK_LINETO);
    return 0;
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    Of(user).Add(control, PK_QUADRATIC);
    Of(user).Add(to, PK_QUADRATIC);
    return 0;
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    Of(user).Add(c1, PK_CUBIC);
    Of(user).Add(c2, PK_CUBIC);
    Of(user).Add(to, PK_CUBIC);
    return 0;
  }
};

// The glyph's outline in font units; nil when it has none.
FT_Outline* LoadOutline(FT_Face face, uint32_t glyph) {
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) return nullptr;
  return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE ? &face->glyph->outline : nullptr;
}

}  // namespace

TFontRef TFontFace::FindByName(const std::u16string& family, float size, TFontStyleSet styles) {
  std::lock_guard hold(gLock);
  const TNameKey key{family, OutlineStyles(styles)};
  auto& names = Registry().Names;
  auto it = names.find(key);
  if (it == names.end()) it = names.emplace(key, Match(family, 0, key.second)).first;
  return MakeFace(it->second, size);
}

TFontRef TFontFace::FindForCharacter(const std::u16string& family, char32_t ch, float size,
                                     TFontStyleSet styles) {
  std::lock_guard hold(gLock);
  const TCharKey key{family, OutlineStyles(styles), ch};
  auto& characters = Registry().Characters;
  auto it = characters.find(key);
  if (it == characters.end()) it = characters.emplace(key, Match(family, ch, std::get<1>(key))).first;
  TFontRef face = MakeFace(it->second, size);
  // Fontconfig answers its best font even when none has the character.
  return face && face->GlyphFor(ch) != 0 ? face : nullptr;
}

TFontFace::TFontFace(std::shared_ptr<TFaceFile> file, float size, bool hasStyles)
    : File(std::move(file)), FontSize(size), StylesFound(hasStyles) {}

float TFontFace::Scale() const { return FontSize / float(File->Face->units_per_EM); }

uint32_t TFontFace::GlyphFor(char32_t ch) const {
  std::lock_guard hold(gLock);
  return FT_Get_Char_Index(File->Face, FT_ULong(ch));
}

float TFontFace::Ascent() const { return float(File->Face->ascender) * Scale(); }

float TFontFace::Descent() const { return -float(File->Face->descender) * Scale(); }

float TFontFace::Advance(uint32_t glyph) const {
  std::lock_guard hold(gLock);
  FT_Fixed advance = 0;
  if (FT_Get_Advance(File->Face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
  return float(advance) * Scale();
}

bool TFontFace::Outline(uint32_t glyph, TPath& path) const {
  std::lock_guard hold(gLock);
  FT_Outline* outline = LoadOutline(File->Face, glyph);
  if (!outline) return false;
  TOutlineSink sink{path, Scale(), false, {}};
  const FT_Outline_Funcs funcs{TOutlineSink::MoveTo, TOutlineSink::LineTo, TOutlineSink::ConicTo,
                               TOutlineSink::CubicTo, 0, 0};
  const bool ok = FT_Outline_Decompose(outline, &funcs, &sink) == 0;
  sink.Close();
  return ok;
}

TGlyphBounds TFontFace::Bounds(uint32_t glyph) const {
  std::lock_guard hold(gLock);
  FT_Outline* outline = LoadOutline(File->Face, glyph);
  FT_BBox box{};
  if (!outline || outline->n_points == 0 || FT_Outline_Get_BBox(outline, &box) != 0) return {};
  const float k = Scale();
  return {float(box.xMin) * k, float(box.yMin) * k, float(box.xMax - box.xMin) * k,
          float(box.yMax - box.yMin) * k};
}

TFontLineMetrics TFontFace::LineMetrics() const {
  std::lock_guard hold(gLock);
  const FT_Face face = File->Face;
  const float k = Scale();
  TFontLineMetrics m;
  const float em = float(face->units_per_EM);
  const float underline = face->underline_thickness > 0 ? float(face->underline_thickness) : em / 20;
  // FreeType gives the underline's centre; the bars are placed by their top edge.
  m.UnderlinePos = (float(face->underline_position) + underline / 2) * k;
  m.UnderlineThickness = underline * k;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
    m.StrikeOutPos = float(os2->yStrikeoutPosition) * k;
    m.StrikeOutThickness = float(os2->yStrikeoutSize) * k;
  } else {
    m.StrikeOutPos = (em / 4 + underline / 2) * k;
    m.StrikeOutThickness = underline * k;
  }
  return m;
}

std::u16string TFontFace::Family() const {
  std::lock_guard hold(gLock);
  const char* name = File->Face->family_name;
  return name ? UTF8TOWIDESTRING(name) : std::u16string();
}

namespace FontFaces {

namespace {
std::mutex gAheadLock;
std::thread gAhead;
bool gAheadStarted = false;
}  // namespace

void LOADCONFIGAHEAD() {
  std::lock_guard hold(gAheadLock);
  if (std::exchange(gAheadStarted, true)) return;
  try {
    gAhead = std::thread([] {
      // A failure is left for the first lookup to meet, as without this.
      std::lock_guard fonts(gLock);
      FcInit();
    });
  } catch (const std::system_error&) {
    // The first lookup loads the configuration itself.
  }
}

void DoneUnit() {
  {
    std::lock_guard hold(gAheadLock);
    if (gAhead.joinable()) gAhead.join();
  }
  std::lock_guard hold(gLock);
  gRegistry.reset();
}

}  // namespace FontFaces

}  // namespace sp
