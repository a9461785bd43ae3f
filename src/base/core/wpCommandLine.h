// The command-line store: the program's arguments split into words, every word filed under the
// most recent switch (a word starting with "-", stored lower-cased without the "-").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/containers/mvHashLists.h"

namespace sp {

// One word of the command line.
class TCommandItem : public TRefObject {
public:
  explicit TCommandItem(std::u16string text) : Text(std::move(text)) {}
  // The text as a signed 32-bit integer; Default unless the whole text is one.
  int32_t READINTEGER(int32_t Default) const;
  std::u16string Text;
};

// One switch and the words that followed it, in command-line order.
class TCommand : public TKeyItem {
public:
  using TKeyItem::TKeyItem;
  int32_t GETCOUNT() const { return GetCount(); }
  TCommandItem* GETCOMMAND(int32_t i) const { return static_cast<TCommandItem*>(GETITEMS(i)); }
};

// Switch names to their words; owns the words.
class TCommandsStorage : public THashList {
public:
  TCommandsStorage() : THashList(251) {}
  TKeyItem* ALLOCKEYITEM(THashItem* bucket, std::u16string_view key) override;
  // The switch, or nil when the command line did not name it.
  TCommand* FINDCOMMAND(std::u16string_view name);

protected:
  void DISPOSE() override;
};

// The word list the store is built from.
using TWordList = std::vector<std::u16string>;

// Appends the words of Text to List. Quotation marks group blanks into a word and are dropped.
void PARSEPARAMS(std::u16string_view Text, TWordList& List);
// Count characters from the 1-based Start, without a leading and a trailing quotation mark and
// with every other quotation mark removed.
std::u16string REMOVEQUOTCOPY(std::u16string_view Text, int32_t Start, int32_t Count);
// The UTF-8 argument as UTF-16, wrapped in quotation marks when it contains a blank.
std::u16string RESTQUOTE(std::string_view Argument);
// The arguments, each RESTQUOTE'd, joined with single blanks.
std::u16string GETCOMMANDLINE(const std::vector<std::string>& Arguments);
// Splits Text (as a show file gives it) into List and files the words into Storage.
void PARSECOMMANDLINE(std::u16string_view Text, TWordList& List, TCommandsStorage& Storage);
// Fills the unit's state from the program's arguments (argument 0 is the program's path).
void INITCOMMANDS(const std::vector<std::string>& Arguments);

const std::u16string& PROGRAMFILE();
const std::u16string& COMMANDLINE();
const TWordList& PARAMS();
TCommandsStorage* COMMANDS();

namespace wpCommandLine {
// The arguments this process was started with.
std::vector<std::string> ProgramArguments();
// Files the program's own arguments.
void InitUnit();
void DoneUnit();
}  // namespace wpCommandLine

}  // namespace sp
