// The base of the library's own exceptions. An exception created without a message carries its
// class's name as the message, which is what the log and the callers print.
#pragma once

#include <stdexcept>
#include <string>

namespace sp {

class TCommonException : public std::runtime_error {
public:
  TCommonException() : TCommonException("TCommonException") {}
  // The message is UTF-8 text.
  explicit TCommonException(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

}  // namespace sp

// Declares an exception class whose default message is its own name.
#define SP_DECLARE_EXCEPTION(Name, Parent)                              \
  class Name : public Parent {                                          \
  public:                                                               \
    Name() : Parent(#Name) {}                                           \
    explicit Name(const std::string& message) : Parent(message) {}      \
  }
