#include "base/threads/mvApplication.h"

#include <gtest/gtest.h>

#include "CaptureStdout.h"

namespace sp {
namespace {

// The least application: the global's bookkeeping is all there is to see.
class TStubApplication : public TApplication {
public:
  void POST(uint32_t, TRefObject* Data) override { Free(Data); }
  void SEND(uint32_t, TRefObject*) override {}
  void FINALIZE() override {}
  bool GETTERMINATED() override { return false; }
  std::u16string GETTITLE() override { return {}; }
  void SETTITLE(const std::u16string&) override {}
  void INITIALIZE() override {}
  void RUN() override {}
  void TERMINATE() override {}
  void LOCKEXIT(TRefObject*) override {}
  void UNLOCKEXIT(TRefObject*) override {}
};

TEST(ApplicationObject, IsTheGlobalFromCreationToDisposal) {
  ASSERT_EQ(APP, nullptr);
  auto* app = new TStubApplication;
  EXPECT_EQ(APP, app);
  Free(app);
  EXPECT_EQ(APP, nullptr);
}

TEST(ApplicationObject, ASecondOneIsReportedAndTakesTheGlobalOver) {
  auto* first = new TStubApplication;
  test::CaptureStdout out;
  auto* second = new TStubApplication;
  std::string said = out.Finish();
  EXPECT_NE(said.find("Application object already exists"), std::string::npos) << said;
  EXPECT_EQ(APP, second);
  // The older one going does not clear the newer one's global.
  Free(first);
  EXPECT_EQ(APP, second);
  Free(second);
  EXPECT_EQ(APP, nullptr);
}

}  // namespace
}  // namespace sp
