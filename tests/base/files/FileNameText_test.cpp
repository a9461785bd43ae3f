#include "base/files/FileNameText.h"

#include <gtest/gtest.h>

#include <string>

#include "TempFolder.h"
#include "base/core/wpCommandLine.h"
#include "base/files/WPFILEUTILS.h"
#include "base/files/wpFileStream.h"

namespace sp {
namespace {

// Every name comes back to its bytes; what is UTF-8 reads as its text, every other byte as one
// escape, shown as a replacement character.
TEST(FileNameText, NamesComeBackToTheirBytesAndShowWhatIsNoTextAsReplacements) {
  struct Case {
    const char* Name;
    std::string Bytes;
    std::u16string Text;
    std::u16string Shown;
  };
  const Case cases[] = {
      {"ASCII", "show.tesshow", u"show.tesshow", u"show.tesshow"},
      {"two- and three-byte UTF-8", "\xC3\xA4\xE2\x82\xAC", u"\u00E4\u20AC", u"\u00E4\u20AC"},
      {"four-byte UTF-8: a surrogate pair", "\xF0\x9F\x8E\x9E", u"\U0001F39E", u"\U0001F39E"},
      {"stray bytes", "bad\xFF\xFEname", u"bad\xDCFF\xDCFEname", u"bad\uFFFD\uFFFDname"},
      {"a sequence cut short", "a\xE2\x82", u"a\xDCE2\xDC82", u"a\uFFFD\uFFFD"},
      {"an overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF", u"\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xED\xB3\xBF", u"\xDCED\xDCB3\xDCBF", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80",
       u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"Latin-1 text", "caf\xE9.tesshow", u"caf\xDCE9.tesshow", u"caf\uFFFD.tesshow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FILENAMETOTEXT(c.Bytes), c.Text);
    EXPECT_EQ(TEXTTOFILENAME(c.Text), c.Bytes);
    EXPECT_EQ(FILENAMEFORDISPLAY(c.Text), c.Shown);
  }
}

// A show whose name is no UTF-8 is named on the command line, found and opened by that name.
TEST(FileNameText, AFileNamedInBytesThatAreNoTextIsFoundAndOpenedFromTheCommandLine) {
  test::TempFolder folder;
  const std::string name = "bad\xFF\xFEname.tesshow";
  folder.Put(name, "content");
  const std::vector<std::string> saved = wpCommandLine::ProgramArguments();
  INITCOMMANDS({"player", "-exename", folder.Path() + "/" + name});
  const std::u16string word = COMMANDS()->FINDCOMMAND(u"exename")->GETCOMMAND(0)->Text;
  INITCOMMANDS(saved);
  EXPECT_TRUE(FILEEXISTS(word));
  TRef<TFileStream> stream = wpFileStream::READFILE(word);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GETSIZE(), 7);
}

}  // namespace
}  // namespace sp
