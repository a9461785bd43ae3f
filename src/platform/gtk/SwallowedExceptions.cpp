/*
 * Builds one log line from the caller's two names and the text of the exception being handled.
 */
#include "platform/gtk/SwallowedExceptions.h"

#include <exception>
#include <string>

#include "base/log/wpLog.h"

namespace sp {
namespace {

void Append(std::u16string& line, const char* text) {
  // Each byte widens unsigned: 0xE9 becomes 0x00E9, where a signed char would give 0xFFE9.
  for (const char* c = text; *c; ++c) line.push_back(char16_t(static_cast<unsigned char>(*c)));
}

}  // namespace

void LOGSWALLOWEDEXCEPTION(const char* Owner, const char* Where) {
  std::u16string line;
  Append(line, Owner);
  line.append(u": exception swallowed in ");
  Append(line, Where);
  try {
    // Rethrows the caller's current exception to sort it by type; with none, this ends in
    // std::terminate.
    throw;
  } catch (const std::exception& error) {
    line.append(u": ");
    Append(line, error.what());
  } catch (...) {
  }
  LOG()->STR(line);
}

}  // namespace sp
