#include "plugin/frm_sel_printer.h"

#include "core/text.h"
#include "platform/messages.h"
#include "platform/printers.h"
#include "settings/ini_file.h"

namespace tarvonel {
namespace {
constexpr char kSeccao[] = "Etiquetas";
constexpr char kChave[] = "Impressora";
}  // namespace

frmSelPrinter::frmSelPrinter(const Platform& platform) : platform_(platform) {}

frmSelPrinter::~frmSelPrinter() {
  if (form_) {
    try {
      form_->Unload();
    } catch (...) {
      // The window is going away with its owner anyway.
    }
  }
}

FormDesign frmSelPrinter::Design() {
  FormDesign d;
  d.name = "frmSelPrinter";
  d.caption = "Seleção de Impressora";
  d.borderStyle = kBorderFixedDialog;
  d.minButton = false;
  d.maxButton = false;
  d.clientWidth = 6030;
  d.clientHeight = 1830;
  d.centerScreen = true;
  d.showInTaskbar = false;
  d.icon = "frmDocCrystal";
  d.controls = {
      {ControlKind::Label, "Label1", "Impressora:", 105, 330, 1215, 285, 0},
      {ControlKind::ComboBox, "ComboBox1", "", 1200, 300, 4200, 315, 1},
      {ControlKind::Button, "btConfirma", "Confirma", 60, 1155, 1305, 480, 2},
      {ControlKind::Button, "btCancelar", "Cancela", 1425, 1155, 1305, 480, 3},
  };
  return d;
}

void frmSelPrinter::ShowModal() {
  if (!form_) {
    form_ = Need(platform_.designer).CreateForm(Design(), *this);
    Form_Load();
  }
  form_->Show(kModal, nullptr);
}

void frmSelPrinter::Form_Load() {
  cancelou_ = false;
  const std::string lembrada = text::UCase(pLerImpressora());
  const ControlPtr lista = form_->GetControl("ComboBox1");
  lista->Clear();
  lista->ListIndex(-1);
  for (const PrinterInfo& impressora : Need(platform_.printers).Installed()) {
    lista->AddItem(impressora.deviceName);
    if (text::UCase(impressora.deviceName) == lembrada) lista->ListIndex(lista->NewIndex());
  }
  // Nothing remembered, or no longer installed: the first printer. With no
  // printer at all the list keeps no selection.
  if (lista->ListIndex() == -1 && lista->ListCount() > 0) lista->ListIndex(0);
}

void frmSelPrinter::Click(const std::string& control) {
  if (control == "btConfirma") btConfirma_Click();
  else if (control == "btCancelar") btCancelar_Click();
}

void frmSelPrinter::btConfirma_Click() {
  cancelou_ = false;
  form_->Hide();
  pGravarImpressora();
}

void frmSelPrinter::btCancelar_Click() {
  cancelou_ = true;
  form_->Hide();
}

std::string frmSelPrinter::Impressora() {
  try {
    const ControlPtr lista = form_->GetControl("ComboBox1");
    return lista->List(lista->ListIndex());
  } catch (...) {
    return {};
  }
}

std::string frmSelPrinter::pLerImpressora() {
  cInifile ini(platform_);
  ini.Path(ficheiroIni_);
  ini.Section(kSeccao);
  ini.Key(kChave);
  return ini.Value();
}

void frmSelPrinter::pGravarImpressora() {
  // With no printer installed nothing is selected: the remembered printer
  // stays for when the printers are back.
  const ControlPtr lista = form_->GetControl("ComboBox1");
  if (lista->ListIndex() < 0) return;
  const std::string escolhida = lista->Text();
  // The settings file is Windows-1252, which the ERP reads too: a name it
  // cannot hold would be stored with "?" and never match again. The printer
  // serves this label; the one remembered before stays, and the user is told.
  if (text::FromCp1252(text::ToCp1252(escolhida)) != escolhida) {
    if (platform_.messages != nullptr)
      platform_.messages->Show("A impressora \"" + escolhida +
                                   "\" não fica memorizada: o nome tem caracteres que o ficheiro de configuração "
                                   "da empresa (Windows-1252) não guarda. Para a memorizar, dê-lhe um nome só com "
                                   "letras do alfabeto latino.",
                               msgbox::kInformation, "Seleção de Impressora");
    return;
  }
  cInifile ini(platform_);
  ini.Path(ficheiroIni_);
  ini.Section(kSeccao);
  ini.Key(kChave);
  ini.Value(escolhida);
}

}  // namespace tarvonel
