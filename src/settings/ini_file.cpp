/*
 * Implements the cInifile cursor by calling the platform's profile-string functions with the
 * current path, section, key and default. Reads fill a fixed buffer of spaces and keep only as
 * many characters as the call reports. Writes and deletions store the call's result in
 * lastReturnCode_. Key and section lists come back as names each ended by a NUL, and SplitNames
 * turns them into arrays starting at 1.
 */
#include "settings/ini_file.h"

#include <optional>

#include "core/convert.h"
#include "core/error.h"
#include "core/text.h"
#include "platform/profile_strings.h"

namespace tarvonel {
namespace {

// Splits a list of names that each end with a NUL; a last name without its
// NUL was cut by the buffer and is left out.
template <class Keep>
void SplitNames(const std::string& list, Array& names, int32_t& count, Keep keep) {
  size_t start = 0;
  // Each NUL found ends one name, and text after the last NUL is never taken. For example
  // "a\0b\0c" yields a and b, so a name the buffer cut short is dropped.
  for (size_t nul; (nul = list.find('\0', start)) != std::string::npos; start = nul + 1) {
    std::string piece = list.substr(start, nul - start);
    if (!keep(piece)) continue;
    // count is raised before the resize, so the first kept name lands at index 1 of the array the
    // caller started from 1.
    ++count;
    names.ResizeUpper(count);
    names[count] = Variant(std::move(piece));
  }
}

}  // namespace

cInifile::cInifile(const Platform& platform)
    : profile_(platform.profile), regional_(platform.regional), screen_(platform.screen) {}

std::string cInifile::Value() {
  std::string buffer(kValueBuffer, ' ');
  const int32_t n =
      Need(profile_).GetPrivateProfileString(section_, key_, default_, buffer, kValueBuffer, path_);
  // n is the character count the call reports; a negative n is clamped to 0 so the result is empty
  // text rather than a bad length.
  return text::Left(buffer, static_cast<size_t>(std::max(n, 0)));
}

void cInifile::Value(const std::string& sValue) {
  std::string plain = sValue;
  std::erase(plain, '\0');
  lastReturnCode_ = Need(profile_).WritePrivateProfileString(section_, key_, plain, path_);
}

void cInifile::DeleteKey() {
  lastReturnCode_ = Need(profile_).WritePrivateProfileString(section_, key_, std::nullopt, path_);
}

void cInifile::DeleteSection() {
  lastReturnCode_ =
      Need(profile_).WritePrivateProfileString(section_, std::nullopt, std::nullopt, path_);
}

std::string cInifile::ReadList(bool withSection) {
  std::string buffer(kListBuffer, ' ');
  // Without a section the call returns the section names instead of the key names of one section.
  const auto section = withSection ? std::optional<std::string>(section_) : std::nullopt;
  const int32_t n = Need(profile_).GetPrivateProfileString(section, std::nullopt, default_,
                                                           buffer, kListBuffer, path_);
  return text::Left(buffer, static_cast<size_t>(std::max(n, 0)));
}

std::string cInifile::INISection() { return ReadList(true); }

void cInifile::INISection(const std::string& sSection) {
  // With no key the call removes the section; the text is never written.
  lastReturnCode_ =
      Need(profile_).WritePrivateProfileString(section_, std::nullopt, sSection, path_);
}

std::string cInifile::Sections() { return ReadList(false); }

void cInifile::EnumerateCurrentSection(Array& sKey, int32_t& iCount) {
  sKey = Array(1, 0);
  iCount = 0;
  SplitNames(INISection(), sKey, iCount, [](const std::string&) { return true; });
}

void cInifile::EnumerateAllSections(Array& sSections, int32_t& iCount) {
  sSections = Array(1, 0);
  iCount = 0;
  // Empty section names are dropped here, while the key listing keeps every piece, empty ones
  // included.
  SplitNames(Sections(), sSections, iCount, [](const std::string& s) { return !s.empty(); });
}

int32_t cInifile::CLngDefault(const std::string& sString, int32_t lDefault) {
  // Need is called outside the try, so a missing regional-format service raises to the caller
  // instead of turning into lDefault.
  const Regional& regional = Need(regional_);
  try {
    return CLng(Variant(sString), regional);
  } catch (const Error&) {
    // Any Error from CLng, such as text that is not a number or is out of range, gives lDefault;
    // LoadFormPosition relies on this when it reads its "FAIL" default.
    return lDefault;
  }
}

}  // namespace tarvonel
