// The in-memory document of the INI-like text format: every line of a text in order (blank lines,
// comments and lines not understood included), sections, nested object blocks and
// identifier=value lines reached by case-insensitive hashed lookup. Keys and values stay UTF-8
// byte strings sharing the loaded text until a caller asks for UTF-16 text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/ini/mvIniParser.h"
#include "base/text/mvByteString.h"
#include "base/text/mvByteStringLists.h"

namespace sp {

class TIniList;
class TIniObject;
class TIniSection;
class TIniFile;

// One line of a document.
class TIniItem : public TTextWriter {
public:
  // The list holding the item (not owned), and the item's position in it.
  TIniList* Owner = nullptr;
  int32_t Index = 0;
  // The next item of the owner's hash chain.
  TIniItem* NextInHash = nullptr;
  // Empty for blank lines, comments and other plain lines.
  TByteString Id;
  // The value of an identifier line; the trimmed text of a plain line; an object's class name.
  TByteString Data;

  TIniItem() = default;
  TIniItem(TByteString id, TByteString data) : Id(std::move(id)), Data(std::move(data)) {}

  void WRITE(TTextSaver& saver) override { WRITEEX(saver, 0); }
  virtual void WRITEEX(TTextSaver& saver, int32_t indent);
  // True when this is a non-empty list that is item itself or one of item's owners.
  virtual bool ISPARENTOF(const TIniItem* item) const;
  virtual void OWNERCHANGE(bool attached);
  // A new unowned copy (lists copy their items too); the caller owns it.
  virtual TIniItem* DUP() const;
  // True for an identifier line: a plain item with an identifier.
  virtual bool ISIDENT() const { return !Id.ISEMPTY(); }

  // Changes the identifier keeping the owner's hash chains right.
  void SETID(const TByteString& id);
  // Takes the item out of its owner; true when it was in a list.
  bool REMOVE();

protected:
  void DISPOSE() override;
};

// Every reader accepts a missing item and then gives its default (the empty text for text);
// every writer then does nothing.
TByteString GETDATA(const TIniItem* item);
std::u16string GETNAME(const TIniItem* item);
void SETNAME(TIniItem* item, std::u16string_view name);
// The value as UTF-8 decoded or encoded text, unescaped.
std::u16string GETVALUE(const TIniItem* item);
void SETVALUE(TIniItem* item, std::u16string_view value);
TCommaList GETCOMMALIST(const TIniItem* item, uint8_t separator);
// Index of the first name equal to the value (case-folded when foldCase), else defaultValue.
int32_t SELECT(const TIniItem* item, std::initializer_list<std::u16string_view> names,
               bool foldCase, int32_t defaultValue);
int32_t TOINT(const TIniItem* item, int32_t defaultValue);
int64_t TOINT64(const TIniItem* item, int64_t defaultValue);
double TOFLOAT(const TIniItem* item, double defaultValue);
// True for the one byte "1", false for the one byte "0", the default for anything else.
bool TOBOOL(const TIniItem* item, bool defaultValue);
void SETINT(TIniItem* item, int32_t value);
void SETINT64(TIniItem* item, int64_t value);
// Fixed-point text with 16 decimals, trailing zeros and a bare point removed.
void SETFLOAT(TIniItem* item, double value);
void SETBOOL(TIniItem* item, bool value);

// The child objects or sections of one list, in document order.
class TObjectList : public TRefObject {
public:
  std::vector<TIniList*> Items;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // Enters the list at the place its Index gives it among the others.
  void Attach(TIniList* list);
  // Leaves; reports mismatch when the entry at the list's ObjectIndex is another list.
  void Detach(TIniList* list, std::string_view mismatch);

private:
  void Renumber(size_t from);
};

class TSectionList : public TObjectList {};

// An item holding an ordered list of items.
class TIniList : public TIniItem {
public:
  std::vector<TIniItem*> Items;
  // Heads of the hash chains; empty until a lookup needs them.
  mutable std::vector<TIniItem*> Buckets;
  // Items with a non-empty Id.
  int32_t IdentCount = 0;
  // Where GETIDENT inserts a new key: behind the last identifier line so far.
  int32_t InsertPoint = 0;
  // Child objects in item order; made when the first one is attached.
  TObjectList* Objects = nullptr;
  // This list's place in its owner's object list (or the file's section list).
  int32_t ObjectIndex = -1;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }

