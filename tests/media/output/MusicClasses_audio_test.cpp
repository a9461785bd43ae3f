// Channels on OpenAL Soft's wave writer: the fades of PLAY and STOP as heard, a 24-bit source
// played as 16-bit, and a repositioned channel. Each test records into its own file.
#include "media/output/MusicClasses.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AlsoftConf.h"
#include "SoundFiles.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "base/text/PathCase.h"
#include "media/output/ChannelKiller.h"

namespace sp {
namespace {

using test::WaitFor;
using test::Samples;

class HeardChannels : public testing::Test {
protected:
  void SetUp() override {
    test::UseAlsoftConf(Folder.Path(), test::WaveRecorderConf(Recording()));
    Player.Reset(static_cast<TMusicPlayerClass*>(wpMusic3::MUSICALLOC()));
    ASSERT_TRUE(Player);
    ASSERT_TRUE(Player->GETISOPEN());
  }
  void TearDown() override {
    Player.Reset();
    ChannelKiller::SHUTDOWN();
  }
  std::string Recording() const { return Folder.Path() + "/played.wav"; }
  std::u16string Write(const std::string& file, test::SoundKind kind, const Samples& frames) {
    const std::string path = Folder.Path() + "/" + file;
    test::WriteSoundFile(path, kind, frames, 2, 44100);
    return PathCase::FROMUTF8(path);
  }
  // The left channel of what was heard, once the device is closed.
  Samples Heard() {
    Player.Reset();
    ChannelKiller::SHUTDOWN();
    Samples all = test::SndfileDecode(Recording());
    Samples left;
    for (size_t i = 0; i < all.size(); i += 2) left.push_back(all[i]);
    return left;
  }
  TRef<TChannelMusic> Open(const std::u16string& name) {
    return TRef<TChannelMusic>(static_cast<TChannelMusic*>(Player->CREATECHANNEL(name, 0)));
  }

