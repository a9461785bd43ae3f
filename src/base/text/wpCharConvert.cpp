/*
 * Converts stored 8-bit text to UTF-16 through an ICU converter. TCharConverter keeps the bytes
 * and a read index and passes each slice to its code page's CONVERT; TAnsiCodePage creates such
 * converters and owns the ICU handle. ANSICODEPAGE answers null until InitUnit has run and again
 * after DoneUnit. A converter holds its code page by plain pointer, so the page must outlive its
 * use.
 */
#include "base/text/wpCharConvert.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>

namespace sp {
namespace {

TAnsiCodePage* gAnsiCodePage = nullptr;
constexpr char16_t kReplacement = 0xFFFD;

}  // namespace

// ---- TCharConverter

void TCharConverter::SETINDEX(int32_t i) {
  int32_t last = static_cast<int32_t>(Bytes.size()) - 1;
  Index = i < 1 || last < 0 ? 0 : std::min(i, last);
}

void TCharConverter::SETANSISTRING(const std::string& s) {
  Bytes.assign(s.begin(), s.end());
  Index = 0;
}

void TCharConverter::PUTANSISTRING(const std::string& s, int32_t position, int32_t count) {
  // Computed in 64 bits, since negating the lowest int32_t would overflow. With position -2, count
  // 5 and a 4-byte s, from is 2 and at most 2 bytes are copied to the front.
  int64_t from = position < 0 ? -static_cast<int64_t>(position) : 0;
  int64_t to = std::max<int64_t>(position, 0);
  int64_t n = std::min<int64_t>({count, static_cast<int64_t>(s.size()) - from,
                                 static_cast<int64_t>(Bytes.size()) - to});
  if (n > 0) std::memcpy(Bytes.data() + to, s.data() + from, static_cast<size_t>(n));
}

int32_t TCharConverter::BYTESTOWIDESTRING(std::u16string& text, int32_t start, int32_t count) {
  int64_t first = std::max(start, 1) - 1;
  int64_t n = std::min<int64_t>({count, static_cast<int64_t>(Bytes.size()) - Index,
                                 static_cast<int64_t>(text.size()) - first});
  // Index is a public field, so a negative value is caught here before it can point ahead of the
  // buffer.
  if (n <= 0 || Index < 0) return 0;
  CodePage->CONVERT(Bytes.data() + Index, static_cast<int32_t>(n), text.data() + first);
  Index += static_cast<int32_t>(n);
  return static_cast<int32_t>(n);
}

// ---- TAnsiCodePage

TAnsiCodePage::TAnsiCodePage() {
  UErrorCode status = U_ZERO_ERROR;
  Converter = ucnv_open("windows-1252", &status);
  if (U_FAILURE(status)) Converter = nullptr;
}

void TAnsiCodePage::DISPOSE() {
  if (Converter) ucnv_close(Converter);
  Converter = nullptr;
  TCodePage::DISPOSE();
}

TRef<TCharConverter> TAnsiCodePage::GETCONVERTER() { return MakeRef<TCharConverter>(this); }

void TAnsiCodePage::CONVERT(const uint8_t* bytes, int32_t n, char16_t* units) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t made = 0;
  if (Converter) {
    // A full result of n units leaves no room for a terminator; ICU reports that as a warning, and
    // the units are still good.
    made = ucnv_toUChars(Converter, units, n, reinterpret_cast<const char*>(bytes), n, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) made = 0;
  }
  // A single-byte code page makes one unit a byte; anything short is marked, never left unset.
  std::fill(units + std::min(made, n), units + n, kReplacement);
}

namespace wpCharConvert {

TAnsiCodePage* ANSICODEPAGE() { return gAnsiCodePage; }

void InitUnit() {
  if (!gAnsiCodePage) gAnsiCodePage = new TAnsiCodePage();
}

void DoneUnit() { FreeAndNil(gAnsiCodePage); }

}  // namespace wpCharConvert
}  // namespace sp
