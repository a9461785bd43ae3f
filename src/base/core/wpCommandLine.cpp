/*
 * Splits command-line text into words and files them under switches. INITCOMMANDS rebuilds the
 * unit's globals from an argument list: each argument is quoted if it holds a blank, split by
 * PARSEPARAMS, and the collected words go through FileWords into the storage. PARSECOMMANDLINE
 * takes the same path for a text from elsewhere, into a list and storage of the caller's. The
 * accessors hand out the globals themselves, so what they return changes with the next
 * INITCOMMANDS or DoneUnit.
 */
#include "base/core/wpCommandLine.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include "base/files/FileNameText.h"

namespace sp {
namespace {

constexpr char16_t kQuote = u'"';

std::u16string gProgramFile;
std::u16string gCommandLine;
TWordList gParams;
// Null before INITCOMMANDS and after DoneUnit.
TCommandsStorage* gCommands = nullptr;

// Arguments are often file names: bytes that are not UTF-8 are kept, not replaced.
std::u16string FromUTF8(std::string_view text) { return FILENAMETOTEXT(text); }

// Full Unicode lower-casing, independent of the locale.
std::u16string ToLower(std::u16string_view text) {
  // Lower-casing can lengthen a text, so the buffer is larger than the input, with one unit more
  // for the terminator.
  std::u16string out(text.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = u_strToLower(reinterpret_cast<UChar*>(out.data()),
                                static_cast<int32_t>(out.size()),
                                reinterpret_cast<const UChar*>(text.data()),
                                static_cast<int32_t>(text.size()), "", &status);
  // On failure the reported length may exceed the buffer, so the result is then empty.
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}

// Words before the first switch are filed under the empty name. For "player a.txt -Log x y" that
// name gets "player" and "a.txt", and "log" gets "x" and "y". Everything after the "-" is the
// name, so "-5" is a switch and not a number.
void FileWords(const TWordList& words, TCommandsStorage& storage) {
  std::u16string current;
  for (const std::u16string& word : words) {
    // A pair of quotation marks with nothing inside arrives as an empty word; it stays in the word
    // list but is not filed.
    if (word.empty()) continue;
    if (word[0] == u'-') {
      current = ToLower(std::u16string_view(word).substr(1));
      storage.GETKEYITEM(current);  // a switch without words is present too
      continue;
    }
    storage.GETKEYITEM(current)->ADD(new TCommandItem(word));
  }
}

}  // namespace

// Takes an optional sign, an optional "$" for hexadecimal, then digits up to the end: "$1F" gives
// 31 and "-$10" gives -16, while "12x", "0x10" and a text with blanks give Default.
int32_t TCommandItem::READINTEGER(int32_t Default) const {
  std::string digits;
  for (char16_t c : Text) {
    // Checked before narrowing, which would turn U+0131 into the digit "1".
    if (c > 0x7F) return Default;
    digits += static_cast<char>(c);
  }
  std::string_view rest = digits;
  bool negative = !rest.empty() && rest[0] == '-';
  if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) rest.remove_prefix(1);
  int base = 10;
  if (!rest.empty() && rest[0] == '$') {
    base = 16;
    rest.remove_prefix(1);
  }
  if (rest.empty()) return Default;
  // Parsed as a 64-bit magnitude so that -2147483648 fits before the range check.
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, base);
  if (error != std::errc() || end != rest.data() + rest.size()) return Default;
  int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  // The magnitude needs its own test: 18446744073709551615 becomes -1 in the signed cast and would
  // pass the range check.
  if (magnitude > 0x80000000ULL || value < INT32_MIN || value > INT32_MAX) return Default;
  return static_cast<int32_t>(value);
}

TKeyItem* TCommandsStorage::ALLOCKEYITEM(THashItem* bucket, std::u16string_view key) {
  // FINDCOMMAND's cast relies on every key item being a TCommand.
  return new TCommand(bucket, key);
}

TCommand* TCommandsStorage::FINDCOMMAND(std::u16string_view name) {
  // The switches are filed once at start and then asked from any thread.
  return static_cast<TCommand*>(PEEKKEYITEM(name));
}

void TCommandsStorage::DISPOSE() {
  CLEAR(true);
  THashList::DISPOSE();
}

