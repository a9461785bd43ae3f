/*
 * Tests how a manager of slide transitions reads its records from a project's INI text and what it
 * adds to that text. The tests build the text with catalogue records inside TheEffect in section
 * Main and slides that refer to them by id, load it into a Catalogue, and ask for records by
 * index, id or slide. The manager works on the loaded INI itself, so what it writes shows when
 * that INI is saved or searched afterwards.
 */
#include "presentation/effects/TesEffManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IniFixture.h"
#include "ProjectTextBuilder.h"
#include "ShowFixtures.h"
#include "ShowSourceFixtures.h"

namespace sp {
namespace {

using test::AddSlides;
using test::LoadIni;
using test::ProjectTextBuilder;
using test::SlideEffect;

// Ini must be declared before Manager: members are built in declaration order, and the manager's
// constructor needs Ini's pointer. They are destroyed in reverse, so the manager's reference goes
// first.
struct Catalogue {
  explicit Catalogue(const std::string& text)
      : Ini(LoadIni(text)), Manager(new TTESEffectManager(Ini.get(), 0, 0)) {}
  TRef<TIniFile> Ini;
  TRef<TTESEffectManager> Manager;
};

// A catalogue of a push record and a custom record, and slides referring to them.
std::string PushAndCustom() {
  ProjectTextBuilder b;
  b.Section("Main").Key("opt_scr_width", "800");
  // TheEffect stays open until the last End, so push, plain and mine become its children. plain
  // has no time and answers with this one; shared is what a slide with an unknown id falls back
  // to.
  b.Object("TheEffect", "AnEffect").Key("time", "1800").Key("shared", "from catalogue");
  b.Object("Push", "push")
      .Key("stdidx", "9")
      .Key("caption", "Push it")
      .Key("direction", "1100")
      .Key("time", "700")
      .End();
  b.Object("plain", "dissolve").End();
  // The flag texts of a and b have 2 and 3 characters, giving 2 * 3 = 6 combinations. A slide_ key
  // marks one position in each text: slide_10_001 is position 0 of a and 2 of b, so index 0 * 3 +
  // 2 = 2, and slide_01_010 is 1 * 3 + 1 = 4.
  b.Object("mine", "Custom")
      .Key("stdidx", "14")
      .Key("sectionfield", "a,b")
      .Key("a", "10")
      .Key("b", "011")
      .Key("slide_10_001", "third")
      .Key("slide_01_010", "fifth")
      .End();
  b.End();
  AddSlides(b, {1000, 2000, 3000, 4000},
            {{"push", "", {{"direction", "0010"}, {"caption", "own caption"}}},
             {"nowhere", "300"},
             {"", ""}});
  return b.Text();
}

// Without a Main section the manager falls back to 1920 by 1080, a time of 2000 and three built-in
// ids in a fixed order. Indexes past either end give null instead of failing.
TEST(TransitionCatalogue, MissingObjectsAreCreatedAndWrittenIntoTheProject) {
  ProjectTextBuilder b;
  AddSlides(b, {1000, 2000}, {{"", ""}});
  Catalogue c(b.Text());
  EXPECT_EQ(c.Manager->GETWIDTH(), 1920);
  EXPECT_EQ(c.Manager->GETHEIGHT(), 1080);
  EXPECT_EQ(c.Manager->GETCOUNT(), 3);
  EXPECT_EQ(c.Manager->GETEFFECTTIME(), u"2000");
  std::vector<std::u16string> ids;
  for (int32_t i = 0; i < 3; ++i) ids.push_back(c.Manager->GETEFFECT(i)->GETEFFID());
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"default", u"defowntime", u"quick"}));
  EXPECT_EQ(c.Manager->GETEFFECT(3), nullptr);
  TEffectProp* quick = c.Manager->GETEFFECT(2);
  EXPECT_EQ(quick->GETPROPVALUE(u"caption"), u"quick");
  EXPECT_EQ(quick->GETPROPVALUE(u"group"), u"GroupFromProjectOptions");
  EXPECT_EQ(quick->GETPROPVALUE(u"islocal"), u"1");
  EXPECT_EQ(c.Manager->FINDEFFECT(u"QUICK"), quick);

  // Slide 1 has a section without a record; slide 2 has no section at all.
  ASSERT_NE(c.Manager->GETSLIDEEFFECT(0), nullptr);
  EXPECT_EQ(c.Manager->GETSLIDEEFFECT(0)->GETEFFID(), u"default");
  EXPECT_EQ(c.Manager->GETSLIDEEFFECT(1)->GETEFFID(), u"default");
  EXPECT_EQ(c.Manager->GETSLIDEEFFECT(2), nullptr);
  EXPECT_EQ(c.Manager->GETSLIDEEFFECT(-1), nullptr);
  const std::string saved = test::SaveIni(c.Ini.get());
  // The match runs up to "end", so it also shows that the built-in records are not written as
  // children.
  EXPECT_NE(saved.find("[Main]\r\nobject TheEffect:AnEffect\r\n  time=2000\r\nend"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("[Slide1]\r\nobject TheEffect:AnEffect\r\n  ref=default\r\nend"),
            std::string::npos)
      << saved;
  EXPECT_EQ(c.Ini->FINDSECTION(u"Slide2"), nullptr);
}

