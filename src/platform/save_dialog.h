// The save-file common dialog, created through the platform factory by its
// class name (kCommonDialogClass). Read/write properties are a pair of
// overloads: `X()` reads, `X(value)` writes.
#pragma once

#include <cstdint>
#include <string>

#include "core/object.h"

namespace tarvonel {

inline constexpr char kCommonDialogClass[] = "MSComDlg.CommonDialog";

// Flags of the dialog (they combine by addition).
namespace cdl {
inline constexpr int32_t kReadOnly = 1;
inline constexpr int32_t kOverwritePrompt = 2;
inline constexpr int32_t kHideReadOnly = 4;
inline constexpr int32_t kPathMustExist = 2048;
inline constexpr int32_t kFileMustExist = 4096;
}  // namespace cdl

class CommonDialog : public Object {
 public:
  // True: cancelling raises error 32755 (err::kDialogCancelled). False:
  // cancelling returns normally and leaves filename empty.
  virtual bool CancelError() = 0;
  virtual void CancelError(bool value) = 0;
  virtual int32_t Flags() = 0;
  virtual void Flags(int32_t value) = 0;
  // Pairs of description and pattern, all separated by "|":
  // "Ficheiro PDF  (*.pdf)|*.pdf". Patterns of one pair are separated by ";".
  virtual std::string Filter() = 0;
  virtual void Filter(const std::string& value) = 0;
  // The pair shown first, from 1; 0 counts as 1.
  virtual int16_t FilterIndex() = 0;
  virtual void FilterIndex(int16_t value) = 0;
  // The chosen full path, as the user typed it (no extension is added);
  // before ShowSave, the name the dialog proposes.
  virtual std::string filename() = 0;
  virtual void filename(const std::string& value) = 0;
  // Shows the modal save dialog. Without kOverwritePrompt an existing file
  // may be chosen without a warning.
  virtual void ShowSave() = 0;
};

}  // namespace tarvonel