  bool ISPARENTOF(const TIniItem* item) const override;
  TIniItem* DUP() const override;
  bool ISIDENT() const override { return false; }
  // A new empty list of the same class.
  virtual TIniList* ALLOC() const = 0;
  virtual void CLEAR();
  // Copies a list item by item; renders any other writer and parses its text (ASSIGNTEXT).
  virtual void ASSIGN(TTextWriter* source);

  // Takes the item over; -1 when refused.
  int32_t ADD(TIniItem* item);
  // False (and the item not taken) when the item is missing, index lies outside 0..Count or the
  // item is this list or one of its owners.
  bool INSERT(int32_t index, TIniItem* item);
  // Takes the item out and hands it to the caller; nil for an index outside the list.
  TIniItem* DELETE(int32_t index);

  // Hashed, case-insensitive lookups; the last occurrence of a repeated name wins.
  template <class T>
  T* FIND(std::u16string_view name) const {
    return static_cast<T*>(FindOfKind(name, 1, static_cast<int32_t>(name.size()), IsA<T>));
  }
  // The name given as the 1-based range of a text.
  template <class T>
  T* FINDEX(std::u16string_view name, int32_t start, int32_t count) const {
    return static_cast<T*>(FindOfKind(name, start, count, IsA<T>));
  }
  // Identifier lines only: sections and objects never match.
  TIniItem* FINDIDENT(std::u16string_view name) const;
  TIniItem* FINDIDENTEX(const TByteString& bytes, int32_t start, int32_t length) const;
  // The identifier made of name and the decimal digits of n.
  TIniItem* FINDIDENTNUM(std::u16string_view name, int32_t n) const;
  // Like FINDIDENT, but an absent key is created at InsertPoint.
  TIniItem* GETIDENT(std::u16string_view name);
  TIniItem* GETIDENTEX(const TByteString& bytes, int32_t start, int32_t length);
  bool GETBOOL(std::u16string_view name, bool defaultValue) const;
  std::u16string GETSTRING(std::u16string_view name, std::u16string_view defaultValue) const;
  void SETSTRING(std::u16string_view name, std::u16string_view value);

  TIniObject* FINDOBJECT(std::u16string_view name) const;
  TIniObject* FINDOBJECTEX(std::u16string_view name, std::u16string_view className) const;
  TIniObject* FINDFIRSTOBJECT() const;
  TIniObject* FINDNEXTOBJECT(const TIniObject* previous) const;
  // The item a ':'-separated path addresses, created when absent.
  TIniItem* PARSEPATH(std::u16string_view path);

  void WRITEITEMS(TTextSaver& saver, int32_t indent);
  // Builds items from the text at the parser's position. With a file, sections are made and
  // stray "end" lines kept; without one, the parse ends at the block's "end" or at a section
  // header. False when objects nest deeper than MAXNESTING (the parse stops there).
  bool PARSE(TIniParserParams& params, TIniFile* file);

  // Deeper nesting is refused: writing and freeing documents recurse per level.
  static constexpr int32_t MAXNESTING = 256;

protected:
  void DISPOSE() override;
  // The body of the block the text starts with: a header only names the block, an identifier
  // line starts it, an "end" gives nothing.
  virtual void ASSIGNTEXT(TIniParserParams& params);

private:
  using TKindTest = bool (*)(const TIniItem*);
  template <class T>
  static bool IsA(const TIniItem* item) {
    return dynamic_cast<const T*>(item) != nullptr;
  }
  static bool IsIdentLine(const TIniItem* item) { return item->ISIDENT(); }

  template <class TMatch>
  TIniItem* Lookup(uint32_t hash, TMatch match) const;
  TIniItem* FindOfKind(std::u16string_view name, int32_t start, int32_t count, TKindTest test) const;
  TIniItem* FindBytes(const TByteString& bytes, int32_t start, int32_t length, TKindTest test) const;
  // The chain of a hash, the buckets built first when needed.
  TIniItem* ChainOf(uint32_t hash) const;
  void BuildBuckets() const;
  void LinkIntoChain(TIniItem* item);
  void UnlinkFromChain(TIniItem* item);
  void CopyItemsOf(const TIniList& source);

