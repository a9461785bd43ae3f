/*
 * Checks that stored files can be read from several threads at once. One accessor is shared by six
 * threads; each takes its own stream per round and compares the whole content with what the writer
 * stored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContainerWriter.h"
#include "RunThreads.h"
#include "ShowFixtures.h"
#include "TempFolder.h"
#include "base/text/mvUTF8.h"
#include "presentation/show/mvTesLoader2.h"

namespace sp {
namespace {

using test::ReadAll;
using test::U16;

TEST(ContainerStreamsThreads, StoredFilesReadAtOnceEachEqualToItsFile) {
  test::TempFolder folder;
  test::ContainerWriter w;
  w.Add("Project.tes", "[Main]\r\n");
  // Files[0] is Project.tes, so file i sits at index i + 1; i % 3 spreads pack methods 0 to 2 over
  // the six files.
  for (int i = 0; i < 6; ++i)
    w.Add("file" + std::to_string(i) + ".bin", test::VariedBytes(300'000 + i * 1000, i + 1), i % 3);
  const std::string path = folder.Path() + "/show.app";
  w.WriteFile(path);
  std::u16string error;
  TRef<TTesShowLocator> show(GETEXESHOW(UTF8TOWIDESTRING(path), error));
  ASSERT_TRUE(show);
  test::RunThreads(6, [&](int t) {
    for (int round = 0; round < 3; ++round) {
      // In one round the six threads take six different files, and over three rounds three threads
      // read each file.
      const int file = (t + round) % 6;
      TRef<TStream> s(
          show->Accessor->GETSTREAM(UTF8TOWIDESTRING("file" + std::to_string(file) + ".bin")));
      ASSERT_TRUE(s);
      std::string content;
      std::vector<uint8_t> buffer(5000 + 1000 * t);
      for (int32_t got; (got = s->READ(buffer, int32_t(buffer.size()))) > 0;)
        content.append(buffer.begin(), buffer.begin() + got);
      EXPECT_EQ(content, w.Files[size_t(file) + 1].Data) << file;
    }
  });
}

}  // namespace
}  // namespace sp