// The project's own records come first in file order, then the built-in ids it does not define:
// push and quick, then default and defowntime, 2 + 2 = 4. Ids compare without regard to case, so
// the project's Quick replaces the built-in quick instead of standing beside it.
TEST(TransitionCatalogue, BuiltInIdsTheProjectDefinesComeFromTheProject) {
  ProjectTextBuilder b;
  b.Section("Main").Object("TheEffect", "AnEffect").Key("time", "900");
  b.Object("push", "push").End().Object("Quick", "quick").Key("stdidx", "3").End().End();
  Catalogue c(b.Text());
  EXPECT_EQ(c.Manager->GETCOUNT(), 4);
  EXPECT_EQ(c.Manager->GETCOUNTEX(false), 2);
  EXPECT_EQ(c.Manager->GETEFFECT(1)->GETEFFID(), u"quick");
  EXPECT_EQ(c.Manager->GETEFFECT(2)->GETEFFID(), u"default");
  EXPECT_EQ(c.Manager->GETEFFECT(3)->GETEFFID(), u"defowntime");
  EXPECT_EQ(c.Manager->INDEXOFEFFECT(u"QUICK"), 1);
  // INDEXOFEFFECT searches the project's own records: default stands at index 2 of the full list,
  // yet gives -1 here.
  EXPECT_EQ(c.Manager->INDEXOFEFFECT(u"default"), -1);
  EXPECT_EQ(c.Manager->FINDEFFECT(u"quick"), c.Manager->GETEFFECT(1));
  EXPECT_EQ(c.Manager->FINDEFFECT(u"nowhere"), nullptr);
  // The switch acts on a manager already loaded: the count drops from 4 to 2 without a reload.
  c.Manager->VirtualEnabled = false;
  EXPECT_EQ(c.Manager->GETCOUNT(), 2);
  EXPECT_EQ(c.Manager->FINDEFFECT(u"default"), nullptr);
}

// The slide keeps its own direction, while caption and stdidx come from the push record, even
// though the slide states a caption too. Id and type also answer as push, so ISSLIDERECORD is what
// tells the two apart.
TEST(TransitionCatalogue, ASlideRecordOverridesOneOptionOfItsCatalogueRecord) {
  Catalogue c(PushAndCustom());
  EXPECT_EQ(c.Manager->GETWIDTH(), 800);
  TEffectProp* slide = c.Manager->GETSLIDEEFFECT(0);
  EXPECT_TRUE(slide->ISSLIDERECORD());
  EXPECT_EQ(slide->GETEFFID(), u"push");
  EXPECT_EQ(slide->GETEFFTYPE(), u"push");
  EXPECT_EQ(slide->GETSTDEFFECTNUM(), 9);
  EXPECT_EQ(slide->GETPROPVALUE(u"direction"), u"0010");
  EXPECT_EQ(slide->GETPROPVALUE(u"caption"), u"Push it");
  EXPECT_EQ(slide->GETPROPVALUE(u"stdidx"), u"9");
  // Its transition time is its own, not the catalogue record's.
  EXPECT_EQ(slide->GETTIME(), 0);
  EXPECT_EQ(c.Manager->FINDEFFECT(u"push")->GETTIME(), 700);

  // No record is called nowhere, so the type is empty and the effect number becomes 2. The value
  // of shared then comes from TheEffect itself, while the time of 300 is still the slide's own.
  TEffectProp* unknown = c.Manager->GETSLIDEEFFECT(1);
  EXPECT_EQ(unknown->GETEFFTYPE(), u"");
  EXPECT_EQ(unknown->GETSTDEFFECTNUM(), 2);
  EXPECT_EQ(unknown->GETPROPVALUE(u"shared"), u"from catalogue");
  EXPECT_EQ(unknown->GETTIME(), 300);

  TEffectProp* record = c.Manager->FINDEFFECT(u"push");
  EXPECT_FALSE(record->ISSLIDERECORD());
  // Unlike that slide, a catalogue record does not take shared from TheEffect, though a missing
  // time does come from there, as plain shows.
  EXPECT_EQ(record->GETPROPVALUE(u"shared"), u"");
  EXPECT_EQ(c.Manager->FINDEFFECT(u"plain")->GETSTDEFFECTNUM(), -1);
  EXPECT_EQ(c.Manager->FINDEFFECT(u"plain")->GETTIME(), 1800);
}

