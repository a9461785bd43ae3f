/*
 * Exercises the ini document model end to end: text is loaded into a tree of sections, objects and
 * key lines, then read or changed, and mostly checked by saving it and comparing the exact text.
 * LoadIni and SaveIni carry text in and out, while ExpectSameItems compares two trees where the
 * text alone would not show a difference. Names are looked up without regard to case, and items
 * keep an Index that has to stay equal to their position. The tests build their own documents, so
 * they can run in any order.
 */
#include "base/ini/mvIni.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "IniFixture.h"
#include "ProjectTextMaker.h"
#include "TempFolder.h"

namespace sp {
namespace {

using test::ExpectSameItems;
using test::LoadIni;
using test::SaveIni;
using test::Str;

// Copies the characters one to one into bytes without any conversion, so a test can pass raw UTF-8
// or broken escapes exactly as written.
TByteString Bytes(std::string_view text) {
  return BYTESTRING(TBYTEDYNARRAY(text.begin(), text.end()));
}

// The input mixes line ends: a lone \r ends the root line, and \n\r after [ Main ] counts as one
// end, so no empty line appears below the header. The last line has no end and gets one. The first
// "end" closes the inner object, which has a class but no name.
TEST(IniDocument, LoadNormalisesSpacingAndLineEndsOnly) {
  auto ini = LoadIni(
      "  ; head comment   \n"
      "root = 1\r"
      "\t\r\n"
      "[ Main ]  ignored\n\r"
      "  Title =  Show  \n"
      "   object  Frame1 :  Box  \n"
      "Key=\n"
      "  ;inner\n"
      "object:Inner\n"
      "end\n"
      "    end   \n"
      "Tail=x");
  EXPECT_EQ(SaveIni(ini.get()),
            "; head comment\r\n"
            "root=1\r\n"
            "\r\n"
            "[Main]\r\n"
            "Title=Show\r\n"
            "object Frame1:Box\r\n"
            "  Key=\r\n"
            "  ;inner\r\n"
            "  object :Inner\r\n"
            "  end\r\n"
            "end\r\n"
            "Tail=x\r\n");
  // The second argument puts the three-byte UTF-8 mark in front, so the first four bytes are the
  // mark and the semicolon of the comment line.
  EXPECT_EQ(SaveIni(ini.get(), true).substr(0, 4), "\xEF\xBB\xBF;");
}

TEST(IniDocument, LastDuplicateKeyWinsAndRepeatedSectionsMerge) {
  // [MAIN] is the same section as [Main], so its line is appended there: a=1 is at 0, b=2 at 1 and
  // a=4 at 2. Both a lines stay in the document, and lookup gives the last one.
  auto ini = LoadIni("[Main]\na=1\nb=2\n[Other]\nc=3\n[MAIN]\na=4\n");
  EXPECT_EQ(ini->READSTRING(u"main", u"A", u"-"), u"4");
  EXPECT_EQ(ini->FINDSECTION(u"Main")->FINDIDENT(u"a")->Index, 2);
  EXPECT_EQ(ini->Sections->Count(), 2);
  EXPECT_EQ(SaveIni(ini.get()), "[Main]\r\na=1\r\nb=2\r\na=4\r\n[Other]\r\nc=3\r\n");
  // An empty name finds no section, not even the root lines or the first section.
  EXPECT_EQ(ini->FINDSECTION(u""), nullptr);
}

TEST(IniDocument, TypedReadsGiveTheirDefaults) {
  auto ini = LoadIni("[S]\nint=42\nneg= -7\nbig=9999999999\nfloat=2.5\nbad=12x\none=1\nzero=0\n"
                     "yes=true\nzeroone=01\nempty=\n");
  EXPECT_EQ(ini->READINTEGER(u"S", u"int", 0), 42);
  EXPECT_EQ(ini->READINTEGER(u"s", u"NEG", 0), -7);
  // 9999999999 does not fit 32 bits, so the read falls back to the default instead of a truncated
  // number. The 64-bit reader below gets it from the same item.
  EXPECT_EQ(ini->READINTEGER(u"S", u"big", 5), 5);
  EXPECT_EQ(TOINT64(ini->FINDSECTION(u"S")->FINDIDENT(u"big"), 0), 9999999999);
  EXPECT_EQ(ini->READINTEGER(u"S", u"bad", 5), 5);
  EXPECT_EQ(ini->READINTEGER(u"S", u"missing", 5), 5);
  // A missing section gives the default just as a missing key does, and reading creates neither.
  EXPECT_EQ(ini->READINTEGER(u"Nope", u"int", 6), 6);
  EXPECT_DOUBLE_EQ(ini->READFLOAT(u"S", u"float", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini->READFLOAT(u"S", u"bad", 1.5), 1.5);
  EXPECT_EQ(ini->READSTRING(u"S", u"missing", u"dflt"), u"dflt");
  // A key that is present with nothing after '=' has a value, the empty string. The default is for
  // missing keys only, unlike the boolean read of the same key below.
  EXPECT_EQ(ini->READSTRING(u"S", u"empty", u"dflt"), u"");
  struct BoolCase {
    std::u16string_view Key;
    bool Default;
    bool Expected;
  };
  // Only the exact texts 1 and 0 decide a boolean; yes, 01 and an empty value all fall back to the
  // default. A failure prints the code of the key's first character, so zero and zeroone both show
  // 122.
  for (const BoolCase& c : {BoolCase{u"one", false, true}, BoolCase{u"zero", true, false},
                            BoolCase{u"yes", false, false}, BoolCase{u"zeroone", true, true},
                            BoolCase{u"empty", true, true}, BoolCase{u"missing", true, true}})
    EXPECT_EQ(ini->READBOOL(u"S", c.Key, c.Default), c.Expected) << int(c.Key[0]);
  // A missing item is a valid argument everywhere.
  TIniItem* none = nullptr;
  EXPECT_EQ(GETVALUE(none), u"");
  EXPECT_EQ(GETNAME(none), u"");
  EXPECT_EQ(SELECT(none, {u"a"}, true, -3), -3);
  // Writing to a null item has no result to compare; these calls pass by returning without
  // touching memory.
  SETINT(none, 1);
  SETVALUE(none, u"x");
}

TEST(IniDocument, ValueWritersAndSelect) {
  TRef<TIniFile> ini(new TIniFile());
  TIniItem* item = ini->GETSECTION(u"S")->GETIDENT(u"v");
  struct FloatCase {
    double Value;
    const char* Text;
  };
  // Whole numbers are written without a decimal point, and 1/3 gets enough digits to read back as
  // the same value. The fallback 99 matches none of the cases, so a text that cannot be parsed
  // would show.
  for (const FloatCase& c : {FloatCase{0.1, "0.1"}, FloatCase{3, "3"}, FloatCase{0.5, "0.5"},
                             FloatCase{2.0, "2"}, FloatCase{-1.25, "-1.25"},
                             FloatCase{1.0 / 3, "0.3333333333333333"}}) {
    SETFLOAT(item, c.Value);
    EXPECT_EQ(Str(item->Data), c.Text);
    EXPECT_DOUBLE_EQ(TOFLOAT(item, 99), c.Value);
  }
  SETINT(item, -12);
  EXPECT_EQ(Str(item->Data), "-12");
  // 2^40 is 1099511627776, far beyond 32 bits, so a writer or reader that narrows the value on the
  // way would fail here.
  SETINT64(item, int64_t(1) << 40);
  EXPECT_EQ(TOINT64(item, 0), int64_t(1) << 40);
  SETBOOL(item, true);
  EXPECT_TRUE(TOBOOL(item, false));
  SETBOOL(item, false);
  EXPECT_EQ(Str(item->Data), "0");
  // The last entry is a character that takes two bytes in UTF-8. The list is split on the comma
  // and each entry is converted back to UTF-16, so GETITEM(2) is that one character.
  SETVALUE(item, u"Fade,Zoom,\u00C4");
  EXPECT_EQ(GETCOMMALIST(item, ',').GETCOUNT(), 3);
  EXPECT_EQ(GETCOMMALIST(item, ',').GETITEM(2), u"\u00C4");
  SETVALUE(item, u"ZOOM");
  // SELECT returns the position of the matching name. The flag makes it ignore case: ZOOM matches
  // zoom at 1, while the exact comparison below finds nothing and returns the fallback.
  EXPECT_EQ(SELECT(item, {u"fade", u"zoom"}, true, -1), 1);
  EXPECT_EQ(SELECT(item, {u"fade", u"zoom"}, false, -1), -1);
}

TEST(IniDocument, NewKeysAndSectionsLandWhereTheFormatPutsThem) {
  auto ini = LoadIni("[A]\nk1=1\nk2=2\n\n; note\nobject O:T\nend\n\n[B]\nx=1\n");
  // The new key goes behind the last key line, k2, and not at the end of the section, where it
  // would follow the empty line, the note and the object.
  ini->FINDSECTION(u"A")->SETSTRING(u"k3", u"3");
  // A section made by a write is put at the end with an empty line of its own. The second key, n,
  // goes above that empty line, and [B], which was loaded without one, gets none.
  ini->WRITESTRING(u"New", u"key", u"v");
  ini->WRITEINTEGER(u"New", u"n", 5);
  EXPECT_EQ(SaveIni(ini.get()),
            "[A]\r\nk1=1\r\nk2=2\r\nk3=3\r\n\r\n; note\r\nobject O:T\r\nend\r\n\r\n"
            "[B]\r\nx=1\r\n"
            "[New]\r\nkey=v\r\nn=5\r\n\r\n");
  // Into an empty document: new sections keep an empty line between them.
  TRef<TIniFile> fresh(new TIniFile());
  fresh->WRITESTRING(u"One", u"a", u"1");
  fresh->WRITESTRING(u"Two", u"b", u"2");
  EXPECT_EQ(SaveIni(fresh.get()), "[One]\r\na=1\r\n\r\n[Two]\r\nb=2\r\n\r\n");
}

TEST(IniDocument, RenamingKeepsPositionAndLookup) {
  auto ini = LoadIni("[S]\nalpha=1\nbeta=2\ngamma=3\n");
  TIniSection* s = ini->FINDSECTION(u"S");
  TIniItem* beta = s->FINDIDENT(u"beta");
  // A change of case alone leaves the key equal for lookup, so it must still be found afterwards,
  // at the same position.
  SETNAME(beta, u"BETA");
  EXPECT_EQ(beta->Index, 1);
  EXPECT_EQ(s->FINDIDENT(u"Beta"), beta);
  // With a really different name the lookup has to forget beta and learn delta, while the item
  // itself stays the same object at index 1.
  SETNAME(beta, u"delta");
  EXPECT_EQ(beta->Index, 1);
  EXPECT_EQ(s->FINDIDENT(u"beta"), nullptr);
  EXPECT_EQ(s->FINDIDENT(u"DELTA"), beta);
  EXPECT_EQ(SaveIni(ini.get()), "[S]\r\nalpha=1\r\ndelta=2\r\ngamma=3\r\n");
}

TEST(IniDocument, LookupsSurviveInsertionsDeletionsAndTableGrowth) {
  TRef<TIniFile> ini(new TIniFile());
  TIniSection* s = ini->GETSECTION(u"S");
  ASSERT_EQ(s->FINDIDENT(u"k0"), nullptr);  // builds the (empty) table
  // Digit and letter together make 100 distinct names: i = 25 gives k5c. The table was built while
  // empty, so these additions have to keep it up to date as it grows.
  for (int i = 0; i < 100; ++i) SETINT(s->GETIDENT(u"k" + std::u16string(1, u'0' + i % 10) +
                                                     std::u16string(1, u'a' + i / 10)),
                                       i);
  // The same names in upper case, so each lookup also depends on hashing and comparing without
  // case.
  for (int i = 0; i < 100; ++i) {
    std::u16string name = u"K" + std::u16string(1, u'0' + i % 10) + std::u16string(1, u'A' + i / 10);
    ASSERT_EQ(TOINT(s->FINDIDENT(name), -1), i);
  }
  // DELETE takes the item out of the section but does not free it; the pointer is handed back,
  // which is why the same item can be inserted again below.
  TIniItem* removed = s->DELETE(s->FINDIDENT(u"k5c")->Index);
  EXPECT_EQ(s->FINDIDENT(u"k5c"), nullptr);
  EXPECT_TRUE(s->INSERT(0, removed));
  EXPECT_EQ(s->FINDIDENT(u"k5c"), removed);
  // k5c moved from index 25 to 0, which pushes the 25 items before it up by one. Each Index has to
  // follow.
  for (int32_t i = 0; i < s->Count(); ++i) EXPECT_EQ(s->Items[i]->Index, i);

  auto numbered = LoadIni("[S]\nPath3=x\npath13=y\nPath=z\n");
  TIniSection* n = numbered->FINDSECTION(u"S");
  // FINDIDENTNUM looks for the name followed by the number in decimal, so 13 finds path13 and not
  // Path3, and a missing number gives null rather than plain Path.
  EXPECT_EQ(GETVALUE(n->FINDIDENTNUM(u"path", 3)), u"x");
  EXPECT_EQ(GETVALUE(n->FINDIDENTNUM(u"Path", 13)), u"y");
  EXPECT_EQ(n->FINDIDENTNUM(u"Path", 4), nullptr);
  // The name is given as a range of a byte string: offset 2 and length 4 pick PATH out of
  // xxPATHyy.
  EXPECT_EQ(GETVALUE(n->FINDIDENTEX(Bytes("xxPATHyy"), 2, 4)), u"z");
}

TEST(IniDocument, ObjectsInDocumentOrderAndCycleChecks) {
  auto ini = LoadIni("[S]\nobject A:T\nend\nobject C:T\nend\n");
  TIniSection* s = ini->FINDSECTION(u"S");
  TIniObject* a = s->FINDOBJECT(u"a");
  TIniObject* c = s->FINDOBJECTEX(u"C", u"t");
  ASSERT_TRUE(a && c);
  // The class is a second condition: an object with the right name but another class is not
  // returned.
  EXPECT_EQ(s->FINDOBJECTEX(u"C", u"other"), nullptr);
  // b is filled by hand and put between A and C, so the object list must be ordered by position in
  // the section and not by time of insertion. CREATE then appends D as the fourth item, index 3.
  auto* b = new TIniObject();
  b->Id = Bytes("B");
  ASSERT_TRUE(s->INSERT(1, b));
  TIniObject* made = TIniObject::CREATE(s, u"D", u"T");
  std::string order;
  for (TIniObject* o = s->FINDFIRSTOBJECT(); o; o = s->FINDNEXTOBJECT(o)) order += Str(o->Id);
  EXPECT_EQ(order, "ABCD");
  EXPECT_EQ(made->Index, 3);

  // A list cannot go into itself or into one of its descendants.
  TIniObject* inner = TIniObject::CREATE(a, u"Inner", u"");
  EXPECT_FALSE(inner->INSERT(0, a));
  EXPECT_FALSE(a->INSERT(0, a));
  // Without an owner there is no chain of parents to walk up, so the list itself has to be part of
  // the cycle check.
  TRef<TIniObject> lonely(new TIniObject());
  EXPECT_FALSE(lonely->INSERT(0, lonely.get()));
  EXPECT_EQ(inner->Owner, a);

  // Moving an object keeps the object list in document order.
  EXPECT_TRUE(s->INSERT(0, c));
  // c already belonged to this section, so INSERT moved it instead of adding it twice: ABCD
  // becomes CABD.
  order.clear();
  for (TIniObject* o = s->FINDFIRSTOBJECT(); o; o = s->FINDNEXTOBJECT(o)) order += Str(o->Id);
  EXPECT_EQ(order, "CABD");
  // Once deleted from the section the item belongs to the caller, who has to free it. The object
  // list must no longer start with it.
  TIniItem* removed = s->DELETE(c->Index);
  Free(removed);
  EXPECT_EQ(s->FINDFIRSTOBJECT(), a);
}

TEST(IniDocument, PathsFindOrCreate) {
  auto ini = LoadIni("[Slides]\nobject Slide1:TSlide\n  object Caption:TText\n    Text=Hi\n  end\n"
                     "end\n");
  // The first part names the section, the last one the key, and the parts between are nested
  // objects.
  EXPECT_EQ(GETVALUE(ini->PARSEPATH(u"slides:SLIDE1:caption:text")), u"Hi");
  // Caption is inside Slide1, not directly in Slides; the empty part lets the path reach it
  // without naming the object between.
  EXPECT_EQ(GETVALUE(ini->PARSEPATH(u"Slides::Caption:Text")), u"Hi");
  // PARSEPATH creates what it does not find. Slide2 and its Caption are made without a class, so
  // they are saved with no colon after the name.
  SETVALUE(ini->PARSEPATH(u"Slides:Slide2:Caption:Text"), u"New");
  SETVALUE(ini->PARSEPATH(u"Main:Title"), u"T");
  // A path that ends in a colon has no key, and the result is the object itself.
  TIniItem* list = ini->PARSEPATH(u"Slides:Slide1:");
  EXPECT_EQ(list, ini->FINDSECTION(u"Slides")->FINDOBJECT(u"Slide1"));
  EXPECT_EQ(SaveIni(ini.get()),
            "[Slides]\r\nobject Slide1:TSlide\r\n  object Caption:TText\r\n    Text=Hi\r\n"
            "  end\r\nend\r\nobject Slide2\r\n  object Caption\r\n    Text=New\r\n  end\r\nend\r\n"
            "[Main]\r\nTitle=T\r\n\r\n");
}

TEST(IniDocument, AssignCopiesListsAndParsesOtherWriters) {
  auto ini = LoadIni("top=1\n[A]\nk=1\nobject O:T\n  v=2\nend\n[B]\nm=3\n");
  TRef<TIniFile> copy(new TIniFile());
  copy->ASSIGN(ini.get());
  ExpectSameItems(ini.get(), copy.get());
  EXPECT_EQ(copy->Sections->Count(), 2);

  // A section rendered as text and parsed into an object: the header only names the block.
  TRef<TIniObject> object(new TIniObject());
  TIniSection* a = ini->FINDSECTION(u"A");
  // This writer is not an ini list and can only produce text, so ASSIGN has to read its output
  // instead of copying items.
  struct TSectionText : TTextWriter {
    TIniSection* Section;
    void WRITE(TTextSaver& saver) override { Section->WRITE(saver); }
  };
  TRef<TSectionText> text(new TSectionText());
  text->Section = a;
  object->ASSIGN(text.get());
  EXPECT_EQ(GETVALUE(object->FINDIDENT(u"k")), u"1");
  EXPECT_EQ(GETVALUE(object->FINDOBJECT(u"O")->FINDIDENT(u"v")), u"2");

  // Assigning a document from one of its own sections keeps that section's lines.
  ini->ASSIGN(a);
  EXPECT_EQ(SaveIni(ini.get()), "k=1\r\nobject O:T\r\n  v=2\r\nend\r\n");
  // Assigning a document to itself must not clear it first. The two items counted are k and O; v
  // is inside O and does not count.
  ini->ASSIGN(ini.get());
  EXPECT_EQ(ini->Count(), 2);
  ini->ASSIGN(nullptr);
  EXPECT_EQ(ini->Count(), 0);
}

TEST(IniDocument, HeadersClosingOpenObjectsAndOtherOddStructure) {
  struct Case {
    std::string_view Text;
    std::string_view Saved;
  };
  const Case cases[] = {
      // A section header ends every object left open before it.
      {"[A]\nobject O\nk=1\n[B]\nm=2\n", "[A]\r\nobject O\r\n  k=1\r\nend\r\n[B]\r\nm=2\r\n"},
      // A stray end is kept as the line it was.
      {"end\n[A]\nEND now\n", "end\r\n[A]\r\nEND now\r\n"},
      // A name holding ':' keeps its separator so that it does not split when read back.
      {"object a:b:\nend\n", "object a:b:\r\nend\r\n"},
      {"object\nend\nobject :\nend\n", "object\r\nend\r\nobject\r\nend\r\n"},
      // An unclosed bracket stays as it was written.
      {"[x=1\n", "[x=1\r\n"},
      // Lines of spaces only become empty lines.
      {" \t \nk=1", "\r\nk=1\r\n"},
  };
  for (const Case& c : cases) {
    auto ini = LoadIni(c.Text);
    const std::string saved = SaveIni(ini.get());
    EXPECT_EQ(saved, c.Saved) << c.Text;
    // Reloading the saved text must give the same tree, which proves that the repaired structure
    // is stable. The temporary document lives until the end of the statement, long enough for the
    // comparison.
    ExpectSameItems(ini.get(), LoadIni(saved).get());
  }
}

TEST(IniDocument, TooDeepNestingFailsTheLoadAndLeavesNothing) {
  std::string deep;
  // The <= makes MAXNESTING + 1 objects, one level more than a document may have.
  for (int i = 0; i <= TIniList::MAXNESTING; ++i) deep += "object\n";
  auto stream = MakeRef<TStringStream>("k=1\n" + deep);
  TRef<TIniFile> ini(new TIniFile());
  EXPECT_FALSE(ini->LOADFROMSTREAM(stream.get()));
  // k=1 was read before the limit was hit, yet a failed load keeps nothing of it.
  EXPECT_EQ(ini->Count(), 0);
  // Seven characters are one "object\n" line, so exactly MAXNESTING levels remain. They load
  // although none is closed, and into the same document that failed before.
  deep.erase(0, 7);
  auto fits = MakeRef<TStringStream>(deep);
  EXPECT_TRUE(ini->LOADFROMSTREAM(fits.get()));
}

TEST(IniEscapes, BothWays) {
  struct Case {
    std::u16string_view Text;
    std::string_view Value;
  };
  // A backslash is doubled, and each line end becomes \n whether it was \r\n, \n\r or a single
  // character, so \r\r gives two. Tab and other control characters are dropped, since the value
  // has no escape for them.
  const Case cases[] = {
      {u"a\\b\r\nc", "a\\\\b\\nc"},
      {u"x\n\ry", "x\\ny"},
      {u"x\r\ry", "x\\n\\ny"},
      {u"tab\there\x01", "tabhere"},
      {u"\u00E4\u20AC", "\xC3\xA4\xE2\x82\xAC"},
      {u"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Str(TEXT2INIVALUE(c.Text)), c.Value);
  }
  // Decoding writes every line end as \r\n, so text that had other line ends does not come back
  // unchanged.
  EXPECT_EQ(INIVALUE2TEXT(Bytes("a\\\\b\\nc")), u"a\\b\r\nc");
  EXPECT_EQ(INIVALUE2TEXT(Bytes("\xC3\xA4\\n")), u"\u00E4\r\n");
  // An unknown escape or a lone backslash at the end makes the whole result empty instead of a
  // partly decoded text.
  for (std::string_view bad : {"a\\tb", "end\\", "\\"}) EXPECT_EQ(INIVALUE2TEXT(Bytes(bad)), u"");
  // Offset 2 and length 3 cover the two backslashes and one y, which decode to a single backslash
  // and y.
  EXPECT_EQ(Str(INIVALUE2TEXT2(Bytes("xx\\\\yy"), 2, 3)), "\\y");
}

TEST(IniEscapes, WholeDocumentInOneValue) {
  auto ini = LoadIni("[Part]\nName=a\\b\nobject O:T\n  x=1\nend\n");
  TByteString value;
  ASSERT_TRUE(ini->SAVETOVALUESTRING(value));
  const std::string bytes = Str(value);
  // A raw line end would split the value when the outer document is read, so none may be left in
  // it.
  EXPECT_EQ(bytes.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(bytes, "[Part]\\nName=a\\\\b\\nobject O:T\\n  x=1\\nend\\n");
  TRef<TIniFile> back(new TIniFile());
  ASSERT_TRUE(back->LOADFROMVALUESTRING(value));
  ExpectSameItems(ini.get(), back.get());
  // The value can itself be stored in a document and read back.
  TRef<TIniFile> outer(new TIniFile());
  // Data is set directly because the value is already encoded bytes.
  outer->GETSECTION(u"S")->GETIDENT(u"Doc")->Data = value;
  auto reread = LoadIni(SaveIni(outer.get()));
  ASSERT_TRUE(back->LOADFROMVALUESTRING(reread->FINDSECTION(u"S")->FINDIDENT(u"Doc")->Data));
  ExpectSameItems(ini.get(), back.get());
  // back still holds the document from the load before; the bad escape fails the load and must
  // leave it empty.
  EXPECT_FALSE(back->LOADFROMVALUESTRING(Bytes("[A]\\x")));
  EXPECT_EQ(back->Count(), 0);
}

TEST(IniProjectText, SurvivesLoadSaveLoadAndSaveLoadSave) {
  const std::string text = test::MakeProjectText(6);
  // Guards the test itself: the generated text must contain plenty of \r for the line end handling
  // to be tried at all.
  ASSERT_GT(std::count(text.begin(), text.end(), '\r'), 300);
  auto first = LoadIni(text);
  // READSTRING returns the value as it is stored, with the backslash and n still in it. The
  // caption below goes through INIVALUE2TEXT to get real line ends.
  EXPECT_EQ(first->READSTRING(u"main", u"title", u""),
            u"Summer in the mountains \\n A walk from the valley");
  EXPECT_EQ(first->READINTEGER(u"Slides", u"Count", 0), 6);
  // Since PARSEPATH creates missing parts, a wrong path would not give null but an item without a
  // value, and the read below would then return 0 instead of 1.5.
  TIniItem* zoom = first->PARSEPATH(u"Slides:Slide5:Image1:Frames:Key2:Zoom");
  EXPECT_DOUBLE_EQ(TOFLOAT(zoom, 0), 1.5);
  EXPECT_EQ(INIVALUE2TEXT(first->PARSEPATH(u"Slides:Slide2:Caption:Text")->Data),
            u"Day 2\r\nOn the ridge \\ above the lake");

  const std::string saved = SaveIni(first.get(), true);
  auto second = LoadIni(saved);
  ExpectSameItems(first.get(), second.get());
  // The tree was compared above; this also requires the second save to repeat the first byte for
  // byte.
  EXPECT_EQ(SaveIni(second.get(), true), saved);
}

TEST(IniFiles, SaveCutsALongerOldFileAndLoadReadsItBack) {
  test::TempFolder folder;
  const std::u16string name = folder.Path16() + u"/show.ini";
  // The old file is much longer than the new text, so a save that only overwrote the beginning
  // would leave a tail of x characters.
  folder.Put("show.ini", std::string(5000, 'x'));
  auto ini = LoadIni("[Main]\nTitle=T\n");
  ASSERT_TRUE(ini->SAVETOFILE(name));
  EXPECT_EQ(folder.Get("show.ini"), "\xEF\xBB\xBF[Main]\r\nTitle=T\r\n");
  TRef<TIniFile> back(new TIniFile());
  ASSERT_TRUE(back->LOADFROMFILE(name));
  ExpectSameItems(ini.get(), back.get());
  // back was filled by the load above, and a file that cannot be opened must still leave it empty.
  EXPECT_FALSE(back->LOADFROMFILE(folder.Path16() + u"/missing.ini"));
  EXPECT_EQ(back->Count(), 0);
  // Saving does not create missing folders; it reports failure.
  EXPECT_FALSE(ini->SAVETOFILE(folder.Path16() + u"/no/such/folder/x.ini"));
}

}  // namespace
}  // namespace sp
