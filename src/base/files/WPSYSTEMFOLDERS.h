// The per-user application-data folder and the replacement of the tokens %APPDATA% and
// %LOCALAPPDATA% in configured paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sp {

// 1 asked for %LOCALAPPDATA%, 2 for %APPDATA%; both are the same folder here.
using TAPPDATAFOLDERTYPE = uint8_t;

void SETPATHDELIM(std::u16string& path, bool withDelimiter);
// The user's preferences folder (created when missing); common is not used.
std::u16string GETAPPDATAFOLDER(bool common, bool withDelimiter);
std::u16string GETAPPDATAFOLDEREX(TAPPDATAFOLDERTYPE type, bool withDelimiter);
// Replaces the tokens in path (only the first token met when firstOnly); true when one was.
bool REPLACEENVVARIABLES(std::u16string& path, bool firstOnly);
// The characters start .. start + count - 1 (1-based, cut to the text) as bytes, a-z upper-cased,
// characters from 0x80 on as defaultByte; answers the byte count.
int32_t WIDESTRINGTOANSIBYTESUPPERCASE(std::vector<uint8_t>& bytes, const std::u16string& text,
                                       int32_t start, int32_t count, uint8_t defaultByte);
// True when count is the text's length and the first count bytes equal it.
bool CMPSB(const std::string& ansi, const std::vector<uint8_t>& bytes, int32_t count);

}  // namespace sp