// Children of type AnEffect with a ref look like slide records and must not count as definitions.
// loop even refers to itself, so following such references would go round without end. Both slides
// behave as if their id were unknown: no type, number 2, no sections.
TEST(TransitionCatalogue, CatalogueChildrenWrittenLikeSlideRecordsDefineNothing) {
  ProjectTextBuilder b;
  b.Section("Main").Object("TheEffect", "AnEffect").Key("time", "900");
  b.Object("loop", "AnEffect").Key("ref", "loop").End();
  b.Object("other", "AnEffect").Key("ref", "loop").End().End();
  AddSlides(b, {1000, 2000}, {{"loop", "400"}, {"other", "500"}});
  Catalogue c(b.Text());
  for (int32_t slide = 0; slide < 2; ++slide) {
    TEffectProp* record = c.Manager->GETSLIDEEFFECT(slide);
    EXPECT_EQ(record->GETEFFTYPE(), u"");
    EXPECT_EQ(record->GETSTDEFFECTNUM(), 2);
    EXPECT_EQ(record->GETPROPVALUE(u"checked"), u"");
    EXPECT_EQ(record->GETSECTIONSCOUNT(), 0);
    EXPECT_FALSE(record->ISBITSETCHECKED(0));
  }
  EXPECT_FALSE(c.Manager->HASRANDOMEFFECTS());
}

// The result depends on the id and on whether a catalogue record is checked, here push. With one
// checked, default takes the catalogue's 1800 even if the slide says 500, and defowntime takes the
// slide's 450; with none, both give 0. quick is 0 either way, while push and an unknown id use the
// slide's time in both cases, an empty one counting as 0.
TEST(TransitionCatalogue, TimeOfEveryKindOfId) {
  struct Case {
    const char* ref;
    const char* time;
    int32_t withRandom, withoutRandom;
  };
  const Case cases[] = {
      {"default", "", 1800, 0},      {"default", "500", 1800, 0}, {"quick", "500", 0, 0},
      {"defowntime", "450", 450, 0}, {"push", "650", 650, 650},   {"push", "", 0, 0},
      {"nowhere", "300", 300, 300},
  };
  for (bool random : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.ref) + " time " + c.time + (random ? " random" : ""));
      ProjectTextBuilder b;
      b.Section("Main").Object("TheEffect", "AnEffect").Key("time", "1800");
      b.Object("push", "push").Key("stdidx", "9").Key("checked", random ? "1" : "0").End().End();
      AddSlides(b, {1000}, {{c.ref, c.time}});
      Catalogue catalogue(b.Text());
      EXPECT_EQ(catalogue.Manager->HASRANDOMEFFECTS(), random);
      EXPECT_EQ(catalogue.Manager->GETEFFECTTIMEEX(0), random ? c.withRandom : c.withoutRandom);
    }
  }
}

