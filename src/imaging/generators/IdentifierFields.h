// Reading and writing the colon-separated fields of the identifier strings under which generated
// pictures are cached ("PresetedMask:", "Shadow: ", ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sp {

// The fields of s from the 0-based index start: s gets a ":" appended, each field loses its leading
// blanks and runs to the next ":".
std::vector<std::u16string> SPLITIDENTIFIERFIELDS(std::u16string_view s, size_t start);
// The field as a decimal integer, or defaultValue when it is missing or does not parse.
int32_t IDENTIFIERFIELDINT(const std::vector<std::u16string>& fields, size_t index,
                           int32_t defaultValue);
// The field as a finite float, or defaultValue when it is missing, does not parse or is not finite.
float IDENTIFIERFIELDFLOAT(const std::vector<std::u16string>& fields, size_t index,
                           float defaultValue);
// One field's text as an integer or a finite float, or defaultValue when it does not parse.
int32_t IDENTIFIERINT(std::u16string_view field, int32_t defaultValue);
int64_t IDENTIFIERINT64(std::u16string_view field, int64_t defaultValue);
float IDENTIFIERFLOATVALUE(std::u16string_view field, float defaultValue);
// Fields taken one by one as they stand (blanks kept), each up to the next ":"; Rest takes the
// remainder, ":" included. Both answer false once the text is used up.
class TIdentifierFieldReader {
 public:
  explicit TIdentifierFieldReader(std::u16string_view s) : Text(s) {}
  bool Next(std::u16string_view& field);
  bool Rest(std::u16string_view& field);

 private:
  std::u16string_view Text;
  size_t Pos = 0;
};

// Fixed notation with 16 decimals, trailing zeros and a bare point removed.
std::u16string IDENTIFIERFLOAT(double x);

}  // namespace sp
