// A packed show in a running engine for the navigation tests: frames on the spy renderer, mouse
// events posted as the main form posts them, the messages the engine sends the main thread kept.
// Header-only.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ContainerWriter.h"
#include "ShowFixtures.h"
#include "ShowSourceFixtures.h"
#include "SpyRenderer.h"
#include "TempFolder.h"
#include "engine/playback/mvTesEngine2.h"
#include "engine/protocol/mvTesEngineTypes.h"
#include "presentation/show/PresentationPaths.h"
#include "presentation/show/mvTesLoader2.h"

namespace sp::test {

struct TMessage {
  int32_t Code = 0;
  std::vector<int32_t> Values;
};

class TPanelEngineTest : public ::testing::Test {
 protected:
  // Packs the files (the project text among them as "Project.tes"), opens the show on a window of
  // the size and starts the engine, playing or paused; returns once the first frame is drawn.
  void Start(const std::map<std::string, std::string>& files, TSize window, bool paused) {
    ContainerWriter writer;
    for (const auto& [name, bytes] : files) writer.Add(name, bytes);
    const std::string path = Folder.Path() + "/Nav.app";
    writer.WriteFile(path);
    std::u16string error;
    TRef<TTesShowLocator> show(GETEXESHOW(U16(path), error));
    ASSERT_TRUE(show && show->Ini);
    TFileAccessor* accessor = show->Accessor->DUPLICATE();
    TIniFile* ini = std::exchange(show->Ini, nullptr);

    Client->OnPerform = [this](TThreadEventList*, uint32_t, TRefObject* data, bool& handled) {
      handled = true;
      if (auto* event = dynamic_cast<TTesEventData*>(data))
        Messages.push_back({event->Code, event->Values});
    };
    auto* device = new TDrawDevice(0);
    device->SETPARAMS({0, 0, window.cx, window.cy}, {}, false);
    Engine.Reset(new TTesEngine(device, true, paused, false, Client.get()));
    Engine->OPEN(accessor, ini, true, true, 0);
    ASSERT_TRUE(Engine->START());
    ASSERT_TRUE(Until([this] { return !Of(TEE_FIRSTDRAW).empty(); }));
  }

  void TearDown() override {
    Engine.Reset();
    SETPATHMODIFIERSLIST(SavedModifiers);
  }

  bool Until(const std::function<bool()>& done, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      Client->PROCESSEVENTS();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Client->PROCESSEVENTS();
    return done();
  }

  std::vector<TMessage> Of(int32_t code) const {
    std::vector<TMessage> out;
    for (const TMessage& m : Messages)
      if (m.Code == code) out.push_back(m);
    return out;
  }

  void Mouse(TMouseAction action, int32_t x, int32_t y) {
    auto* mouse = new mvTesEngineTypes::TMouseData;
    mouse->X = x;
    mouse->Y = y;
    mouse->Button = 1;
    mouse->Action = action;
    Engine->GETEVENTLIST()->POST(TEE_MOUSE, mouse);
  }

  // Action codes the engine passed to the main thread, other than the panel's taken events.
  std::vector<int32_t> Actions() const {
    std::vector<int32_t> codes;
    for (const TMessage& m : Of(TEE_ACTION))
      if (!m.Values.empty() && m.Values[0] != 20) codes.push_back(m.Values[0]);
    return codes;
  }

  TSpyEngineScope Spy;
  TPathModifiersList SavedModifiers = GETPATHMODIFIERSLIST();
  TempFolder Folder;
  TRef<TThreadEventList> Client{new TThreadEventList};
  TRef<TTesEngine> Engine;
  std::vector<TMessage> Messages;
};

}  // namespace sp::test