std::u16string REMOVEQUOTCOPY(std::u16string_view Text, int32_t Start, int32_t Count) {
  int32_t size = static_cast<int32_t>(Text.size());
  int32_t first = std::max(Start, 1);
  // Count runs from the given Start even when that lies below 1: Start 0 and Count 3 give
  // characters 1 and 2.
  int32_t last = std::min(Start + Count - 1, size);  // 1-based, inclusive
  if (first <= last && Text[first - 1] == kQuote) ++first;
  // The range is tested again because a lone quotation mark has already been used up as the
  // leading one.
  if (first <= last && Text[last - 1] == kQuote) --last;
  std::u16string word;
  for (int32_t i = first; i <= last; ++i)
    if (Text[i - 1] != kQuote) word += Text[i - 1];
  return word;
}

// Every character up to the blank, control characters included, separates words outside quotation
// marks. The text -t "My Show" a"b c"d gives -t, My Show and ab cd. An unclosed mark keeps the
// rest of the text in one word.
void PARSEPARAMS(std::u16string_view Text, TWordList& List) {
  int32_t size = static_cast<int32_t>(Text.size());
  bool quoted = false;  // never reset between words
  int32_t i = 1;
  while (i <= size) {
    while (i <= size && Text[i - 1] <= u' ') ++i;
    int32_t start = i;
    while (i <= size) {
      char16_t c = Text[i - 1];
      if (c == kQuote)
        quoted = !quoted;
      else if (!quoted && c <= u' ')
        break;
      ++i;
    }
    // Trailing blanks leave i equal to start and add no word.
    if (i > start) List.push_back(REMOVEQUOTCOPY(Text, start, i - start));
  }
}

std::u16string RESTQUOTE(std::string_view Argument) {
  std::u16string text = FromUTF8(Argument);
  if (text.find(u' ') != std::u16string::npos) text = u"\"" + text + u"\"";
  return text;
}

std::u16string GETCOMMANDLINE(const std::vector<std::string>& Arguments) {
  std::u16string line;
  for (size_t i = 0; i < Arguments.size(); ++i) {
    if (i > 0) line += u' ';
    line += RESTQUOTE(Arguments[i]);
  }
  return line;
}

void PARSECOMMANDLINE(std::u16string_view Text, TWordList& List, TCommandsStorage& Storage) {
  size_t first = List.size();
  PARSEPARAMS(Text, List);
  // Only the words just appended are filed, so those already in List are not filed twice. Each
  // call starts again under the empty name.
  FileWords(TWordList(List.begin() + static_cast<ptrdiff_t>(first), List.end()), Storage);
}

void INITCOMMANDS(const std::vector<std::string>& Arguments) {
  // Clears the earlier state, so a repeated call replaces the words instead of adding to them.
  wpCommandLine::DoneUnit();
  gProgramFile = Arguments.empty() ? std::u16string() : FromUTF8(Arguments.front());
  gCommandLine = GETCOMMANDLINE(Arguments);
  gCommands = new TCommandsStorage;
  // Each argument is split on its own: a quotation mark inside one cannot swallow the next ones.
  for (const std::string& argument : Arguments) PARSEPARAMS(RESTQUOTE(argument), gParams);
  // The program's path is among these words, as argument 0.
  FileWords(gParams, *gCommands);
}

const std::u16string& PROGRAMFILE() { return gProgramFile; }
const std::u16string& COMMANDLINE() { return gCommandLine; }
const TWordList& PARAMS() { return gParams; }
TCommandsStorage* COMMANDS() { return gCommands; }

namespace wpCommandLine {

// The kernel ends each argument with a zero byte. Two zero bytes in a row give an empty argument,
// and the last one adds nothing after it. If the file cannot be read, the list is empty.
std::vector<std::string> ProgramArguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

void InitUnit() { INITCOMMANDS(ProgramArguments()); }

void DoneUnit() {
  // Pointers obtained through COMMANDS must not be used after this.
  FreeAndNil(gCommands);
  gParams.clear();
  gProgramFile.clear();
  gCommandLine.clear();
}

}  // namespace wpCommandLine
}  // namespace sp
