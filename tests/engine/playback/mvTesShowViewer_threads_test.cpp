// The viewer once the engine thread runs: requests travel as messages. The engine here runs its
// thread but leaves its queue alone, so the test reads what arrived.
#include "engine/playback/mvTesShowViewer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "IniFixture.h"
#include "ShowViewerFixtures.h"
// A class derived from the engine needs the whole of what the engine holds.
#include "engine/overlay/ThirdSlideFace.h"
#include "engine/slides/mvTesSlideLoader2.h"
#include "media/music/mvTesMusicPlayer2.h"
#include "presentation/files/mvTesFileAccessor2.h"
#include "presentation/show/mvTesLoader2.h"

namespace sp::test {
namespace {

class TQuietEngine : public TTesEngine {
 public:
  using TTesEngine::TTesEngine;

 protected:
  // The short sleep keeps the engine's repeated pass from spinning. Nothing here calls
  // PROCESSEVENTS, so posted messages stay queued until Sent() takes them.
  void MAINLOOP() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
};

class TRecordingViewer : public TTesShowViewer {
 public:
  using TTesShowViewer::TTesShowViewer;
  std::vector<TIniFile*> Updated;

 protected:
  // Passes on the viewer's own client event list, so this engine reports to the same queue as the
  // viewer's callbacks.
  TTesEngine* NEWENGINE(TSysDevice* device) override {
    return new TQuietEngine(device, true, true, false, GETCLIENTEVENTS());
  }
  // Keeps bare pointers and takes no reference. An entry may be compared only while the request
  // that owns the text is alive, which the tests ensure by holding the result of Sent().
  void DOSOURCEUPDATE(TIniFile* ini) override { Updated.push_back(ini); }
};

class RunningViewer : public ViewerScope {
 protected:
  RunningViewer() {
    // Viewer owns the object. Recorder is a second pointer to it with the derived type, needed to
    // reach Updated, and must not be freed.
    Viewer.Reset(Recorder = new TRecordingViewer(Form.get(), Client.get()));
    Init();
    EXPECT_TRUE(Viewer->GETENGINE()->START());
  }
  // The messages own their data, so keep the returned vector for as long as pointers taken from
  // Data are in use.
  std::vector<TPostedMessage> Sent() {
    return TakeMessages(Viewer->GETENGINE()->GETEVENTLIST());
  }
  TRecordingViewer* Recorder = nullptr;
};

TEST_F(RunningViewer, MouseAndSnapshotRequestsGoOut) {
  Viewer->PROCESSMOUSE(3, 10, 20, 4, 2);
  // The negative X must arrive unchanged as -5, and the action info must travel with the message.
  // The plain call above has none to give and is expected to carry DEFACTION.
  Viewer->PROCESSMOUSEEX(0, -5, 7, 1, 1, ActionInfo(19, 4200, u"seek"));
  Viewer->ASYNCGETSNAPSHOT();
  const std::vector<TPostedMessage> sent = Sent();
  ASSERT_EQ(Codes(sent), (std::vector<uint32_t>{TEE_MOUSE, TEE_MOUSE, TEE_SNAPSHOT}));
  auto* plain = dynamic_cast<mvTesEngineTypes::TMouseData*>(sent[0].Data.get());
  auto* mapped = dynamic_cast<mvTesEngineTypes::TMouseData*>(sent[1].Data.get());
  ASSERT_TRUE(plain && mapped);
  EXPECT_EQ(plain->Shift, 3u);
  EXPECT_EQ(plain->X, 10);
  EXPECT_EQ(plain->Y, 20);
  EXPECT_EQ(plain->Button, 4);
  EXPECT_EQ(plain->Action, 2);
  EXPECT_EQ(plain->MappedAction, DEFACTION);
  EXPECT_EQ(mapped->X, -5);
  EXPECT_EQ(mapped->MappedAction, ActionInfo(19, 4200, u"seek"));
}

TEST_F(RunningViewer, OpensGoOutWithCopiesAndFreshIds) {
  const std::string project = "[Main]\r\nopt_scr_full=0\r\nprojectname=two\r\n";
  TRef<TIniFile> ini = LoadIni(project);
  TRef<TFileAccessor> mapped(ALLOCMAPPEDFILEACCESSOR());
  mapped->BasePath = u"/shows/one";
  // Read before the opens, so the last check compares with the accessor's path as it was
  // beforehand.
  const std::u16string realBase = REALFILEACCESSOR->BasePath;

  Viewer->OPEN(mapped.get(), ini.get(), 1500);
  Viewer->OPEN(REALFILEACCESSOR, ini.get(), 0);
  const std::vector<TPostedMessage> sent = Sent();
  ASSERT_EQ(Codes(sent), (std::vector<uint32_t>{TEE_OPEN, TEE_OPEN}));
  // Guards the indexing of Updated in the loop: one hook call for each open, in the order of the
  // requests.
  ASSERT_EQ(Recorder->Updated.size(), 2u);
  const int32_t positions[] = {1500, 0};
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    auto* request = dynamic_cast<TOpenParams*>(sent[i].Data.get());
    ASSERT_NE(request, nullptr);
    // Ids count up from 1, so the open at 1500 carries id 1 and the open at 0 carries id 2.
    EXPECT_EQ(request->OpenId, i + 1);
    EXPECT_EQ(request->Position, positions[i]);
    ASSERT_TRUE(request->Ini && request->Accessor);
    EXPECT_NE(request->Ini, ini.get());
    EXPECT_EQ(request->Ini, Recorder->Updated[i]) << "the hook sees the engine's copy";
    EXPECT_EQ(SaveIni(request->Ini), SaveIni(ini.get()));
  }
  auto* first = dynamic_cast<TOpenParams*>(sent[0].Data.get());
  auto* second = dynamic_cast<TOpenParams*>(sent[1].Data.get());
  // A duplicate reads the same source; the real-file accessor is made anew.
  EXPECT_NE(first->Accessor, mapped.get());
  // The two accessors differ in how they are copied: the mapped one shares its source, the
  // real-file one gets its own. Both must keep the base path.
  EXPECT_EQ(first->Accessor->GetSource(), mapped->GetSource());
  EXPECT_EQ(first->Accessor->BasePath, u"/shows/one");
  EXPECT_NE(second->Accessor, REALFILEACCESSOR);
  EXPECT_NE(second->Accessor->GetSource(), REALFILEACCESSOR->GetSource());
  EXPECT_EQ(second->Accessor->BasePath, realBase);
  // The running engine is not set up again from the project.
  EXPECT_EQ(Form->GETBOUNDSRECT(), (TRect{0, 0, 100, 80}));
}

}  // namespace
}  // namespace sp::test