TEST(TransitionCatalogue, CheckStatesFromFlagTextsAndKeyLists) {
  // All ones is checked, empty or all zeros is unchecked, and anything else is mixed, including
  // texts with a foreign character such as x1.
  const std::pair<const char*, TCheckBoxState> fields[] = {
      {"111", cbChecked}, {"000", cbUnchecked}, {"101", cbMixed}, {"", cbUnchecked},
      {"011", cbMixed},   {"1", cbChecked},     {"x1", cbMixed},  {"1x", cbMixed},
  };
  for (const auto& [flags, state] : fields)
    EXPECT_EQ(GETFIELDSTATE(std::u16string(flags, flags + std::char_traits<char>::length(flags))),
              state)
        << flags;

  struct Case {
    std::vector<std::pair<std::string, std::string>> keys;
    TCheckBoxState state;
  };
  // Where "key" lists further keys, their flag texts are judged together: 11 with 1111 is checked,
  // 11 with 0100 is mixed. The checked key then has no say, as the row with zero flags and
  // checked=1 shows; without a list it decides, and if missing means unchecked.
  const Case cases[] = {
      {{{"checked", "1"}}, cbChecked},
      {{{"checked", "0"}}, cbUnchecked},
      {{}, cbUnchecked},
      {{{"key", "action,direction"}, {"action", "11"}, {"direction", "1111"}}, cbChecked},
      {{{"key", "action,direction"}, {"action", "11"}, {"direction", "0100"}}, cbMixed},
      {{{"key", "action,direction"}, {"action", "00"}, {"direction", "0000"}, {"checked", "1"}},
       cbUnchecked},
      {{{"key", "direction"}, {"direction", "0000"}}, cbUnchecked},
  };
  for (const Case& c : cases) {
    ProjectTextBuilder b;
    b.Section("Main").Object("TheEffect", "AnEffect").Object("rec", "page");
    for (const auto& [name, value] : c.keys) b.Key(name, value);
    b.End().End();
    Catalogue catalogue(b.Text());
    EXPECT_EQ(catalogue.Manager->FINDEFFECT(u"rec")->GETCHECKED(), c.state);
  }
}