  test::TempFolder Folder;
  TRef<TMusicPlayerClass> Player;
};

size_t FirstNonZero(const Samples& s, size_t from = 0) {
  while (from < s.size() && s[from] == 0) ++from;
  return from;
}

size_t FirstAt(const Samples& s, int16_t level, size_t from = 0) {
  while (from < s.size() && s[from] != level) ++from;
  return from;
}

// Frames from the first sound to the full level. A start that the mixer went past while its first
// data was made is caught up inside the first buffer, past the channel's own fade; OpenAL then
// ramps it in over one mixer update (1024 frames) instead. Either way the rise is a straight line.
void ExpectLinearRise(const Samples& heard, size_t start, int16_t level, size_t fadeFrames) {
  const size_t rise = FirstAt(heard, level, start) - start + 1;
  ASSERT_LT(start + rise, heard.size());
  if (rise != fadeFrames) {
    EXPECT_GE(rise, 512u);
    EXPECT_LE(rise, 4096u);
  }
  for (size_t k = 0; k < rise; ++k)
    ASSERT_NEAR(heard[start + k], level * (k + 1) / static_cast<double>(rise), 25) << k;
}

TEST_F(HeardChannels, PlayAndStopFadesAreLinearRamps) {
  constexpr int16_t kLevel = 10000;
  TRef<TChannelMusic> channel = Open(Write("dc.wav", test::SoundKind::Wav16,
                                           Samples(44100 * 2 * 3, kLevel)));
  ASSERT_TRUE(channel);
  ASSERT_TRUE(channel->PLAY(10));
  ASSERT_TRUE(WaitFor([&] { return channel->GETPOSITION() >= 400; }));
  ASSERT_TRUE(channel->STOP(10));
  ASSERT_TRUE(WaitFor([&] { return channel->InstanceCount() == 0; }));
  channel.Reset();
  const Samples heard = Heard();
  const size_t start = FirstNonZero(heard);
  ASSERT_LT(start + 441 * 3, heard.size());
  // 441 frames from silence to the full level, one step a frame.
  ExpectLinearRise(heard, start, kLevel, 441);
  size_t fall = FirstAt(heard, kLevel, start);
  while (fall < heard.size() && heard[fall] == kLevel) ++fall;
  ASSERT_LT(fall + 441, heard.size());
  // The fall comes where the stop was asked for (a start made late is made up by starting that
  // much further in), not after the 370 ms still queued on the source.
  EXPECT_GT(fall - start, 44100u * 3 / 10);
  EXPECT_LT(fall - start, 44100u * 6 / 10);
  // The queue is cut with the source paused; should the mixer pass by meanwhile (a busy machine),
  // one update of it is silent before the fade. Never more.
  if (heard[fall] == 0) {
    const size_t gap = fall;
    while (fall < heard.size() && heard[fall] == 0) ++fall;
    ASSERT_LE(fall - gap, 2048u);
    ASSERT_LT(fall + 441, heard.size());
  }
  for (size_t k = 0; k < 440; ++k)
    ASSERT_NEAR(heard[fall + k], kLevel * (440 - k) / 441.0, 25) << k;
  EXPECT_EQ(FirstNonZero(heard, fall + 441), heard.size());
}

TEST_F(HeardChannels, ATwentyFourBitSourcePlaysAsSixteenBit) {
  Samples frames(44100 * 2, 0);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(i / 2 % 2000 * 7);
  TRef<TChannelMusic> channel = Open(Write("deep.wav", test::SoundKind::Wav24, frames));
  ASSERT_TRUE(channel);
  TMusicChannel* instance = channel->GETLASTCHANNEL();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->GetFormat(), PcmFormat(2, 44100, 16));
  ASSERT_TRUE(channel->PLAY(10));
  ASSERT_TRUE(WaitFor([&] { return channel->InstanceCount() == 0; }));
  channel.Reset();
  const Samples heard = Heard();
  size_t at = FirstNonZero(heard);
  ASSERT_LT(at + 44100, heard.size());
  // After the fade-in the source's own samples, as written. Where the first one is heard is
  // blurred by the fade (the channel's own or the mixer's, up to 1024 frames), whose first steps
  // round quiet samples to 0, and by a late start, which starts further in: any shift within one
  // period of the saw tooth.
  const size_t from = at + 2000;
  bool matched = false;
  for (size_t shift = 0; shift < 2000 && !matched; ++shift) {
    matched = true;
    for (size_t k = 0; k < 1000 && matched; ++k)
      matched = heard[from + k] == frames[(from - at + k + shift) * 2];
  }
  EXPECT_TRUE(matched);

}

TEST_F(HeardChannels, ARepositionedChannelFadesOutAndStartsAgainAtTheNewPosition) {
  Samples frames(44100 * 2 * 4);
  for (size_t i = 0; i < frames.size(); ++i)
    frames[i] = static_cast<int16_t>(i / 2 < 44100 * 2 ? 3000 : 9000);
  TRef<TChannelMusic> channel = Open(Write("steps.wav", test::SoundKind::Wav16, frames));
  ASSERT_TRUE(channel);
  ASSERT_TRUE(channel->PLAY(10));
  ASSERT_TRUE(WaitFor([&] { return channel->GETPOSITION() >= 300; }));
  // A start made late begins further in: wait until the old part has itself been heard a while.
  const int32_t started = channel->GETPOSITION();
  ASSERT_TRUE(WaitFor([&] { return channel->GETPOSITION() >= started + 300; }));
  channel->SETPOSITION(3000);
  EXPECT_EQ(channel->InstanceCount(), 2);
  ASSERT_TRUE(WaitFor([&] { return channel->InstanceCount() == 1; }));
  EXPECT_TRUE(channel->ISPLAYED());
  ASSERT_TRUE(WaitFor([&] { return channel->GETPOSITION() >= 3300; }));
  channel.Reset();
  const Samples heard = Heard();
  // The old part's level once faded in, the two overlapping, then the new part's level alone.
  const size_t start = FirstNonZero(heard);
  ExpectLinearRise(heard, start, 3000, 441);
  EXPECT_LT(FirstAt(heard, 9000, FirstAt(heard, 3000, start)), heard.size());
}

}  // namespace
}  // namespace sp
