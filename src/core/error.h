// The one error type of the system: a classic runtime error number, a
// Portuguese description and the source that raised it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tarvonel {

// Classic runtime error numbers used across the system.
namespace err {
inline constexpr int32_t kInvalidCall = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kSubscriptOutOfRange = 9;
inline constexpr int32_t kDivisionByZero = 11;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kBadFileName = 52;
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kInputPastEnd = 62;
inline constexpr int32_t kPathFileAccess = 75;
inline constexpr int32_t kPathNotFound = 76;
inline constexpr int32_t kObjectNotSet = 91;
inline constexpr int32_t kInvalidUseOfNull = 94;
inline constexpr int32_t kControlArrayElementMissing = 340;
inline constexpr int32_t kObjectAlreadyLoaded = 360;
inline constexpr int32_t kObjectUnloaded = 364;
inline constexpr int32_t kInvalidPropertyValue = 380;
inline constexpr int32_t kObjectRequired = 424;
inline constexpr int32_t kCannotCreateObject = 429;
inline constexpr int32_t kMemberNotSupported = 438;
inline constexpr int32_t kAutomation = 440;
inline constexpr int32_t kInvalidArgument = 448;
inline constexpr int32_t kDialogCancelled = 32755;
}  // namespace err

// The standard Portuguese description of a classic error number; a generic
// text for numbers without one of their own.
std::string StandardDescription(int32_t number);

class Error : public std::runtime_error {
 public:
  // Description taken from the standard table.
  explicit Error(int32_t number, std::string source = {});
  Error(int32_t number, std::string description, std::string source);

  int32_t Number() const noexcept { return number_; }
  const std::string& Description() const noexcept { return description_; }
  const std::string& Source() const noexcept { return source_; }

 private:
  int32_t number_;
  std::string description_;
  std::string source_;
};

// Raises error `number` with its standard description.
[[noreturn]] void Raise(int32_t number, std::string source = {});
[[noreturn]] void Raise(int32_t number, std::string description, std::string source);

}  // namespace tarvonel

namespace tarvonel {

// Inside a catch block: the error being handled as an Error; other exceptions
// become error 440 with their own text, and memory exhaustion error 7.
Error CurrentError();

}  // namespace tarvonel
