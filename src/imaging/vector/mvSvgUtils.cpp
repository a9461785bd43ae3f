/*
 * Parses SVG path text into path items in a single pass. PARSESVGPATH finds each command letter,
 * or repeats the last command when a number follows directly; TSvgParser then reads the numbers,
 * turns relative and shorthand forms into absolute points and appends them. Both advance one
 * shared 1-based position, and the parser carries the current point and last control point from
 * command to command.
 */
#include "imaging/vector/mvSvgUtils.h"

#include <algorithm>
#include <charconv>

namespace sp {

namespace {

constexpr std::string_view NUMBERCHARS = "+-.0123456789Ee";

struct TSvgCommand {
  char Letter = 0;  // upper case
  int32_t Kind = 0;
  bool Relative = false;
};

bool IsLineOrCurve(char letter) {
  return letter == 'L' || letter == 'H' || letter == 'V' || letter == 'Q' || letter == 'C' ||
         letter == 'T' || letter == 'S';
}

bool CommandOf(char c, TSvgCommand& cmd) {
  const char upper = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  static constexpr struct {
    char Letter;
    int32_t Kind;
  } table[] = {{'M', PK_MOVETO},    {'L', PK_LINETO}, {'H', PK_LINETO},    {'V', PK_LINETO},
               {'Q', PK_QUADRATIC}, {'C', PK_CUBIC},  {'T', PK_QUADRATIC}, {'S', PK_CUBIC},
               {'Z', PK_CLOSE}};
  for (const auto& e : table)
    if (e.Letter == upper) {
      cmd = {upper, e.Kind, c != upper};
      return true;
    }
  return false;
}

// The state of the parse between commands.
struct TSvgParser {
  std::string_view Text;
  TPath& Path;
  TFloatPoint Current;
  TFloatPoint LastControl;
  TSvgCommand Previous;
  bool HavePrevious = false;
  bool NeedMove = true;

  void Append(TFloatPoint p, int32_t kind) {
    // Current is still the point before p here, so after a cubic's two control points and its end,
    // LastControl is the second control point.
    LastControl = Current;
    ALLOCPATHITEMEX(Path, p.X, p.Y, kind);
    Current = p;
  }

