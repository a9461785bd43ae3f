// Code pages: the conversion of 8-bit text in the system's ANSI code page to UTF-16. The
// conversion is the system's (ICU's converter for the Windows Latin-1 code page, the 8-bit text
// that the player's authors write); no tables are held here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/SysObj2.h"

struct UConverter;

namespace sp {

class TCodePage;

// Converts a byte array, kept with the index of the next byte to convert.
class TCharConverter : public TRefObject {
public:
  explicit TCharConverter(TCodePage* codePage) : CodePage(codePage) {}

  int32_t Index = 0;
  std::vector<uint8_t> Bytes;

  // Clamped to 0 .. length - 1.
  virtual void SETINDEX(int32_t i);
  virtual TCodePage* GETCODEPAGE() { return CodePage; }
  // Bytes := the bytes of s, Index := 0.
  virtual void SETANSISTRING(const std::string& s);
  // Copies bytes of s into Bytes from position on, cut to both; a negative position skips the
  // first bytes of s.
  virtual void PUTANSISTRING(const std::string& s, int32_t position, int32_t count);
  // Converts the next bytes (at most count, cut to the bytes and to the text) into text from the
  // 1-based start on and advances Index past them; answers their number.
  virtual int32_t BYTESTOWIDESTRING(std::u16string& text, int32_t start, int32_t count);

private:
  TCodePage* CodePage;
};

class TCodePage : public TRefObject {
public:
  virtual TRef<TCharConverter> GETCONVERTER() = 0;
  // Converts n bytes into n UTF-16 units.
  virtual void CONVERT(const uint8_t* bytes, int32_t n, char16_t* units) = 0;
};

// The system's ANSI code page: one byte is one character.
class TAnsiCodePage : public TCodePage {
public:
  TAnsiCodePage();
  TRef<TCharConverter> GETCONVERTER() override;
  void CONVERT(const uint8_t* bytes, int32_t n, char16_t* units) override;

protected:
  void DISPOSE() override;

private:
  UConverter* Converter = nullptr;
};

namespace wpCharConvert {
// The one ANSI code page, from initialisation to finalisation.
TAnsiCodePage* ANSICODEPAGE();
void InitUnit();
void DoneUnit();
}  // namespace wpCharConvert

}  // namespace sp
