// A loose show in a private folder made the current show for one test, with the scripted dialogs
// installed and the screen requests recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProjectTextBuilder.h"
#include "TempFolder.h"
#include "base/text/mvUTF8.h"
#include "presentation/show/mvTesLoader2.h"
#include "render/egl/MACOPENGLEVENTS.h"
#include "ui/dialogs/mvScriptedDialogs.h"

namespace sp::test {

class ShellShowTest : public testing::Test {
 protected:
  void TearDown() override {
    SetShow(nullptr);
    POSTOPENGLEVENT() = nullptr;
  }

  // Writes the project text (and the files already put into Folder) and makes it current.
  void OpenShow(ProjectTextBuilder& project) {
    Folder.Put("show.tes", project.Text());
    TTesShowLocator* show = GETFILESHOW(UTF8TOWIDESTRING(Folder.Path() + "/show.tes"));
    ASSERT_NE(show, nullptr);
    SetShow(show);
  }
  void SetShow(TTesShowLocator* show) { Free(mvTesLoader2::CURRENTSHOW.exchange(show)); }
  TTesShowLocator* Show() const { return mvTesLoader2::CURRENTSHOW.load(); }

  // Records the release (R) and restore (S) requests to the renderer in order.
  void RecordScreenRequests() {
    POSTOPENGLEVENT() = [this](const TOpenGLEvent& event) {
      if (event.Kind == OGLEV_RELEASESCREEN) ScreenRequests += 'R';
      if (event.Kind == OGLEV_RESTORESCREEN) ScreenRequests += 'S';
      return true;
    };
  }

  TempFolder Folder;
  TScriptedDialogs Dialogs;
  std::string ScreenRequests;
};

}  // namespace sp::test
