// The spreadsheet application behind the automation interface, on the
// in-memory workbook model, and its registration under the class name.
#pragma once

#include <memory>
#include <vector>

#include "backends/spreadsheet/workbook.h"
#include "core/class_registry.h"
#include "platform/spreadsheet.h"

namespace tarvonel::spreadsheet {

// Registers kSpreadsheetClassName in `registry`. CreateObject makes a new
// application; GetObject attaches to the most recent one made by this
// registration that is still alive and not quit, or raises error 429.
void RegisterSpreadsheet(ClassRegistry& registry);

class SpreadsheetWorkbook;

class SpreadsheetApplication : public excel::Application {
 public:
  ~SpreadsheetApplication() override;
  std::shared_ptr<excel::Workbooks> GetWorkbooks() override;
  std::shared_ptr<excel::Workbook> ActiveWorkbook() override;
  void Quit() override;

  bool HasQuit() const { return quit_; }
  // What Workbooks.Add does.
  std::shared_ptr<SpreadsheetWorkbook> AddWorkbook();
  // The open workbooks, oldest first.
  const std::vector<std::shared_ptr<SpreadsheetWorkbook>>& Open() const { return open_; }

 private:
  friend class SpreadsheetWorkbook;
  void CheckRunning() const;
  void Closed(SpreadsheetWorkbook* book);

  std::vector<std::shared_ptr<SpreadsheetWorkbook>> open_;
  std::shared_ptr<SpreadsheetWorkbook> active_;
  bool quit_ = false;
};

class SpreadsheetWorkbook : public excel::Workbook {
 public:
  std::shared_ptr<excel::Worksheet> ActiveSheet() override;
  void SaveAs(const std::string& filename, std::optional<int32_t> fileFormat = {}) override;
  void Close(std::optional<bool> saveChanges = {}) override;

  // The model, for callers that fill or save it directly.
  spreadsheet::Workbook& Model() { return model_; }
  bool IsOpen() const { return app_ != nullptr; }
  // The path of the last successful SaveAs.
  const std::string& FullName() const { return fullName_; }

 private:
  friend class SpreadsheetApplication;
  explicit SpreadsheetWorkbook(SpreadsheetApplication& app);
  void CheckOpen() const;

  SpreadsheetApplication* app_;
  spreadsheet::Workbook model_;
  size_t activeSheet_ = 0;
  std::string fullName_;
};

}  // namespace tarvonel::spreadsheet