  // Reads and appends the points of one command; false when its numbers do not read.
  bool ReadCommand(const TSvgCommand& cmd, int32_t& pos) {
    const TFloatPoint origin = cmd.Relative ? Current : TFloatPoint{};
    TFloatPoint points[3];
    // A move-to is kind 0 but has one point; a quadratic has 2 and a cubic 3, which fills the
    // array. Z is handled by PARSESVGPATH and does not get here.
    const int32_t count = cmd.Kind < 1 ? 1 : cmd.Kind;
    int32_t first = 0;
    if (cmd.Letter == 'S' || cmd.Letter == 'T') {
      // The first control point mirrors the last one through the current point.
      if (!HavePrevious || !IsLineOrCurve(Previous.Letter)) return false;
      // With the current point (10, 10) and the last control point (8, 6) this gives (12, 14).
      points[0] = {2 * Current.X - LastControl.X, 2 * Current.Y - LastControl.Y};
      first = 1;
    }
    for (int32_t j = first; j < count; ++j) {
      TFloatPoint p;
      if (cmd.Letter == 'H') {
        if (!PARSESVGFLOAT(Text, pos, p.X)) return false;
        p = {origin.X + p.X, Current.Y};
      } else if (cmd.Letter == 'V') {
        if (!PARSESVGFLOAT(Text, pos, p.Y)) return false;
        p = {Current.X, origin.Y + p.Y};
      } else {
        if (!PARSESVGFLOATPOINT(Text, pos, p)) return false;
        p = {origin.X + p.X, origin.Y + p.Y};
      }
      points[j] = p;
    }
    // Nothing is appended until all the numbers have been read, so a failed command adds no items.
    // A cubic is stored as kinds 3, 2, 1; ADDPATH goes by the first and skips the other two.
    for (int32_t j = 0; j < count; ++j) Append(points[j], cmd.Kind - j);
    return true;
  }
};

}  // namespace

// The cast keeps bytes above 127 from being negative, and so counting as spaces, where char is
// signed.
bool ISSVGSPACE(char c) { return uint8_t(c) <= 32; }

int32_t SCANWHILE(std::string_view text, std::string_view charset, int32_t pos) {
  if (pos < 1) pos = 1;
  while (pos <= int32_t(text.size()) && charset.find(text[pos - 1]) != std::string_view::npos)
    ++pos;
  return pos;
}

namespace {

int32_t SkipSpaces(std::string_view text, int32_t pos) {
  while (pos <= int32_t(text.size()) && ISSVGSPACE(text[pos - 1])) ++pos;
  return pos;
}

}  // namespace

bool PARSESVGFLOAT(std::string_view text, int32_t& pos, float& value) {
  const int32_t start = SkipSpaces(text, std::max(pos, 1));
  const int32_t end = SCANWHILE(text, NUMBERCHARS, start);
  if (end == start) return false;
  std::string_view run = text.substr(start - 1, end - start);
  // from_chars takes no plus sign; a sign after a plus is no number either.
  if (run[0] == '+') {
    run.remove_prefix(1);
    if (run.empty() || run[0] == '+' || run[0] == '-') return false;
  }
  double v = 0;
  const auto [ptr, ec] = std::from_chars(run.data(), run.data() + run.size(), v);
  // The whole run must convert: for 12e, from_chars stops before the e and the run is refused.
  if (ec != std::errc() || ptr != run.data() + run.size()) return false;
  value = float(v);
  pos = SkipSpaces(text, end);
  // Just one comma is skipped; in 1,,2 the second comma makes the next number fail.
  if (pos <= int32_t(text.size()) && text[pos - 1] == ',') ++pos;
  return true;
}

bool PARSESVGFLOATPOINT(std::string_view text, int32_t& pos, TFloatPoint& point) {
  // Working on a copy leaves the caller's position before X when Y fails.
  int32_t p = pos;
  TFloatPoint result;
  if (!PARSESVGFLOAT(text, p, result.X) || !PARSESVGFLOAT(text, p, result.Y)) return false;
  point = result;
  pos = p;
  return true;
}

int32_t PARSESVGPATH(std::string_view text, TPath& path) {
  TSvgParser parser{text, path, {}, {}, {}};
  int32_t pos = 1;
  while (true) {
    pos = SkipSpaces(text, pos);
    if (pos > int32_t(text.size())) return 0;
    const int32_t commandPos = pos;
    const char c = text[pos - 1];
    TSvgCommand cmd;
    if (CommandOf(c, cmd)) {
      ++pos;
    } else if ((c == '-' || c == '.' || (c >= '0' && c <= '9')) && parser.HavePrevious &&
               parser.Previous.Letter != 'Z') {
      cmd = parser.Previous;
      // Further pairs after a move-to are lines: M 0 0 10 0 moves to (0, 0) and draws to (10, 0).
      if (cmd.Letter == 'M') cmd = {'L', PK_LINETO, cmd.Relative};
    } else {
      return commandPos;
    }
    if (parser.NeedMove && cmd.Letter != 'M') return commandPos;
    if (cmd.Letter == 'Z') {
      parser.NeedMove = true;
    } else {
      if (!parser.ReadCommand(cmd, pos)) return commandPos;
      parser.NeedMove = false;
    }
    parser.Previous = cmd;
    parser.HavePrevious = true;
  }
}

TPath PARSESVGPATHEX(std::string_view text) {
  TPath path;
  // A failed parse leaves the items of earlier commands in the path, so Count is cleared here.
  if (PARSESVGPATH(text, path) != 0) path.Count = 0;
  return path;
}

}  // namespace sp
