// The music loader between a music player's queue and the output player: requests answered with
// or without a channel, end times cut to the source, the start queue, and sources from the show
// or from disk.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "CompositeFixtures.h"
#include "FakeSpeakers.h"
#include "MusicShows.h"
#include "SoundFiles.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "base/text/PathCase.h"
#include "media/music/MusicConverterUtils.h"
#include "media/music/mvTesMusicLoader2.h"
#include "media/output/ChannelKiller.h"
#include "media/output/MusicClasses.h"

namespace sp {
namespace {

// The files of a show, held in memory.
class MemoryShowSource : public TFileSource {
 public:
  std::map<std::u16string, test::FileBytes> Files;
  // Set: opening a file waits until it is cleared, as on a slow disk; Opening tells that one
  // waits.
  std::atomic<bool> Held{false};
  std::atomic<bool> Opening{false};

 protected:
  TStream* GETSTREAMINT(const std::u16string& name) override {
    while (Held) {
      Opening = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto found = Files.find(name);
    if (found == Files.end()) return nullptr;
    auto* stream = new TMemoryStream;
    stream->WRITE(std::span<const uint8_t>(found->second),
                  static_cast<int32_t>(found->second.size()));
    stream->SETPOSITION(0);
    return stream;
  }
};

class Loader : public testing::Test {
 protected:
  void SetUp() override {
    Source.Reset(new MemoryShowSource);
    Source->Files[u"song.wav"] = test::ConstantWave(44100 * 2, 6000);
    Files.Reset(new TFileAccessor(Source.get()));
    Player.Reset(new TMusicPlayerClass(new test::FakeSpeakerDevice(&Speakers)));
    Replies.Reset(new TThreadEventList);
    Replies->OnPerform = [this](TThreadEventList*, uint32_t id, TRefObject* data, bool& handled) {
      handled = true;
      if (id != TMusicLoader::kChannelReady) return;
      auto* container = dynamic_cast<TChannelContainer*>(data);
      ASSERT_NE(container, nullptr);
      Answers.push_back(container->Channel);
    };
    MusicLoader.Reset(new TMusicLoader(Files.get(), Player.get(), Replies.get()));
    ASSERT_TRUE(MusicLoader->START());
  }
  void TearDown() override {
    MusicLoader->STOP();
    MusicLoader.Reset();
    Answers.clear();
    Operator.Reset();
    Player.Reset();
    ChannelKiller::SHUTDOWN();
  }

  // Posts a request as the music player does, and waits for its answer on this thread.
  TRef<TTesChannel> Request(const std::u16string& name, int32_t itemId, int32_t position = 0,
                            double start = 0, double end = 60000) {
    TRef<TTesChannel> channel(new TTesChannel(Operator.get()));
    channel->ItemId = itemId;
    channel->Name = name;
    channel->Position = position;
    channel->StartTime = start;
    channel->EndTime = end;
    const size_t before = Answers.size();
    MusicLoader->GETEVENTLIST()->POST(TMusicLoader::kRequestChannel,
                                      new TChannelContainer(channel.get()));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Answers.size() == before && std::chrono::steady_clock::now() < until) {
      Replies->PROCESSEVENTS();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(Answers.size(), before + 1);
    if (Answers.size() > before) {
      EXPECT_EQ(Answers.back().get(), channel.get());
    }
    return channel;
  }

