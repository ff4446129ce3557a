// frmSelPrinter: the small modal dialog in which the user picks the printer
// for a customer label. It lists the installed printers, preselects the one
// last confirmed for the company and stores a confirmed choice in the
// company's settings file (section "Etiquetas", key "Impressora").
#pragma once

#include <string>

#include "platform/form_design.h"
#include "platform/platform.h"

namespace tarvonel {

class frmSelPrinter : private FormEvents {
 public:
  explicit frmSelPrinter(const Platform& platform);
  ~frmSelPrinter() override;

  // The settings file; set before the dialog is shown.
  void FicheiroIni(const std::string& value) { ficheiroIni_ = value; }
  // True when the dialog was closed without confirming.
  bool Cancelou() const { return cancelou_; }
  // Device name of the printer selected in the list; empty when the
  // selection cannot be read.
  std::string Impressora();

  // Loads the dialog (list built, remembered printer selected) and shows it
  // modally with no owner; returns when it has been confirmed or cancelled.
  // Errors of the load reach the caller.
  void ShowModal();

  static FormDesign Design();

 private:
  void Form_Load();
  void Click(const std::string& control) override;
  // Closing with the close box counts as a cancel: nothing is printed.
  void ClosedByUser() override { cancelou_ = true; }
  void btConfirma_Click();
  void btCancelar_Click();
  std::string pLerImpressora();
  void pGravarImpressora();

  Platform platform_;
  FormPtr form_;
  std::string ficheiroIni_;
  bool cancelou_ = false;
};

}  // namespace tarvonel