  friend class TIniItem;
  friend class TIniObject;
  friend class TIniSection;
  friend class TIniFile;
};

// A nested object block: Id is its name, Data its class name.
class TIniObject : public TIniList {
public:
  TIniObject() = default;
  // Inserted into parent (when given) behind its last child object, or at its InsertPoint.
  static TIniObject* CREATE(TIniList* parent, std::u16string_view name,
                            std::u16string_view className);

  void WRITEEX(TTextSaver& saver, int32_t indent) override;
  void OWNERCHANGE(bool attached) override;
  TIniList* ALLOC() const override { return new TIniObject(); }
};

class TIniSection : public TIniList {
public:
  // With a blank line the section holds one empty item, written as the empty line that keeps it
  // apart from the next section.
  explicit TIniSection(bool withBlankLine = false);

  void WRITEEX(TTextSaver& saver, int32_t indent) override;
  void OWNERCHANGE(bool attached) override;
  TIniList* ALLOC() const override { return new TIniSection(); }
};

// The whole document: the lines before the first section, then the sections.
class TIniFile : public TIniSection {
public:
  TSectionList* Sections;

  TIniFile();

  void WRITEEX(TTextSaver& saver, int32_t indent) override;
  TIniList* ALLOC() const override { return new TIniFile(); }
  void CLEAR() override;

  TIniSection* FINDSECTION(std::u16string_view name) const;
  TIniSection* GETSECTION(std::u16string_view name);
  std::u16string READSTRING(std::u16string_view section, std::u16string_view ident,
                            std::u16string_view defaultValue) const;
  int32_t READINTEGER(std::u16string_view section, std::u16string_view ident,
                      int32_t defaultValue) const;
  double READFLOAT(std::u16string_view section, std::u16string_view ident,
                   double defaultValue) const;
  bool READBOOL(std::u16string_view section, std::u16string_view ident, bool defaultValue) const;
  void WRITESTRING(std::u16string_view section, std::u16string_view ident,
                   std::u16string_view value);
  void WRITEINTEGER(std::u16string_view section, std::u16string_view ident, int32_t value);

  // A failed load leaves the document empty.
  bool LOADFROMSTREAM(TStream* stream);
  bool LOADFROMFILE(const std::u16string& name);
  // The stream stays the caller's; an exception while writing gives false.
  bool SAVETOSTREAM(TStream* stream, bool withBom);
  // With the byte-order mark; a longer old file is cut.
  bool SAVETOFILE(const std::u16string& name);
  // A whole document kept escaped inside one value: one line, no CR or LF byte.
  bool LOADFROMVALUESTRING(const TByteString& value);
  bool SAVETOVALUESTRING(TByteString& value);

protected:
  void DISPOSE() override;
  // The whole text, as a file.
  void ASSIGNTEXT(TIniParserParams& params) override;

private:
  bool ParseText(const TByteString& text);
};

// Escapes text for a value: '\' doubled, each line break "\n", other control characters dropped.
TByteString TEXT2INIVALUE(std::u16string_view text);
// The reverse; any other escape, or a '\' at the end, gives the empty text.
std::u16string INIVALUE2TEXT(const TByteString& value);
// The unescaped bytes of a range; the empty string for a bad escape.
TByteString INIVALUE2TEXT2(const TByteString& value, int32_t start, int32_t count);
// Unescapes count bytes of value from start into buffer (which needs count bytes); answers the
// bytes written, or -1 for a bad escape.
int32_t LINEARSTR2BUF(const TByteString& value, TBYTEDYNARRAY& buffer, int32_t count, int32_t start);
TIniItem* PARSEINIPATH(TIniList* list, std::u16string_view path, char16_t separator);
// True when id is name (case-folded) followed by exactly the suffix bytes.
bool COMPAREIDPARTS(const TByteString& id, std::u16string_view name, const uint8_t* suffix,
                    int32_t suffixLength);
// Renders the writer into bytes and points the parser at them.
void TEXTWRITER2PARSER(TIniParserParams& params, TTextWriter* writer);

}  // namespace sp
