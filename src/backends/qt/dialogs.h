// The runtime's print and printer-setup dialogs and the save-file common
// dialog as Qt dialogs. The print dialogs list the installed printers (the
// built-in PDF printer among them), so they work with or without CUPS.
#pragma once

#include <functional>
#include <string>

#include "engine/print/print_dialogs.h"
#include "platform/printers.h"
#include "platform/save_dialog.h"

class QDialog;

namespace tarvonel {
class ClassRegistry;
}

namespace tarvonel::qt {

// Runs with each dialog once it is shown (tests fill it in and close it).
using DialogHook = std::function<void(QDialog&)>;

class QtPrintDialogs : public engine::PrintDialogs {
 public:
  explicit QtPrintDialogs(Printers& printers) : printers_(printers) {}
  // "Imprimir": printer (objectName "impressora"), copies ("copias"),
  // collate ("agrupar"), all pages or a range ("de", "ate").
  bool ShowPrint(engine::PrintChoice& choice, int32_t pageCount, std::optional<int64_t> owner) override;
  // "Configurar impressora": printer and orientation.
  bool ShowPrinterSetup(engine::PrinterSetupChoice& choice, std::optional<int64_t> owner) override;

  DialogHook onShow;

 private:
  Printers& printers_;
};

// "MSComDlg.CommonDialog": a Qt save dialog with the filter's types, the
// proposed file name, and the overwrite question only with its flag.
class QtCommonDialog : public CommonDialog {
 public:
  bool CancelError() override { return cancelError_; }
  void CancelError(bool value) override { cancelError_ = value; }
  int32_t Flags() override { return flags_; }
  void Flags(int32_t value) override { flags_ = value; }
  std::string Filter() override { return filter_; }
  void Filter(const std::string& value) override { filter_ = value; }
  int16_t FilterIndex() override { return filterIndex_; }
  void FilterIndex(int16_t value) override { filterIndex_ = value; }
  std::string filename() override { return filename_; }
  void filename(const std::string& value) override { filename_ = value; }
  void ShowSave() override;

  // Runs with every save dialog once it is shown.
  static DialogHook& OnShow();

 private:
  bool cancelError_ = false;
  int32_t flags_ = 0;
  std::string filter_;
  int16_t filterIndex_ = 0;
  std::string filename_;
};

void RegisterQtCommonDialog(ClassRegistry& registry);

}  // namespace tarvonel::qt