  test::FakeSpeakers Speakers;
  TRef<MemoryShowSource> Source;
  TRef<TFileAccessor> Files;
  TRef<TMusicPlayerClass> Player;
  TRef<TThreadEventList> Replies;
  TRef<TMusicLoader> MusicLoader;
  TRef<TChannelOperator> Operator{new TChannelOperator};
  std::vector<TRef<TTesChannel>> Answers;
};

TEST_F(Loader, ARequestComesBackWithAChannelCutToTheSourcesEnd) {
  TRef<TTesChannel> channel = Request(u"song.wav", 7, 500, 1000, 60000);
  ASSERT_NE(channel->Music, nullptr);
  EXPECT_EQ(channel->Music->GETDURATION(), 2000);
  EXPECT_DOUBLE_EQ(channel->EndTime, 1000 + 2000 - 500);
  EXPECT_EQ(channel->Music->GETPOSITION(), 500);
  // An end before the source's end stays.
  TRef<TTesChannel> shorter = Request(u"song.wav", 8, 0, 1000, 1500);
  EXPECT_DOUBLE_EQ(shorter->EndTime, 1500);
}

TEST_F(Loader, RequestsComeBackWithoutAChannelWhenNoneCanBeMade) {
  EXPECT_EQ(Request(u"missing.wav", 7)->Music, nullptr);
  // The item no longer wants it: nothing is opened.
  EXPECT_EQ(Request(u"song.wav", -1)->Music, nullptr);
  EXPECT_EQ(Player->ChannelCount(), 0);
}

TEST_F(Loader, TheOperatorStartsWhatWaitsAndAStopWhileWaitingNeverStarts) {
  TRef<TTesChannel> kept = Request(u"song.wav", 1);
  TRef<TTesChannel> withdrawn = Request(u"song.wav", 2);
  ASSERT_TRUE(kept->Music && withdrawn->Music);
  kept->PLAY();  // not yet accepted by its item: nothing queued
  EXPECT_EQ(Operator->GetCount(), 0);
  kept->Created = withdrawn->Created = true;
  kept->PLAY();
  withdrawn->PLAY();
  EXPECT_EQ(Operator->GetCount(), 2);
  withdrawn->STOP();
  EXPECT_EQ(Operator->GetCount(), 1);
  EXPECT_FALSE(withdrawn->StopDone);
  Operator->PROCESS();
  EXPECT_EQ(Operator->GetCount(), 0);
  EXPECT_TRUE(kept->Music->ISPLAYED());
  EXPECT_FALSE(withdrawn->Music->ISPLAYED());
  kept->STOP();
  EXPECT_TRUE(kept->StopDone);
  EXPECT_FALSE(kept->Music->ISPLAYED());
}

TEST_F(Loader, ReleasedRequestsAreFreedWhenTheLoaderDropsThem) {
  TRef<TTesChannel> channel = Request(u"song.wav", 3);
  channel->Created = true;
  channel->PLAY();
  Operator->PROCESS();
  Answers.clear();
  // As the music player releases it: the container takes a reference, the caller drops its own.
  TTesChannel* raw = channel.get();
  MusicLoader->GETEVENTLIST()->POST(TMusicLoader::kReleaseChannel, new TChannelContainer(raw));
  channel.Reset();
  // The request, and with it its playing channel, goes on the loader's thread.
  EXPECT_TRUE(test::WaitFor([&] { return Player->ChannelCount() == 0; }));
}

// A sound let go of is freed once its last sample has faded out, which may take a while; the
// sounds asked for beside it (the music asked for again after a stall or a seek) are made first.
TEST_F(Loader, ASoundLetGoOfDoesNotHoldUpTheSoundsAskedForBesideIt) {
  static std::atomic<bool> faded{false};
  faded = false;
  class TFadingChannel : public test::FakeMusicChannel {
   public:
    using FakeMusicChannel::FakeMusicChannel;

   protected:
    void DISPOSE() override {
      while (!faded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      FakeMusicChannel::DISPOSE();
    }
  };
  const auto post = [&](uint32_t event, TTesChannel* channel) {
    MusicLoader->GETEVENTLIST()->POST(event, new TChannelContainer(channel));
  };
  TRef<TTesChannel> old(new TTesChannel(Operator.get()));
  old->Music = new TFadingChannel(Player.get(), u"old.wav", 0, 1000);
  TRef<TTesChannel> busy(new TTesChannel(Operator.get())), fresh(new TTesChannel(Operator.get()));
  for (TTesChannel* channel : {busy.get(), fresh.get()}) {
    channel->ItemId = 1;
    channel->Name = u"song.wav";
  }
  // While the loader opens a sound, the player lets the old one go and asks for the new one.
  Source->Held = true;
  post(TMusicLoader::kRequestChannel, busy.get());
  ASSERT_TRUE(test::WaitFor([&] { return Source->Opening.load(); }));
  post(TMusicLoader::kReleaseChannel, old.get());
  old.Reset();
  post(TMusicLoader::kRequestChannel, fresh.get());
  Source->Held = false;
  const bool answered = test::WaitFor(
      [&] {
        Replies->PROCESSEVENTS();
        return Answers.size() == 2;
      },
      3);
  faded = true;
  EXPECT_TRUE(answered) << "the new sound waited for the old one to fade out";
  EXPECT_TRUE(test::WaitFor([&] {
    Replies->PROCESSEVENTS();
    return Answers.size() == 2;
  }));
}

TEST_F(Loader, DiskNamesAreOpenedFromDiskAndOthersFromTheShow) {
  test::TempFolder folder;
  const std::string path = folder.Path() + "/disk.wav";
  test::WriteBytes(path, test::ConstantWave(4410, 100));
  const std::u16string onDisk = PathCase::FROMUTF8(path);
  EXPECT_FALSE(TMusicLoader::OpenSourceStream(Files.get(), onDisk));
  TRef<TStream> direct =
      TMusicLoader::OpenSourceStream(Files.get(), std::u16string(DIRECTLOADPREFIX) + onDisk);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->GETSIZE(), 44 + 4410 * 4);
  EXPECT_TRUE(TMusicLoader::OpenSourceStream(Files.get(), u"song.wav"));
  EXPECT_FALSE(
      TMusicLoader::OpenSourceStream(Files.get(), std::u16string(DIRECTLOADPREFIX) + u"song.wav"));
  // And through the player's callbacks the loader installed, as channels open them.
  TRef<TTesChannel> channel = Request(std::u16string(DIRECTLOADPREFIX) + onDisk, 4);
  ASSERT_NE(channel->Music, nullptr);
  EXPECT_EQ(channel->Music->GETDURATION(), 100);
}

TEST_F(Loader, CompositeSoundsPlayTheShowsFiles) {
  TRef<TCompositeParams> params(new TCompositeParams);
  params->Duration = 1500;
  params->ADD(u"song.wav", 200)->Duration = 1000;
  TRef<TTesChannel> channel = Request(params->GETPARAMSTR(), 5);
  ASSERT_NE(channel->Music, nullptr);
  EXPECT_EQ(channel->Music->GETDURATION(), 1500);
}

}  // namespace
}  // namespace sp
