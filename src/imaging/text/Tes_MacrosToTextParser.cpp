/*
 * Replaces macros in a text by values from the parser's callback. PARSE makes one pass per macro
 * over the same string: first the table's macros, whose answers go in unchanged, then those cut
 * out of the picture's path, then date and time. Each pass goes through Replace, which finds,
 * asks, transforms and inserts. As the passes follow one another, a value that holds a macro of a
 * later pass is expanded by that pass. OnValue must be set before PARSE is called.
 */
#include "imaging/text/Tes_MacrosToTextParser.h"

namespace sp {

// constinit makes both hooks null before dynamic initialisation starts, so this definition cannot
// overwrite a function that another unit's start-up code has filled in.
constinit THook<TExtractFNFunc> EXTRACTFN4PRESENTATION = nullptr;
constinit THook<TExtractFilePathFunc> EXTRACTFILEPATH4PRESENTATION = nullptr;

// Each entry includes its closing "%>", so a name cannot match as the beginning of a longer one.
// The header repeats the length 22, and both must change together.
const std::u16string MTDIRECTMACROS[22] = {
    u"<%SlideIndex%>",
    u"<%SlidesCount%>",
    u"<%MainImg.Width%>",
    u"<%MainImg.Height%>",
    u"<%MainImg.Exif.Comment%>",
    u"<%MainImg.Exif.Description%>",
    u"<%MainImg.PathNameExt%>",
    u"<%MainImg.IPTC.DocumentTitle%>",
    u"<%MainImg.IPTC.SpecialInstructions%>",
    u"<%MainImg.IPTC.AuthorByline%>",
    u"<%MainImg.IPTC.AuthorTitle%>",
    u"<%MainImg.IPTC.City%>",
    u"<%MainImg.IPTC.Sublocation%>",
    u"<%MainImg.IPTC.ProvinceState%>",
    u"<%MainImg.IPTC.Country%>",
    u"<%MainImg.IPTC.OTR%>",
    u"<%MainImg.IPTC.Headline%>",
    u"<%MainImg.IPTC.Credits%>",
    u"<%MainImg.IPTC.Source%>",
    u"<%MainImg.IPTC.Copyright%>",
    u"<%MainImg.IPTC.CaptionDescription%>",
    u"<%MainImg.IPTC.CaptionWriter%>",
};

namespace {

// The file, path and folder macros all ask the callback for this one macro and cut their part out
// of the answer, so the callback needs no case for them.
const std::u16string kPathNameExt = u"<%MainImg.PathNameExt%>";

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Macros are ASCII: comparing code units with ASCII letters folded keeps positions exact.
size_t FindIgnoringCase(const std::u16string& text, const std::u16string& macro, size_t from) {
  // An empty macro would match at each position and keep Replace looping for ever, so it counts as
  // not found.
  if (macro.empty() || text.size() < macro.size()) return std::u16string::npos;
  for (size_t i = from; i + macro.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < macro.size() && AsciiLower(text[i + k]) == AsciiLower(macro[k])) ++k;
    if (k == macro.size()) return i;
  }
  return std::u16string::npos;
}

std::u16string FileNamePart(const std::u16string& path) {
  // While the hook is empty the whole path stands in for the file name; FolderPart gives an empty
  // folder in that case.
  return EXTRACTFN4PRESENTATION ? EXTRACTFN4PRESENTATION(path) : path;
}

std::u16string FolderPart(const std::u16string& path, bool withDelimiter) {
  return EXTRACTFILEPATH4PRESENTATION ? EXTRACTFILEPATH4PRESENTATION(path, withDelimiter) : u"";
}

// Length of the extension (with its dot) of the path's file name; 0 when it has none.
size_t ExtensionLength(const std::u16string& path) {
  // The dot is sought in the file-name part so that one in a folder name does not count:
  // "photo.jpg" gives 4, and "photo" in a folder "a.b" gives 0.
  const std::u16string name = FileNamePart(path);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? 0 : name.size() - dot;
}

// A value without a space counts as a date alone: this returns all of it, and AfterFirstSpace
// returns nothing.
std::u16string BeforeFirstSpace(const std::u16string& s) { return s.substr(0, s.find(u' ')); }

std::u16string AfterFirstSpace(const std::u16string& s) {
  const size_t space = s.find(u' ');
  return space == std::u16string::npos ? u"" : s.substr(space + 1);
}

}  // namespace

