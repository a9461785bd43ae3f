// Loading and saving INI documents from and to plain strings, and comparing documents item by
// item, for the tests of the document model.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/ini/mvIni.h"

namespace sp::test {

inline TRef<TIniFile> LoadIni(std::string_view text) {
  auto stream = MakeRef<TMemoryStream>();
  stream->WRITE(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                static_cast<int32_t>(text.size()));
  stream->SETPOSITION(0);
  TRef<TIniFile> ini(new TIniFile());
  EXPECT_TRUE(ini->LOADFROMSTREAM(stream.get()));
  return ini;
}

inline std::string SaveIni(TIniFile* ini, bool withBom = false) {
  auto stream = MakeRef<TMemoryStream>();
  EXPECT_TRUE(ini->SAVETOSTREAM(stream.get(), withBom));
  std::string out(static_cast<size_t>(stream->GETSIZE()), '\0');
  stream->SETPOSITION(0);
  stream->READANSICHARS(out, 1, static_cast<int32_t>(out.size()));
  return out;
}

inline std::string Str(const TByteString& bs) {
  auto v = bs.VIEW();
  return std::string(v.begin(), v.end());
}

// Kinds, identifiers, values and nesting of both trees, item by item.
inline void ExpectSameItems(const TIniList* a, const TIniList* b, const std::string& path = "") {
  ASSERT_EQ(a->Count(), b->Count()) << path;
  for (int32_t i = 0; i < a->Count(); ++i) {
    const TIniItem* x = a->Items[i];
    const TIniItem* y = b->Items[i];
    const std::string where = path + "/" + std::to_string(i) + ":" + Str(x->Id);
    ASSERT_EQ(typeid(*x), typeid(*y)) << where;
    ASSERT_EQ(Str(x->Id), Str(y->Id)) << where;
    ASSERT_EQ(Str(x->Data), Str(y->Data)) << where;
    if (auto* list = dynamic_cast<const TIniList*>(x))
      ExpectSameItems(list, static_cast<const TIniList*>(y), where);
  }
}

}  // namespace sp::test
