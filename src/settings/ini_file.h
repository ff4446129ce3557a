// cInifile: reads and writes one value, one section or the list of sections
// of an INI settings file through the platform's profile-string functions.
// An instance is a plain cursor (path, section, key, default) that may be
// pointed elsewhere between calls; nothing is cached, every read goes to the
// file. Writes report their outcome only through LastReturnCode and Success.
#pragma once

#include <cstdint>
#include <string>

#include "core/variant.h"
#include "platform/platform.h"

namespace tarvonel {

class ProfileStrings;
class Regional;
class ScreenMetrics;

class cInifile {
 public:
  // Uses the bundle's profile strings, regional formats and (for the window
  // positions) screen metrics; error 429 when one is missing at use.
  explicit cInifile(const Platform& platform);

  // Result of the last write or deletion; 0 means it failed (or none ran).
  int32_t LastReturnCode() const { return lastReturnCode_; }
  bool Success() const { return lastReturnCode_ != 0; }

  std::string Default() const { return default_; }
  void Default(const std::string& sDefault) { default_ = sDefault; }
  std::string Path() const { return path_; }
  void Path(const std::string& sPath) { path_ = sPath; }
  std::string Key() const { return key_; }
  void Key(const std::string& sKey) { key_ = sKey; }
  std::string Section() const { return section_; }
  void Section(const std::string& sSection) { section_ = sSection; }

  // The value of Key in Section, or Default; at most 254 characters.
  std::string Value();
  // Stores the text without its NUL characters.
  void Value(const std::string& sValue);

  void DeleteKey();
  void DeleteSection();

  // The key names of Section, each followed by a NUL.
  std::string INISection();
  // Removes the whole section: the text is not written.
  void INISection(const std::string& sSection);

  // The names of all sections, each followed by a NUL.
  std::string Sections();

  // The key names of Section as an array from 1, empty pieces included.
  void EnumerateCurrentSection(Array& sKey, int32_t& iCount);
  // The section names as an array from 1, empty names left out.
  void EnumerateAllSections(Array& sSections, int32_t& iCount);

  // Stores a window's place, size and maximised state in Section ("Maximised",
  // "Left", "Top", "Width", "Height"). A minimised window stores nothing; a
  // maximised one only "Maximised".
  void SaveFormPosition(const Variant& frmThis);
  // Puts a window back where it was stored, kept 4 pixels inside the screen
  // and no smaller than the minimums (twips). Errors are trapped: Success then
  // reads false. Key and Default are left as they were.
  void LoadFormPosition(const Variant& frmThis, const Variant& lMinWidth,
                        const Variant& lMinHeight);

  // sString as a 32-bit integer by the regional number rules (halves to the
  // even integer), or lDefault when it is not one.
  int32_t CLngDefault(const std::string& sString, int32_t lDefault);

 private:
  // Fixed buffer sizes of the profile-string calls.
  static constexpr int32_t kValueBuffer = 255;
  static constexpr int32_t kListBuffer = 8192;

  std::string ReadList(bool withSection);

  ProfileStrings* profile_;
  const Regional* regional_;
  ScreenMetrics* screen_;

  std::string path_;
  std::string section_;
  std::string key_;
  std::string default_;
  int32_t lastReturnCode_ = 0;
};

}  // namespace tarvonel