// The value stays empty when there is no callback or the callback does not fill it, and the macro
// then simply disappears from the text.
std::u16string TMTParser::Ask(const std::u16string& macro) {
  std::u16string value;
  if (OnValue) OnValue(this, macro, value);
  return value;
}

// macro is what the text is searched for, source what the callback is asked for, in the code's
// spelling whatever case the text uses. With the answer "3", "x<%slideindex%>y" becomes "x3y" and
// the search resumes at index 2.
void TMTParser::Replace(std::u16string& text, const std::u16string& macro,
                        const std::u16string& source,
                        const std::function<std::u16string(const std::u16string&)>& transform) {
  size_t from = 0;
  for (;;) {
    const size_t at = FindIgnoringCase(text, macro, from);
    if (at == std::u16string::npos) return;
    text.erase(at, macro.size());
    const std::u16string value = transform(Ask(source));
    text.insert(at, value);
    // A value may contain its own macro (a photo's comment, say): it is not expanded again.
    from = at + value.size();
  }
}

void TMTParser::CONVERTCOMMON(std::u16string& text, const std::u16string& macro) {
  Replace(text, macro, macro, [](const std::u16string& v) { return v; });
}

void TMTParser::CONVERTMACROIMAGENAME(std::u16string& text) {
  Replace(text, u"<%MainImg.FileName%>", kPathNameExt, [](const std::u16string& path) {
    const std::u16string name = FileNamePart(path);
    return name.substr(0, name.size() - ExtensionLength(path));
  });
}

// The extension is measured on the file name but cut from the path, which ends with that name:
// C:\pics\photo.jpg has 17 characters, loses 4 and becomes C:\pics\photo.
void TMTParser::CONVERTMACROFULLIMAGENAME(std::u16string& text) {
  Replace(text, u"<%MainImg.PathName%>", kPathNameExt, [](const std::u16string& path) {
    return path.substr(0, path.size() - ExtensionLength(path));
  });
}

void TMTParser::CONVERTMACROIMAGENAMEEXT(std::u16string& text) {
  Replace(text, u"<%MainImg.FileNameExt%>", kPathNameExt, FileNamePart);
}

void TMTParser::CONVERTMACROIMAGEFOLDERPATH(std::u16string& text) {
  Replace(text, u"<%MainImg.FolderPath%>", kPathNameExt,
          [](const std::u16string& path) { return FolderPart(path, true); });
}

void TMTParser::CONVERTMACROIMAGEFOLDER(std::u16string& text) {
  Replace(text, u"<%MainImg.FolderName%>", kPathNameExt, [](const std::u16string& path) {
    const std::u16string folder = FolderPart(path, false);
    return folder.empty() ? folder : FileNamePart(folder);
  });
}

void TMTParser::CONVERTMACRODATE(std::u16string& text) {
  Replace(text, u"<%MainImg.Exif.Date%>", u"<%MainImg.Exif.Date%>", BeforeFirstSpace);
}

// Date and time each ask under their own name, and the answer must hold a space before the time
// for anything to come out here.
void TMTParser::CONVERTMACROTIME(std::u16string& text) {
  Replace(text, u"<%MainImg.Exif.Time%>", u"<%MainImg.Exif.Time%>", AfterFirstSpace);
}

std::u16string TMTParser::PARSE(const std::u16string& text) {
  SP_ASSERT(bool(OnValue), "");
  std::u16string result = text;
  for (const std::u16string& macro : MTDIRECTMACROS) CONVERTCOMMON(result, macro);
  CONVERTMACROIMAGENAME(result);
  CONVERTMACROFULLIMAGENAME(result);
  CONVERTMACROIMAGENAMEEXT(result);
  CONVERTMACROIMAGEFOLDERPATH(result);
  CONVERTMACROIMAGEFOLDER(result);
  CONVERTMACRODATE(result);
  CONVERTMACROTIME(result);
  return result.empty() ? u" " : result;
}

}  // namespace sp
