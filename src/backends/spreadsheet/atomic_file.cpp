/*
 * Wraps a system file replacement so that any ReplaceError it throws while the temporary file is
 * reserved, written or committed is raised again as the spreadsheet save error naming the target
 * path; the target is kept only to build that message.
 */
#include "backends/spreadsheet/atomic_file.h"

#include "core/file_replacement.h"
#include "core/error.h"
#include "platform/spreadsheet.h"

namespace tarvonel::spreadsheet {

void RaiseSaveError(const std::string& path, const std::string& reason) {
  Raise(err::kSpreadsheet, "Não foi possível gravar o ficheiro " + path + ": " + reason,
        "Workbook");
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {
  try {
    // RaiseSaveError is declared noreturn, so a failure here ends construction with the save error
    // and file_ is never left null in a live object.
    file_ = std::make_unique<system::FileReplacement>(target_);
  } catch (const system::ReplaceError& e) {
    RaiseSaveError(target_, e.what());
  }
}

AtomicFile::~AtomicFile() = default;

const std::string& AtomicFile::TempPath() const { return file_->TempPath(); }

void AtomicFile::Write(std::string_view data) {
  try {
    file_->Write(data);
  } catch (const system::ReplaceError& e) {
    RaiseSaveError(target_, e.what());
  }
}

void AtomicFile::Commit() {
  try {
    file_->Commit();
  } catch (const system::ReplaceError& e) {
    RaiseSaveError(target_, e.what());
  }
}

}  // namespace tarvonel::spreadsheet
