// A control tree for the frame controls' tests: an in-memory root of 300 × 200 under styles whose
// control font is "Fixed" at size 10 (fixed-advance text: 10 pixels a character, ascent 8,
// height 10), installed as DEFCONTROLSTYLES while the test runs, and a recorder of control events.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "FrameTreeFixtures.h"
#include "ui/controls/mvFrameControls.h"

namespace sp::test {

class ControlTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    Styles.Reset(new TControlStyles);
    Styles->ControlFont.Name = u"Fixed";
    Styles->ControlFont.Size = 10;
    SavedStyles = DEFCONTROLSTYLES;
    DEFCONTROLSTYLES = Styles.get();
    Recorder.Reset(new TEventRecorder);
    RootFrame = new TMemoryFrame(&Tree);
    Root.Reset(new TRootControl(RootFrame));
    Root->SETSIZE(300, 200);
  }
  void TearDown() override {
    Root.Reset();
    Recorder.Reset();
    TFrameControl::COLLECTGARBAGECONTROLS();
    DEFCONTROLSTYLES = SavedStyles;
  }
  // Names the control in the tree's log and records its events under the name.
  void Name(TFrameControl* c, const std::string& name) {
    Tree.Names[c] = name;
    Recorder->WATCH(c, name);
  }
  // The names of the frames invalidated since the last call, in order.
  std::vector<std::string> Invalidated() {
    std::vector<std::string> out;
    for (const std::string& entry : std::exchange(Tree.Log, {})) {
      const size_t space = entry.find(' ');
      if (entry.compare(space + 1, std::string::npos, "invalidate") == 0)
        out.push_back(entry.substr(0, space));
    }
    return out;
  }

  TFrameTree Tree;
  TRef<TControlStyles> Styles;
  TMemoryFrame* RootFrame = nullptr;
  TRef<TRootControl> Root;
  TRef<TEventRecorder> Recorder;

 private:
  TControlStyles* SavedStyles = nullptr;
};

}  // namespace sp::test
