// Pins the system locale (ICU's default locale) for the life of the object: casing and
// localized comparison depend on it.
#pragma once

#include <string>

namespace sp::test {

class ScopedSystemLocale {
public:
  explicit ScopedSystemLocale(const char* locale);
  ~ScopedSystemLocale();
  ScopedSystemLocale(const ScopedSystemLocale&) = delete;
  ScopedSystemLocale& operator=(const ScopedSystemLocale&) = delete;
  void Use(const char* locale);

private:
  std::string Saved;
};

}  // namespace sp::test
