// Composite descriptions and the composite decoder, pulled without any sound output: members are
// WAVE files held in memory by a player's stream callbacks.
#include "media/composite/CompositeDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "CompositeFixtures.h"

namespace sp {
namespace {

using test::ConstantWave;
using test::DecodeComposite;
using test::MemoryMusicPlayer;

const std::u16string kPrefix(kCompositePrefix);

class Composite : public testing::Test {
protected:
  TRef<MemoryMusicPlayer> Player{new MemoryMusicPlayer};
  TRef<TCompositeParams> Params{new TCompositeParams};

  TCompositeItem* Add(const std::u16string& file, int32_t timeLine, int32_t duration,
                      int32_t beginTime = 0) {
    TCompositeItem* item = Params->ADD(file, timeLine);
    item->Duration = duration;
    item->BeginTime = beginTime;
    return item;
  }
  test::Decoded Decode(int ms, double from = -1) {
    return DecodeComposite(Player.get(), Params->GETPARAMSTR(), ms, from);
  }
};

TEST(CompositeName, OnlyThePrefixAtTheStartMakesAComposite) {
  struct Case {
    std::u16string Name;
    bool Composite;
  } cases[] = {{u"", false},
               {kPrefix, true},
               {kPrefix + u"[Main]", true},
               {u"music.wav", false},
               {u"x" + kPrefix, false},
               {u"music" + kPrefix + u"[Main]", false},
               {kPrefix.substr(0, 35), false}};
  for (const Case& c : cases)
    EXPECT_EQ(CompositeDecoder::ISCOMPOSITENAME(c.Name), c.Composite)
        << std::string(c.Name.begin(), c.Name.end());
}

TEST_F(Composite, DescriptionsWithoutDurationOrMembersAreRefused) {
  TMediaInfo info;
  Params->Duration = 0;
  Add(u"a.wav", 0, 1000);
  EXPECT_FALSE(CompositeDecoder::COMPOSITEDECODER_GETMEDIAINFO(Params->GETPARAMSTR(), info));
  Params->CLEAR();
  Params->Duration = 1000;
  EXPECT_FALSE(CompositeDecoder::COMPOSITEDECODER_GETMEDIAINFO(Params->GETPARAMSTR(), info));
  EXPECT_FALSE(CompositeDecoder::COMPOSITEDECODER_GETMEDIAINFO(kPrefix + u"\\q", info));
  Add(u"a.wav", 0, 1000);
  ASSERT_TRUE(CompositeDecoder::COMPOSITEDECODER_GETMEDIAINFO(Params->GETPARAMSTR(), info));
  EXPECT_EQ(info.Kind, kMediaComposite);
  EXPECT_EQ(info.Duration, 1000);
  EXPECT_EQ(info.WaveFormat, DEFWAVEFORMAT);
}

TEST_F(Composite, ParamStrRoundTrips) {
  Params->Duration = 12345;
  TCompositeItem* a = Add(u"music\\first song.mp3", 100, 5000, 250);
  TVolumeParams* fade = a->ADDVOLUMEPARAMS();
  fade->ADDPOINT(0, 0);
  fade->ADDPOINT(2000, 1000);
  a->ADDVOLUMEPARAMS()->ADDPOINT(300, 700);
  Add(u"LoadFromDisk:/tmp/b.ogg", 4000, 0);
  TVolumeParams* master = Params->ADDVOLUMEPARAMS();
  master->ADDPOINT(0, 1000);
  master->ADDPOINT(12345, 200);
  const std::u16string name = Params->GETPARAMSTR();
  ASSERT_TRUE(CompositeDecoder::ISCOMPOSITENAME(name));
  EXPECT_EQ(name.find(kPrefix, 1), std::u16string::npos);

  TRef<TCompositeParams> read(new TCompositeParams);
  ASSERT_TRUE(read->SETPARAMSTR(name));
  EXPECT_EQ(read->Duration, 12345);
  ASSERT_EQ(read->Items.size(), 2u);
  const TCompositeItem* ra = read->Items[0].get();
  EXPECT_EQ(ra->FileName, u"music\\first song.mp3");
  EXPECT_EQ(ra->TimeLine, 100);
  EXPECT_EQ(ra->BeginTime, 250);
  EXPECT_EQ(ra->Duration, 5000);
  ASSERT_EQ(ra->Volumes->Items.size(), 2u);
  ASSERT_EQ(ra->Volumes->Items[0]->GETCOUNT(), 2);
  EXPECT_EQ(ra->Volumes->Items[0]->Points[1].Time, 2000);
  EXPECT_EQ(ra->Volumes->Items[0]->Points[1].Level, 1000);
  EXPECT_EQ(ra->Volumes->Items[1]->Points[0].Level, 700);
  EXPECT_EQ(read->Items[1]->FileName, u"LoadFromDisk:/tmp/b.ogg");
  EXPECT_EQ(read->Items[1]->Duration, 0);
  ASSERT_TRUE(read->MainVolume);
  ASSERT_EQ(read->MainVolume->Items.size(), 1u);
  EXPECT_EQ(read->MainVolume->Items[0]->Points[1].Level, 200);
  EXPECT_EQ(read->GETPARAMSTR(), name);
}

TEST_F(Composite, PartsAreJoinedEndToEnd) {
  Params->Duration = 10000;
  Add(u"a.wav", 0, 10000);
  Add(u"b.wav", 4000, 3000);
  const std::u16string part = Params->GETPARAMSTR();
  TRef<TCompositeParams> joined(new TCompositeParams);
  ASSERT_TRUE(joined->SETPARAMSTR(part + part));
  EXPECT_EQ(joined->Duration, 20000);
  ASSERT_EQ(joined->Items.size(), 4u);
  const int32_t expected[] = {0, 4000, 10000, 14000};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(joined->Items[i]->TimeLine, expected[i]) << i;
  EXPECT_EQ(joined->Items[3]->FileName, u"b.wav");
}

TEST_F(Composite, VolumeParamsTextsBecomePoints) {
  struct Case {
    std::u16string Text;
    int32_t Offset;
    int32_t Duration;
    std::vector<TVolumeItem> Points;
  } cases[] = {
      {u"0:65536,44100:32768", 0, 5000, {{0, 1000}, {1000, 500}}},
      // Times never go backwards: an equal or earlier pair comes 1 ms after the previous one.
      {u"441:65536,441:0", 0, 5000, {{10, 1000}, {11, 0}}},
      {u"44100:65536,88200:0", 500, 5000, {{500, 1000}, {1500, 0}}},
      // A point at or past the member's end is cut there, interpolated; later pairs are ignored.
      {u"0:65536,88200:0,132300:65536", 0, 1000, {{0, 1000}, {1000, 500}}},
      {u"bad,0:65536,x:1", 0, 1000, {{0, 1000}}},
      // A member that plays to its file's end keeps all its points.
      {u"0:65536,441000:0", 0, 0, {{0, 1000}, {10000, 0}}},
  };
  for (const Case& c : cases) {
    TRef<TCompositeItem> item(new TCompositeItem);
    item->Duration = c.Duration;
    item->ADDSTRINGVOLUMEPARAMS(c.Text, c.Offset);
    ASSERT_EQ(item->Volumes->Items.size(), 1u) << std::string(c.Text.begin(), c.Text.end());
    const auto& points = item->Volumes->Items[0]->Points;
    ASSERT_EQ(points.size(), c.Points.size()) << std::string(c.Text.begin(), c.Text.end());
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(points[i].Time, c.Points[i].Time) << i;
      EXPECT_EQ(points[i].Level, c.Points[i].Level) << i;
    }
  }
}

TEST(CompositeEnvelope, FormattedStepsAndLevelsAgreeIncrementallyAndAbsolutely) {
  TRef<TVolumeParamsList> list(new TVolumeParamsList(false));
  TVolumeParams* envelope = list->ADD();
  envelope->ADDPOINT(1000, 0);
  envelope->ADDPOINT(0, 1000);
  envelope->ADDPOINT(400, 1000);
  envelope->ADDPOINT(400, 600);  // the later point of one time stays
  list->FORMAT(1500);
  ASSERT_EQ(envelope->Steps.size(), 4u);
  EXPECT_EQ(envelope->Steps[1].BytePos, CompositeBytePos(400));
  EXPECT_DOUBLE_EQ(envelope->Steps[1].Gain, 0.6);
  EXPECT_TRUE(envelope->Steps[3].IsLast);
  EXPECT_EQ(envelope->Steps[3].BytePos, CompositeBytePos(1500));
  EXPECT_TRUE(envelope->Steps[3].Flat);

  // The gain at chosen byte positions, stepped frame by frame from 0 and evaluated directly.
  list->SETVOLUME(0);
  int64_t pos = 0;
  for (int32_t ms : {0, 200, 399, 400, 401, 700, 999, 1000, 1200}) {
    const int64_t target = CompositeBytePos(ms);
    bool ended;
    for (; pos < target; pos += 4) list->GETDELTA(pos, ended);
    bool unity;
    const double stepped = list->GETVOLUME(unity);
    TRef<TVolumeParamsList> direct(new TVolumeParamsList(false));
    TVolumeParams* copy = direct->ADD();
    copy->Points = envelope->Points;
    direct->FORMAT(1500);
    direct->SETVOLUME(target);
    const double absolute = direct->GETVOLUME(unity);
    EXPECT_NEAR(stepped, absolute, 1e-6) << ms;
  }
  // 1200 ms: the latest point's level holds to the end.
  EXPECT_NEAR(envelope->Volume, 0.0, 1e-9);
  bool ended;
  list->GETDELTA(CompositeBytePos(1600), ended);
  EXPECT_TRUE(ended);
}

TEST_F(Composite, EnvelopesShapeTheMixAndAutomaticFadesFrameEveryMember) {
  Player->Files[u"dc.wav"] = ConstantWave(44100 * 2, 10000);
  Params->Duration = 2000;
  TVolumeParams* fall = Add(u"dc.wav", 0, 1000)->ADDVOLUMEPARAMS();
  fall->ADDPOINT(0, 1000);
  fall->ADDPOINT(1000, 0);
  Add(u"dc.wav", 1200, 500);  // no envelope of its own
  test::Decoded out = Decode(2000);
  ASSERT_EQ(out.Left.size(), 88200u);
  // Half way down the fall.
  EXPECT_NEAR(out.At(500), 5000, 15);
  // The automatic fade-in: 441 frames from 0 to full.
  EXPECT_LT(out.Left[0], 50);
  EXPECT_NEAR(out.Left[220], 5000, 60);
  EXPECT_NEAR(out.At(100), 9000, 15);
  // The second member, at full level between its 10 ms fades.
  EXPECT_EQ(out.At(1190), 0);
  EXPECT_NEAR(out.At(1205), 5000, 120);
  EXPECT_EQ(out.At(1400), 10000);
  EXPECT_NEAR(out.At(1695), 5000, 120);
  EXPECT_EQ(out.At(1720), 0);
  EXPECT_EQ(out.Left, out.Right);
}

TEST_F(Composite, MasterEnvelopesFollowTheirThresholds) {
  Player->Files[u"dc.wav"] = ConstantWave(44100, 30000);
  struct Case {
    int32_t Level;
    int16_t Expected;
  } cases[] = {{1000, 30000}, {995, 30000}, {1009, 30000}, {500, 15000},
               {1500, 32767}, {2, 60},      {1, 30},       {0, 0}};
  for (const Case& c : cases) {
    Params->CLEAR();
    Params->Duration = 1000;
    Add(u"dc.wav", 0, 1000);
    TVolumeParams* master = Params->ADDVOLUMEPARAMS();
    master->ADDPOINT(0, c.Level);
    test::Decoded out = Decode(1000);
    ASSERT_FALSE(out.Left.empty());
    EXPECT_EQ(out.At(500), c.Expected) << c.Level;
  }
}

TEST_F(Composite, SumsAreClippedAndHugeLevelsStayDefined) {
  Player->Files[u"loud.wav"] = ConstantWave(44100, 30000);
  Player->Files[u"neg.wav"] = ConstantWave(44100, -30000);
  Params->Duration = 1000;
  Add(u"loud.wav", 0, 1000);
  Add(u"loud.wav", 0, 1000);
  test::Decoded out = Decode(1000);
  EXPECT_EQ(out.At(500), 32767);

  Params->CLEAR();
  Params->Duration = 1000;
  for (int i = 0; i < 3; ++i)
    Add(u"loud.wav", 0, 1000)->ADDVOLUMEPARAMS()->ADDPOINT(0, 2000000000);
  Add(u"neg.wav", 0, 1000)->ADDVOLUMEPARAMS()->ADDPOINT(0, 2000000000);
  TVolumeParams* master = Params->ADDVOLUMEPARAMS();
  master->ADDPOINT(0, 2000000000);
  out = Decode(1000);
  EXPECT_EQ(out.At(500), 32767);
}

TEST_F(Composite, SeekingMixesLaterMembersInExactlyAtTheirTimelinePosition) {
  Player->Files[u"dc.wav"] = ConstantWave(44100, 8000);
  Params->Duration = 8000;
  Add(u"dc.wav", 6000, 1000);
  test::Decoded out = Decode(4000, 3000);
  ASSERT_EQ(out.Left.size(), 176400u);
  size_t first = 0;
  while (first < out.Left.size() && out.Left[first] == 0) ++first;
  EXPECT_EQ(first, static_cast<size_t>(3000 * 441 / 10));
}

TEST_F(Composite, MembersUnderWayArePositionedInsideTheirFiles) {
  // Each frame's sample is its frame number (mod 30000): the decoded value tells where it came from.
  Player->Files[u"ramp.wav"] = test::StereoWave(44100 * 3, [](int i) { return i % 30000; });
  Params->Duration = 4000;
  Add(u"ramp.wav", 1000, 2500, 200);
  for (int32_t seek : {1500, 2000, 2490}) {
    test::Decoded out = Decode(5, seek);
    ASSERT_FALSE(out.Left.empty());
    const int expectedFrame = (200 + (seek - 1000)) * 441 / 10;
    EXPECT_EQ(out.Left[0], expectedFrame % 30000) << seek;
    EXPECT_EQ(out.Left[100], (expectedFrame + 100) % 30000) << seek;
  }
}

TEST_F(Composite, AMemberThatFailsToOpenDoesNotSilenceLaterOnes) {
  Player->Files[u"dc.wav"] = ConstantWave(44100, 8000);
  Player->Files[u"broken.wav"] = test::FileBytes{'R', 'I', 'F', 'F', 1, 2, 3};
  Params->Duration = 8000;
  Add(u"missing.wav", 0, 2000);
  Add(u"broken.wav", 100, 2000);
  Add(u"dc.wav", 6000, 1000);
  test::Decoded out = Decode(8000);
  EXPECT_EQ(out.At(3000), 0);
  EXPECT_EQ(out.At(6500), 8000);
  // A new position tries the failed members again, and the rest still plays.
  Player->Files[u"missing.wav"] = ConstantWave(44100 * 2, 1000);
  out = Decode(2000, 500);
  EXPECT_EQ(out.At(500), 1000);
}

TEST_F(Composite, AMemberWithoutDurationPlaysToTheEndOfItsFile) {
  Player->Files[u"dc.wav"] = ConstantWave(44100 * 3 / 2, 5000);
  Params->Duration = 4000;
  Add(u"dc.wav", 500, 0);
  test::Decoded out = Decode(4000);
  EXPECT_EQ(out.At(400), 0);
  EXPECT_EQ(out.At(1000), 5000);
  EXPECT_EQ(out.At(1950), 5000);
  EXPECT_EQ(out.At(2100), 0);
  // Seeking into it positions it inside its file.
  out = Decode(500, 1500);
  EXPECT_EQ(out.At(100), 5000);
}

TEST_F(Composite, SeekingFarIntoAMemberWithoutDurationStillFindsItPlaying) {
  // Before the member was ever opened its file's length is unknown: it is not taken as ended.
  Player->Files[u"long.wav"] = ConstantWave(44100 * 13, 4000);
  Params->Duration = 15000;
  Add(u"long.wav", 0, 0);
  test::Decoded out = Decode(500, 11000);
  EXPECT_EQ(out.At(100), 4000);
  out = Decode(500, 13500);
  EXPECT_EQ(out.At(100), 0);
}

// A player whose streams go back through its release callback, which counts them, and which
// says when it is gone.
class CountingPlayer : public MemoryMusicPlayer {
public:
  explicit CountingPlayer(std::shared_ptr<int> released,
                          std::shared_ptr<bool> gone = std::make_shared<bool>(false))
      : Released(std::move(released)), Gone(std::move(gone)) {}
  TOnReleaseStream GETONRELEASESTREAM() override {
    return [released = Released](TObject*, TStream* stream) {
      ++*released;
      Free(stream);
    };
  }

protected:
  void DISPOSE() override {
    *Gone = true;
    MemoryMusicPlayer::DISPOSE();
  }

private:
  std::shared_ptr<int> Released;
  std::shared_ptr<bool> Gone;
};

// The composite `params` describes, opened as a sound instance opens it, through `player`'s
// streams; nil when it does not open.
TRef<TWavConverter> OpenComposite(TMusicPlayer* player, TCompositeParams& params) {
  const std::u16string name = params.GETPARAMSTR();
  TMediaInfo info;
  if (!CompositeDecoder::COMPOSITEDECODER_GETMEDIAINFO(name, info)) return {};
  TRef<TWavConverter> converter(
      CompositeDecoder::COMPOSITE_ALLOCCOMPOSITECONVERTER(player, name, info));
  if (!converter->INITIALIZE(info)) return {};
  return converter;
}

// A sound instance decoding a music list may be freed after everything else let go of the output
// player: its converter's open members still release their streams through that player.
TEST(CompositeOutput, OpenMembersOutliveEveryOtherHolderOfThePlayer) {
  auto released = std::make_shared<int>(0);
  TRef<CountingPlayer> player(new CountingPlayer(released));
  player->Files[u"a.wav"] = ConstantWave(44100, 8000);
  player->Files[u"b.wav"] = ConstantWave(44100, 4000);
  TRef<TCompositeParams> params(new TCompositeParams);
  params->Duration = 2000;
  params->ADD(u"a.wav", 0);
  params->ADD(u"b.wav", 500);
  TRef<TWavConverter> converter = OpenComposite(player.get(), *params);
  ASSERT_TRUE(converter);
  // Both members open and playing.
  ASSERT_TRUE(converter->FILLOUTBUFFER(CompositeBytePos(800)));
  player.Reset();
  converter.Reset();
  EXPECT_EQ(*released, 2);
}

// A member due after every other holder of the output player let go of it (its sound server
// ended: the music player dropped the output at once, while the sound instance decoding the list
// plays on until the killer frees it) opens, plays and releases its stream through the player
// its converter holds, which goes with the converter.
TEST(CompositeOutput, AMemberDueAfterThePlayersOtherHoldersWentOpensThroughIt) {
  auto released = std::make_shared<int>(0);
  auto gone = std::make_shared<bool>(false);
  TRef<CountingPlayer> player(new CountingPlayer(released, gone));
  player->Files[u"late.wav"] = ConstantWave(44100, 6000);
  TRef<TCompositeParams> params(new TCompositeParams);
  params->Duration = 8000;
  params->ADD(u"late.wav", 7000);
  TRef<TWavConverter> converter = OpenComposite(player.get(), *params);
  ASSERT_TRUE(converter);
  // Pulls `ms` more and gives the last frame's left sample.
  const auto pull = [&](int ms) {
    int16_t last = 0;
    for (int64_t left = CompositeBytePos(ms); left > 0;) {
      const int64_t n = std::min<int64_t>(left, 40000);
      EXPECT_TRUE(converter->FILLOUTBUFFER(n));
      std::memcpy(&last, converter->GetOutput()->GETDATA() + n - 4, sizeof last);
      converter->GetOutput()->DELETEDATA(n);
      left -= n;
    }
    return last;
  };
  EXPECT_EQ(pull(500), 0);
  player.Reset();
  ASSERT_FALSE(*gone) << "the converter does not hold the player its member opens through";
  EXPECT_EQ(pull(6600), 6000);
  EXPECT_EQ(*released, 0);
  converter.Reset();
  EXPECT_EQ(*released, 1);
  EXPECT_TRUE(*gone);
}

}  // namespace
}  // namespace sp
