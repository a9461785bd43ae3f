// Project music turned into composite descriptions and play lists: tracks, cross-fades, pauses,
// fades, volumes, links to slides, the repeat rule, comments with their limits, the sound of
// video objects and clips, and the random order that stays off.
#include "media/music/mvTesMusicSource2.h"

#include <gtest/gtest.h>

#include "MusicShows.h"
#include "ShowSourceFixtures.h"
#include "media/music/MusicConverterUnit.h"

namespace sp {
namespace {

using test::Comment;
using test::Describe;
using test::Item;
using test::Music;
using test::MusicObject;
using test::MusicShow;
using test::Options;
using test::Track;
using test::Video;

// The source goes back through the reference so that the caller keeps its own hold on it beside
// the music source. Passing the same variable again replaces the source held there.
TRef<TTesMusicSource> SourceOf(const MusicShow& show, TRef<TTesSource>& source) {
  source = test::MakeSource(test::MusicShowText(show));
  return TRef<TTesMusicSource>(new TTesMusicSource(source.get()));
}

// The show's music of one "Music" object over three slides of 10 s.
std::string ShowMusic(std::vector<MusicObject> children, std::vector<test::Keys> slideKeys = {}) {
  TRef<TTesSource> source;
  MusicShow show{{10000, 20000, 30000}};
  show.ShowObjects = {Music(std::move(children))};
  show.SlideKeys = std::move(slideKeys);
  TRef<TTesMusicSource> music = SourceOf(show, source);
  // The play list must hold exactly one entry before Items[0] is read. Any other count gives "no
  // music", the text the tables expect when muting or volume 0 leaves nothing.
  if (music->PlayList->GETCOUNT() != 1) return "no music";
  // The whole timeline is one composite entry whose name is the description, so its length has to
  // equal the list's total.
  EXPECT_EQ(music->PlayList->Items[0].Duration, music->PlayList->TotalTime);
  return Describe(music->PlayList->Items[0].Name);
}

TEST(MusicOptions, ItemsBecomeMembersOfOneTimeline) {
  // Expected reads: total length, then for each sound file@start+offset in the file:length, in ms.
  // "b.wav@10000+1500:5000" starts at 10000 on the timeline, 1500 into the file, and plays 5000.
  // Points in brackets are time:level, with the time counted from the item's own start and 1000 as
  // full level.
  struct Case {
    const char* What;
    std::vector<MusicObject> Objects;
    std::string Expected;
  };
  // A cross-fade overlaps the two items: 10000 + 10000 - 2000 = 18000, with the second starting at
  // 8000 while the first falls from 8000 to 10000. Volume 50 gives level 500, and a fade-out of
  // 2000 starts at 10000 - 2000 = 8000. For volume points, frame 88200 lies at 2000 ms, less the
  // start of 1000 gives 1000, and 32768 of 65536 gives level 500. With several tracks the longest
  // sets the total, here 6000.
  const Case cases[] = {
      {"back to back",
       {Item("a.wav", 10000), Item("b.wav", 5000, {{"StartTime", "1500"}})},
       "15000| a.wav@0+0:10000; b.wav@10000+1500:5000"},
      {"cross-fade into the second",
       {Item("a.wav", 10000), Item("b.wav", 10000, {{"Cross", "2000"}})},
       "18000| a.wav@0+0:10000 (8000:1000,10000:0); b.wav@8000+0:10000 (0:0,2000:1000)"},
      {"a first item rises but starts at 0",
       {Item("a.wav", 10000, {{"Cross", "2000"}})},
       "10000| a.wav@0+0:10000 (0:0,2000:1000)"},
      {"pause before the second",
       {Item("a.wav", 10000), Item("b.wav", 4000, {{"CrossMode", "1"}, {"Pause", "3000"}})},
       "17000| a.wav@0+0:10000; b.wav@13000+0:4000"},
      {"a pause without cross mode 1 is ignored",
       {Item("a.wav", 10000), Item("b.wav", 4000, {{"Pause", "3000"}})},
       "14000| a.wav@0+0:10000; b.wav@10000+0:4000"},
      {"fades at the item's level",
       {Item("a.wav", 10000, {{"FadeIn", "1000"}, {"FadeOut", "2000"}, {"Volume", "50"}})},
       "10000| a.wav@0+0:10000 (0:0,1000:500,8000:500,10000:0)"},
      {"a level without fades",
       {Item("a.wav", 10000, {{"Volume", "80"}})},
       "10000| a.wav@0+0:10000 (0:800,10000:800)"},
      {"volume points at frames of the file, moved by the start in it",
       {Item("a.wav", 10000, {{"VolumeParams", "44100:65536,88200:32768"}, {"StartTime", "1000"}})},
       "10000| a.wav@0+1000:10000 (0:1000,1000:500)"},
      {"an item of volume 0 is dropped but keeps its time",
       {Item("a.wav", 10000, {{"Volume", "0"}}), Item("b.wav", 5000)},
       "15000| b.wav@10000+0:5000"},
      {"a muted track is left out, each track starts at 0",
       {Track({Item("a.wav", 10000)}, {{"IsMute", "1"}}), Track({Item("b.wav", 4000)}),
        Track({Item("c.wav", 6000)})},
       "6000| b.wav@0+0:4000; c.wav@0+0:6000"},
      {"everything muted", {Track({Item("a.wav", 10000)}, {{"IsMute", "1"}})}, "no music"},
      {"only silent items", {Item("a.wav", 10000, {{"Volume", "0"}})}, "no music"},
  };
  // EXPECT lets the loop go on after a mismatch, and What tells which case it was.
  for (const Case& c : cases) EXPECT_EQ(ShowMusic(c.Objects), c.Expected) << c.What;
}

// A link pins an item to the start of a slide instead of the end of the item before it. Cross
// moves that start earlier and Pause moves it later, and the item before is shortened to the
// resulting start.
TEST(MusicOptions, LinkedItemsStartWithTheirSlideAndCutWhatCameBefore) {
  // Slide 2 (index 1) starts at 10000 and carries the link.
  const std::vector<test::Keys> linked = {{}, {{"LinkedAudio", "{B1}{b2}"}}};
  // Linked holds the keys given to b.wav, the item that may be tied to the slide.
  struct Case {
    const char* What;
    test::Keys Linked;
    std::string Expected;
  };
  // The link is at 10000 and a.wav would run to 12000. Cross 1500 puts b.wav at 8500, so the total
  // is 8500 + 4000 = 12500. Pause 500 puts it at 10500, and a.wav plays on until then. The slide
  // lists two GUIDs in one string and either of them makes the link.
  const Case cases[] = {
      {"at the slide's start", {{"GUID", "{B1}"}}, "14000| a.wav@0+0:10000; b.wav@10000+0:4000"},
      {"GUIDs match whatever their case",
       {{"GUID", "{B2}"}},
       "14000| a.wav@0+0:10000; b.wav@10000+0:4000"},
      {"earlier by its cross-fade, without one of its own",
       {{"GUID", "{B1}"}, {"Cross", "1500"}},
       "12500| a.wav@0+0:8500; b.wav@8500+0:4000"},
      {"later by its pause, up to which the item before may play",
       {{"GUID", "{B1}"}, {"CrossMode", "1"}, {"Pause", "500"}},
       "14500| a.wav@0+0:10500; b.wav@10500+0:4000"},
      {"an unknown GUID is no link",
       {{"GUID", "{C}"}},
       "16000| a.wav@0+0:12000; b.wav@12000+0:4000"},
  };
  // The slide keys stay the same throughout, so the differences in the results come from b.wav's
  // keys alone.
  for (const Case& c : cases) {
    test::Keys b = c.Linked;
    EXPECT_EQ(ShowMusic({Item("a.wav", 12000), Item("b.wav", 4000, b)}, linked), c.Expected)
        << c.What;
  }
  // An item that a link leaves no room for is gone; its successor falls behind the link.
  EXPECT_EQ(ShowMusic({Item("a.wav", 12000), Item("x.wav", 3000),
                       Item("b.wav", 4000, {{"GUID", "{B1}"}})},
                      linked),
            "14000| a.wav@0+0:10000; b.wav@10000+0:4000");
}

// Synchronised music repeats only if one pass and 200 ms more fit into the show: 59900 + 200 =
// 60100 is over 60000, while 59700 + 200 = 59900 fits. Without opt_syncmode the length does not
// matter.
TEST(MusicSource, RepeatRuleAndSwitches) {
  struct Case {
    const char* What;
    test::Keys Main;
    int Length;
    bool Repeat;
  };
  // One pass lasts 60 s.
  const Case cases[] = {
      {"synchronised, 60 s is shorter than 59.9 s + 200 ms", {{"opt_syncmode", "1"}}, 59900, false},
      {"synchronised with room for the repetition", {{"opt_syncmode", "1"}}, 59700, true},
      {"free music repeats whatever its length", {}, 59900, true},
  };
  for (const Case& c : cases) {
    TRef<TTesSource> source;
    MusicShow show{{30000, 60000}, c.Main};
    show.ShowObjects = {Music({Options({{"IsRepeat", "1"}}), Item("a.wav", c.Length)})};
    TRef<TTesMusicSource> music = SourceOf(show, source);
    // The flag is kept both in the music source and in its play list, and the two must agree.
    EXPECT_EQ(music->Repeat, c.Repeat) << c.What;
    EXPECT_EQ(music->PlayList->Repeat, c.Repeat) << c.What;
    // The show time is the end of the last slide, whatever the length of the music.
    EXPECT_DOUBLE_EQ(music->GETSHOWTIME(), 60000);
  }
}

// Disabling the show's music silences the slides' comments too.
TEST(MusicSource, DisabledMusicHasNoSoundAtAll) {
  TRef<TTesSource> source;
  MusicShow show{{10000, 20000}};
  show.ShowObjects = {Music({Item("a.wav", 5000)}, {{"music_disable", "1"}})};
  show.SlideObjects = {{Music({Comment("c.wav", 3000)})}};
  TRef<TTesMusicSource> music = SourceOf(show, source);
  EXPECT_FALSE(music->Enabled);
  EXPECT_EQ(music->PlayList->GETCOUNT(), 0);
  // The slide count is 0 although the show has two slides, so a slide number of the show is no
  // valid index here.
  EXPECT_EQ(music->GETSLIDECOUNT(), 0);

  // Without any "Music" object: enabled, but nothing to play.
  MusicShow silent{{10000}};
  TRef<TTesMusicSource> none = SourceOf(silent, source);
  EXPECT_TRUE(none->Enabled);
  EXPECT_EQ(none->PlayList->GETCOUNT(), 0);
  // This must hold before the next line reads slide 0. A silent slide still has its entry, with an
  // empty Sound.
  ASSERT_EQ(none->GETSLIDECOUNT(), 1);
  EXPECT_TRUE(none->GETSLIDEINFO(0)->Sound.empty());
}

TEST(MusicSource, RandomOrderStaysOffUnlessSwitchedOn) {
  // The expected text grows along with the items, each 1 s long: "8000| t0.wav@0+0:1000;
  // t1.wav@1000+0:1000" and so on.
  std::vector<MusicObject> items;
  std::string inOrder = "8000|";
  for (int i = 0; i < 8; ++i) {
    const std::string file = "t" + std::to_string(i) + ".wav";
    items.push_back(Item(file, 1000));
    inOrder += (i ? "; " : " ") + file + "@" + std::to_string(i * 1000) + "+0:1000";
  }
  MusicShow show{{10000}};
  show.ShowObjects = {Music({Track(items, {{"IsRandom", "1"}})})};
  TRef<TTesSource> source;
  TRef<TTesMusicSource> music = SourceOf(show, source);
  // The track asks for random order with IsRandom, yet the items keep the order of the project.
  EXPECT_TRUE(music->RandomDisabled);
  EXPECT_FALSE(music->Random);
  EXPECT_EQ(Describe(music->PlayList->Items[0].Name), inOrder);

  // The switch that nothing in the player turns on: the track's order is then shuffled.
  mvTesMusicSource2::ENABLERANDOMMUSIC = true;
  TRef<TTesMusicSource> shuffled = SourceOf(show, source);
  // The switch is global and outlives this test, so it goes back before any check. The source took
  // its order while it was built, and the checks below still see the shuffled one.
  mvTesMusicSource2::ENABLERANDOMMUSIC = false;
  EXPECT_FALSE(shuffled->RandomDisabled);
  const std::string order = Describe(shuffled->PlayList->Items[0].Name);
  EXPECT_NE(order, inOrder);
  // A shuffle may move items but must not lose one.
  for (int i = 0; i < 8; ++i)
    EXPECT_NE(order.find("t" + std::to_string(i) + ".wav@"), std::string::npos);
}

TEST(PlayList, RepeatsEndToEndAndShuffles) {
  TRef<TPlayList> list(new TPlayList(true));
  list->ADD(u"a", 3000);
  list->ADD(u"b", 2000);
  EXPECT_DOUBLE_EQ(list->TotalTime, 5000);
  // Indexes past the end run on into further rounds: 7 over two items is round 3, item 1, which is
  // "b", starting at 3 * 5000 + 3000 = 18000.
  const TMusicItemInfo seventh = list->GETITEMREP(7);
  EXPECT_EQ(seventh.Name, u"b");
  EXPECT_DOUBLE_EQ(seventh.Start, 3 * 5000 + 3000);
  TRef<TPlayList> shuffled(new TPlayList(true));
  // Seven rounds of the two items are copied, each round shuffled by itself, which makes 14
  // entries and 35000 ms.
  shuffled->ASSIGNRANDOM(list.get(), 7);
  // The loop below reads up to index 13, so a wrong count has to end the test here.
  ASSERT_EQ(shuffled->GETCOUNT(), 14);
  EXPECT_DOUBLE_EQ(shuffled->TotalTime, 7 * 5000);
  // Each round holds each item once.
  for (int r = 0; r < 7; ++r)
    EXPECT_NE(shuffled->Items[2 * r].Name, shuffled->Items[2 * r + 1].Name);
  // Clearing also resets the running start: the next item begins at 0, not at 35000.
  shuffled->CLEAR();
  shuffled->ADD(u"c", 1000);
  EXPECT_DOUBLE_EQ(shuffled->Items[0].Start, 0);
  // A list that is empty and does not repeat answers with a default item for an index it lacks.
  EXPECT_EQ(TRef<TPlayList>(new TPlayList(false))->GETITEMREP(3), TMusicItemInfo{});
}

// Slides of 5 s; the first has a 12 s comment.
std::string CommentOfFirstSlide(test::Keys main, test::Keys comment, bool laterComment) {
  TRef<TTesSource> source;
  MusicShow show{{5000, 10000, 15000}, std::move(main)};
  show.SlideObjects = {{Music({Comment("talk.wav", 12000, std::move(comment))})}, {}, {}};
  // The later comment sits on the third slide, which starts at 10000.
  if (laterComment) show.SlideObjects[2] = {Music({Comment("later.wav", 1000)})};
  TRef<TTesMusicSource> music = SourceOf(show, source);
  const TSlideMusicInfo* info = music->GETSLIDEINFO(0);
  // An empty Sound means that the slide has nothing to play, so there is no description to read.
  if (info->Sound.empty()) return "silent";
  // stoi reads the digits before the "|", so "5000| talk.wav..." gives 5000, which SoundDuration
  // must match. An empty description, on which stoi would throw, is compared as -1.
  EXPECT_DOUBLE_EQ(info->SoundDuration,
                   Describe(info->Sound).empty() ? -1 : std::stoi(Describe(info->Sound)));
  return Describe(info->Sound);
}

// The 12 s comment normally ends with its slide at 5000. With opt_fullyplaysound it runs on to the
// next comment at 10000, or to its own end at 12000 if none follows. A pause of 1000 leaves 5000 -
// 1000 = 4000 for the sound.
TEST(MusicSource, CommentsStopAtTheirLimit) {
  const test::Keys full = {{"opt_fullyplaysound", "1"}};
  EXPECT_EQ(CommentOfFirstSlide({}, {}, false), "5000| talk.wav@0+0:5000");
  EXPECT_EQ(CommentOfFirstSlide(full, {}, true), "10000| talk.wav@0+0:10000");
  EXPECT_EQ(CommentOfFirstSlide(full, {}, false), "12000| talk.wav@0+0:12000");
  // The pause counts into the length; the sound after it ends at the limit.
  EXPECT_EQ(CommentOfFirstSlide({}, {{"Pause", "1000"}, {"FadeIn", "500"}}, false),
            "5000| talk.wav@1000+0:4000 (0:0,500:1000)");
  // Volume 0 leaves no sound at all, not a comment with a level of 0.
  EXPECT_EQ(CommentOfFirstSlide({}, {{"Volume", "0"}}, false), "silent");
}

// Muted videos, those with a changed speed, GIFs and those below a KeyPoint add no sound. The
// others are mixed into one description for the slide.
TEST(MusicSource, TheSoundOfVideoObjectsAndClipsJoinsTheComment) {
  TRef<TTesSource> source;
  MusicShow show{{5000, 10000, 15000}};
  // clip.mp4 starts 1000 into the 5 s slide, so its 60000 are cut to 4000. The file loaded from
  // disk keeps that fact as a prefix to its name, and its volume 50 becomes a flat level of 500.
  const MusicObject root{
      "Container",
      {},
      {Video({{"FileName", "clip.mp4"},
              {"StartTESTime", "1000"},
              {"StartVideoTime", "2000"},
              {"Duration", "60000"}}),
       Video({{"FileName", "muted.mp4"}, {"Mute", "1"}, {"Duration", "1000"}}),
       Video({{"FileName", "fast.mp4"}, {"FPSMultiplier", "2"}, {"Duration", "1000"}}),
       Video({{"FileName", "anim.gif"}, {"Duration", "1000"}}),
       Video({{"FileName", "/tmp/disk.mp4"},
              {"LoadFromDisk", "1"},
              {"Duration", "1000"},
              {"Volume", "50"}}),
       {"KeyPoint", {}, {Video({{"FileName", "hidden.mp4"}, {"Duration", "1000"}})}},
       Video({{"ClipGUID", "{CLIP}"}})}};
  show.SlideObjects = {{root}, {{"Container", {}, {Video({{"ClipGUID", "{clip}"}})}}}};
  // The clip lies on a track of its own and is not cut at the slide's end: 500 + 9000 = 9500,
  // which sets the total length.
  show.Tracks = {{"VideoClip",
                  {{"ClipGUID", "{CLIP}"},
                   {"FileName", "long.mp4"},
                   {"Duration", "9000"},
                   {"StartVideoTime", "100"},
                   {"StartTESTime", "500"}}}};
  TRef<TTesMusicSource> music = SourceOf(show, source);
  // The object's own sound lasts while its slide is on screen (5 s, no transitions here).
  EXPECT_EQ(Describe(music->GETSLIDEINFO(0)->Sound),
            "9500| clip.mp4@1000+2000:4000; LoadFromDisk:/tmp/disk.mp4@0+0:1000 (0:500,1000:500);"
            " long.mp4@500+100:9000");
  // The clip was taken by the first slide that shows it.
  EXPECT_TRUE(music->GETSLIDEINFO(1)->Sound.empty());
}

// The first argument is the number stored for each GUID read. The result is 0 when the whole text
// was read, otherwise the position, counted from 1, where reading stopped: 4 is the space after
// "{C}", 1 the unclosed "{E". Groups read before that point stay stored.
TEST(GuidStore, ParsesLeadingGroups) {
  TRef<TGuidStore> store(new TGuidStore);
  EXPECT_EQ(store->PARSEGUIDSTRING(3, u"{A}{b}"), 0);
  EXPECT_EQ(store->PARSEGUIDSTRING(4, u"{C} {D}"), 4);
  EXPECT_EQ(store->PARSEGUIDSTRING(5, u"{E"), 1);
  // The second argument is what FIND returns for an unknown GUID. Case does not matter, so "{a}"
  // finds "{A}".
  EXPECT_EQ(store->FIND(u"{a}", -1), 3);
  EXPECT_EQ(store->FIND(u"{B}", -1), 3);
  EXPECT_EQ(store->FIND(u"{C}", -1), 4);
  EXPECT_EQ(store->FIND(u"{D}", -1), -1);
  EXPECT_EQ(store->FIND(u"{E", -1), -1);
}

// The volume function is sampled into points, written into the description text as the master
// volume, and read back by parsing that text.
TEST(MusicOptions, VolumeOptionsBecomeMasterPoints) {
  TRef<TMusicOptionsReader> reader(new TMusicOptionsReader(nullptr));
  TRef<TIniFile> ini =
      test::LoadIni(test::MusicShowText({{1000}, {}, {Music({Item("a.wav", 1000)})}}));
  TVolumeOptions options;
  // The level falls with time from 1.0 at 0 to 1.0 - 300 / 1000 = 0.7 at 300, which is level 700
  // in the last point.
  options.Ranges.push_back({0, 300, [](double t) { return 1.0 - t / 1000.0; }});
  reader->SETOPTIONS(TTesMusicSource::FINDSHOWMUSIC(ini.get()), true, &options, nullptr);
  TRef<TCompositeParams> params(new TCompositeParams);
  ASSERT_TRUE(params->SETPARAMSTR(reader->MusicName));
  ASSERT_TRUE(params->MainVolume);
  // These counts are asserted because the lines after them index into the lists.
  ASSERT_EQ(params->MainVolume->Items.size(), 1u);
  const auto& points = params->MainVolume->Items[0]->Points;
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[3].Time, 300);
  EXPECT_EQ(points[3].Level, 700);
}

}  // namespace
}  // namespace sp