TEST(TransitionCatalogue, SectionReferencesAndBitsOfCustomRecords) {
  Catalogue c(PushAndCustom());
  TEffectProp* mine = c.Manager->FINDEFFECT(u"mine");
  ASSERT_TRUE(mine->ISCUSTOM());
  EXPECT_EQ(mine->GETSECTIONKEYS(), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(mine->GETSECTIONSCOUNT(), 6);
  // The last key varies fastest; a = "10" allows j < 3, b = "011" positions 1 and 2.
  const bool bits[] = {false, true, true, false, false, false};
  for (int32_t j = 0; j < 6; ++j) EXPECT_EQ(mine->ISBITSETCHECKED(j), bits[j]) << j;
  EXPECT_FALSE(mine->ISBITSETCHECKED(6));
  EXPECT_FALSE(mine->ISBITSETCHECKED(-1));
  // References do not depend on the bits: combination 4 is off but has one, combination 1 is on
  // but has none.
  EXPECT_EQ(GETVALUE(mine->GETSECTIONREF(2)), u"third");
  EXPECT_EQ(GETVALUE(mine->GETSECTIONREF(4)), u"fifth");
  EXPECT_EQ(mine->GETSECTIONREF(1), nullptr);
  EXPECT_EQ(mine->GETSECTIONREF(-1), nullptr);
  EXPECT_EQ(c.Manager->FINDEFFECT(u"push")->GETSECTIONSCOUNT(), 0);
  EXPECT_FALSE(c.Manager->FINDEFFECT(u"push")->ISBITSETCHECKED(0));

  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    int32_t count;
    std::vector<bool> bits;
    std::vector<const char*> refs;  // nullptr: no reference
  };
  // An empty flag text and a missing one both count as one position, so the total is 1 * 2 = 2,
  // but the empty one turns both combinations off and the missing one leaves both on. Without
  // section keys there is one combination, whose reference defaults to the record's own id. The
  // last row would make 100 * 100 * 100 = 1,000,000 combinations, which is over the limit and
  // gives 0.
  const Case cases[] = {
      {"a key with an empty flag text",
       {{"sectionfield", "a,b"}, {"a", ""}, {"b", "11"}, {"slide_1", "x"}},
       2,
       {false, false},
       {nullptr, nullptr}},
      {"a key without flag text counts once; its bit is whether nothing is left",
       {{"sectionfield", "a,b"}, {"b", "01"}, {"slide_1", "x"}},
       2,
       {true, true},
       {nullptr, nullptr}},
      {"no keys: the checked state and slide_1",
       {{"sectionfield", "Checked"}, {"checked", "1"}},
       1,
       {true},
       {"rec"}},
      {"no keys, unchecked", {{"checked", "0"}, {"slide_1", "given"}}, 1, {false}, {"given"}},
      {"more combinations than allowed",
       {{"sectionfield", "a,b,c"},
        {"a", std::string(100, '1')},
        {"b", std::string(100, '1')},
        {"c", std::string(100, '1')}},
       0,
       {false},
       {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ProjectTextBuilder b;
    b.Section("Main").Object("TheEffect", "AnEffect").Object("rec", "custom");
    for (const auto& [name, value] : k.keys) b.Key(name, value);
    b.End().End();
    Catalogue catalogue(b.Text());
    TEffectProp* rec = catalogue.Manager->FINDEFFECT(u"rec");
    EXPECT_EQ(rec->GETSECTIONSCOUNT(), k.count);
    for (size_t j = 0; j < k.bits.size(); ++j)
      EXPECT_EQ(rec->ISBITSETCHECKED(static_cast<int32_t>(j)), k.bits[j]) << j;
    for (size_t j = 0; j < k.refs.size(); ++j) {
      const TIniItem* ref = rec->GETSECTIONREF(static_cast<int32_t>(j));
      if (!k.refs[j])
        EXPECT_EQ(ref, nullptr) << j;
      else
        EXPECT_EQ(GETVALUE(ref), test::U16(k.refs[j])) << j;
    }
  }
}

// The slide has no slide_1 of its own, so the reference comes from mine. The text gives mine no
// slide_1 either: the value found at the end is its own id, added by the code under test.
TEST(TransitionCatalogue, SlideRecordsAnswerSectionsThroughTheirCatalogueRecord) {
  ProjectTextBuilder b;
  b.Section("Main").Object("TheEffect", "AnEffect");
  b.Object("mine", "custom").Key("checked", "0").End().End();
  AddSlides(b, {1000}, {{"mine", "500"}});
  Catalogue c(b.Text());
  TEffectProp* slide = c.Manager->GETSLIDEEFFECT(0);
  EXPECT_EQ(slide->GETSECTIONSCOUNT(), 1);
  // Without section keys a slide's own combination is always on, whatever the catalogue's state.
  EXPECT_TRUE(slide->ISBITSETCHECKED(0));
  EXPECT_FALSE(c.Manager->FINDEFFECT(u"mine")->ISBITSETCHECKED(0));
  EXPECT_EQ(GETVALUE(slide->GETSECTIONREF(0)), u"mine");
  EXPECT_EQ(GETVALUE(c.Manager->FINDEFFECT(u"mine")->FINDPROPIDENT(u"slide_1", false)), u"mine");
}

// A background style brings its own keys with defaults, such as bsize 100 for style 2 or
// CustomEffBg 3 for style 4, and a value on the record replaces the default. Without a style, or
// with the unknown 9, no bstyle is written and CustomEffBg is 0.
TEST(TransitionCatalogue, EffectSectionsCarryTheRecordsValuesForEveryBackgroundStyle) {
  struct Case {
    const char* bstyle;  // nullptr: no item
    std::vector<std::pair<std::string, std::string>> own;
    std::vector<std::pair<std::u16string, std::u16string>> written;
    std::vector<std::u16string> absent;
  };
  const Case cases[] = {
      {nullptr, {}, {{u"CustomEffBg", u"0"}, {u"TransparentBg", u"0"}}, {u"bstyle", u"bcolor"}},
      {"1", {}, {{u"bstyle", u"1"}, {u"bcolor", u"0"}, {u"CustomEffBg", u"0"}}, {u"bsize"}},
      {"1",
       {{"bcolor", "255"}, {"TransparentBg", "1"}},
       {{u"bcolor", u"255"}, {u"TransparentBg", u"1"}},
       {}},
      {"2", {}, {{u"bstyle", u"2"}, {u"bsize", u"100"}}, {u"bfn"}},
      {"2",
       {{"bfn", "bg\\sky.jpg"}, {"bsize", "50"}},
       {{u"bfn", u"bg\\sky.jpg"}, {u"bsize", u"50"}},
       {}},
      {"3",
       {},
       {{u"bstyle", u"3"}, {u"bcolor1", u"16711680"}, {u"bcolor2", u"0"}, {u"bcolorStyle", u"1"}},
       {}},
      {"3",
       {{"bcolor2", "77"}, {"bcolorStyle", "2"}},
       {{u"bcolor2", u"77"}, {u"bcolorStyle", u"2"}},
       {}},
      {"4", {}, {{u"bstyle", u"4"}, {u"CustomEffBg", u"3"}}, {}},
      {"4", {{"CustomEffBg", "5"}}, {{u"CustomEffBg", u"5"}}, {}},
      {"9", {}, {{u"CustomEffBg", u"0"}}, {u"bstyle"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bstyle ? k.bstyle : "<none>");
    ProjectTextBuilder b;
    b.Section("Main").Key("opt_scr_width", "1024").Key("opt_scr_height", "768");
    b.Object("TheEffect", "AnEffect");
    // variant has a single flag, so there is one combination, and its reference shapes leads to
    // the section effect_shapes. userprops limits the properties to prop1 to prop3, and the
    // missing prop3 must not disturb the others.
    b.Object("mine", "custom")
        .Key("checked", "1")
        .Key("sectionfield", "variant")
        .Key("variant", "1")
        .Key("slide_1", "shapes")
        .Key("userprops", "3")
        .Key("prop1", "id:speed:num;caption:Speed")
        .Key("prop2", "caption:Variant;id:variant")
        .Key("prop4", "id:ignored")
        .Key("speed", "7");
    if (k.bstyle) b.Key("bstyle", k.bstyle);
    for (const auto& [name, value] : k.own) b.Key(name, value);
    b.End().End();
    AddSlides(b, {1000, 2000},
              {{"mine", "500", {{"speed", "9"}, {"bstyle", "3"}}}, {"mine", "500"}});
    b.Section("effect_shapes").Key("kind", "star").Object("Root", "Container").Key("z", "1").End();
    Catalogue c(b.Text());
    // The section is a copy that the caller owns, so a TRef takes it over.
    TRef<TIniSection> section(c.Manager->FINDEFFECT(u"mine")->GETEFFECTSECTION(0));
    ASSERT_TRUE(section);
    EXPECT_EQ(section->Id.TOSTRING(0, INT32_MAX), u"effect_shapes");
    EXPECT_EQ(section->GETSTRING(u"kind", u""), u"star");
    // The dash is no value of the table, so a key that was not written fails the comparison.
    for (const auto& [name, value] : k.written)
      EXPECT_EQ(section->GETSTRING(name, u"-"), value)
          << test::Str(STRINGTOBYTESTRING(name, 1, INT32_MAX));
    for (const auto& name : k.absent) EXPECT_EQ(section->FINDIDENT(name), nullptr);
    EXPECT_EQ(section->GETSTRING(u"CoverMode", u""), u"1");
    EXPECT_EQ(section->GETSTRING(u"opt_scr_width", u""), u"1024");
    EXPECT_EQ(section->GETSTRING(u"opt_scr_height", u""), u"768");
    const TIniObject* root = section->FINDOBJECTEX(u"Root", u"Container");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GETSTRING(u"z", u""), u"1");
    EXPECT_EQ(root->GETSTRING(u"prop1", u""), u"id:speed:num;caption:Speed");
    EXPECT_EQ(root->GETSTRING(u"speed", u""), u"7");
    // The section-selecting property and those beyond "userprops" stay out.
    EXPECT_EQ(root->FINDIDENT(u"prop2"), nullptr);
    EXPECT_EQ(root->FINDIDENT(u"prop4"), nullptr);
    EXPECT_EQ(root->FINDIDENT(u"ignored"), nullptr);

    // A slide's own value goes into the copy; its background keys do not.
    TRef<TIniSection> fromSlide(c.Manager->GETSLIDEEFFECT(0)->GETEFFECTSECTION(0));
    ASSERT_TRUE(fromSlide);
    EXPECT_EQ(fromSlide->FINDOBJECT(u"Root")->GETSTRING(u"speed", u""), u"9");
    EXPECT_EQ(fromSlide->GETSTRING(u"bstyle", u"-"), section->GETSTRING(u"bstyle", u"-"));
    // The resource itself is left as it was.
    const TIniSection* resource = c.Ini->FINDSECTION(u"effect_shapes");
    EXPECT_EQ(resource->FINDIDENT(u"CoverMode"), nullptr);
    EXPECT_EQ(resource->FINDOBJECT(u"Root")->FINDIDENT(u"speed"), nullptr);
  }
  // Combination 2 has the reference third, but that project has no section effect_third, so the
  // result is null.
  Catalogue missing(PushAndCustom());
  EXPECT_EQ(missing.Manager->FINDEFFECT(u"mine")->GETEFFECTSECTION(2), nullptr);
}

}  // namespace
}  // namespace sp
