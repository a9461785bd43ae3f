/*
 * Remembers ICU's default locale before replacing it and restores it on destruction; Use may
 * switch again meanwhile, leaving Saved untouched.
 */
#include "SystemLocale.h"

#include <unicode/uloc.h>

#include <stdexcept>

namespace sp::test {

ScopedSystemLocale::ScopedSystemLocale(const char* locale) : Saved(uloc_getDefault()) {
  Use(locale);
}

ScopedSystemLocale::~ScopedSystemLocale() { Use(Saved.c_str()); }

void ScopedSystemLocale::Use(const char* locale) {
  UErrorCode err = U_ZERO_ERROR;
  uloc_setDefault(locale, &err);
  if (U_FAILURE(err)) throw std::runtime_error("cannot set the locale");
}

}  // namespace sp::test
