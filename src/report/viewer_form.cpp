/*
 * Wraps a viewer window holding two report viewers, Visu_10 and Visu_85, built on first use from a
 * fixed design; window properties and late-bound Get, Put and Call are forwarded to that window.
 * Window() builds it once, wires resize, unload and print-button handlers that hold the form only
 * weakly, then applies the viewer options through Form_Load. Unload, Form_Unload and the
 * destructor detach those handlers so the window does not call into a form that is gone. Eu, set
 * through Put to a CrystalReportMain, supplies the report whose printing the Visu_10 print button
 * handles.
 */
#include "report/viewer_form.h"

#include <utility>

#include "core/error.h"
#include "core/text.h"
#include "platform/printers.h"
#include "report/crystal_report_main.h"
#include "report/objecto.h"
#include "report/engine_messages.h"

namespace tarvonel {

namespace {

// Display options of both viewers, set at load in this order.
constexpr std::pair<int32_t, bool> kOpcoesVisualizador[] = {
    {343, true},  {341, true},  {251, false}, {342, false}, {252, true},  {258, true},
    {262, true},  {365, true},  {254, true},  {364, false}, {256, true},  {259, true},
    {261, false}, {260, true},  {264, false}, {255, false}, {340, true},  {257, true},
};

}  // namespace

frmDocCrystal::frmDocCrystal(const Platform& platform) : platform_(platform) {}

frmDocCrystal::~frmDocCrystal() {
  // A form whose window was never built, or was already unloaded, has nothing to detach, because
  // Form_Unload clears window_.
  if (window_ == nullptr) return;
  try {
    // The window must not call back into a form that is gone.
    window_->OnResize(nullptr);
    window_->OnUnload(nullptr);
    window_->Viewer("Visu_10")->OnPrintButtonClicked(nullptr);
    window_->Viewer("Visu_85")->OnPrintButtonClicked(nullptr);
    window_->Unload();
  } catch (...) {
    // A destructor never throws; the window goes with its last reference.
  }
}

// Form_Resize later moves both viewers over the whole client area, so these positions hold only
// until the first resize.
ViewerFormDesign frmDocCrystal::Design() {
  ViewerFormDesign d;
  d.name = "frmDocCrystal";
  d.caption = "Form1";
  d.borderStyle = 2;
  d.clientWidth = 15555;
  d.clientHeight = 7245;
  d.viewers = {
      {"Visu_10", kViewerClass10, 0, 0, 6375, 2295, 0},
      {"Visu_85", kViewerClass85, 7215, 2730, 6375, 2175, 1},
  };
  return d;
}

ViewerWindow& frmDocCrystal::Window() {
  if (window_ != nullptr) return *window_;
  ViewerWindowPtr window = Need(platform_.viewers).CreateViewerWindow(Design());
  // A null window raises the cannot-create error and leaves window_ null, so the next call tries
  // again.
  if (window == nullptr) Raise(err::kCannotCreateObject, "frmDocCrystal");
  // Set before Form_Load, which reads window_ directly.
  window_ = window;
  // The handlers hold the form weakly: the window must not keep it alive.
  std::weak_ptr<Object> weak = weak_from_this();
  auto self = [weak]() { return std::static_pointer_cast<frmDocCrystal>(weak.lock()); };
  // Resize errors become a message through RunHandler, while the unload and Visu_85 handlers call
  // the form directly.
  window->OnResize([self]() {
    if (auto form = self()) form->RunHandler("Form_Resize", [&] { form->Form_Resize(); });
  });
  window->OnUnload([self]() {
    if (auto form = self()) form->Form_Unload();
  });
  window->Viewer("Visu_10")->OnPrintButtonClicked([self](bool& UseDefault) {
    auto form = self();
    if (form == nullptr) return;
    form->RunHandler("Visu_10_PrintButtonClicked", [&] {
      // A failed handler must not let the viewer print on regardless.
      UseDefault = false;
      form->Visu_10_PrintButtonClicked(UseDefault);
    });
  });
  window->Viewer("Visu_85")->OnPrintButtonClicked([self](bool& UseDefault) {
    if (auto form = self()) form->Visu_85_PrintButtonClicked(UseDefault);
  });
  // Runs before Window() returns, so the viewers are set up before any caller uses the window.
  Form_Load();
  return *window;
}

template <class F>
void frmDocCrystal::RunHandler(const char* name, F&& handler) {
  try {
    handler();
  } catch (...) {
    const Error error = CurrentError();
    if (platform_.messages != nullptr)
      ShowEngineError(*platform_.messages, error,
                      std::string("Na função ") + name + " do frmDocCrystal");
  }
}

// --- Handlers ----------------------------------------------------------------

void frmDocCrystal::Form_Load() {
  for (const char* nome : {"Visu_10", "Visu_85"}) {
    ReportViewer& visu = Objecto(window_->Viewer(nome), "frmDocCrystal");
    // Options are applied in table order, each id passed as a Member id, and both viewers start
    // hidden.
    for (const auto& [id, valor] : kOpcoesVisualizador) visu.Put(Member(id), Variant(valor));
    visu.Visible(false);
  }
}

void frmDocCrystal::Form_Resize() {
  ViewerWindow& janela = Window();
  for (const char* nome : {"Visu_10", "Visu_85"})
    Objecto(janela.Viewer(nome), "frmDocCrystal")
        .Move(0, 0, janela.ScaleWidth(), janela.ScaleHeight());
}

void frmDocCrystal::Form_Unload() {
  // Keeps this form alive to the end even when Eu held its last reference.
  auto self = weak_from_this().lock();
  // Clearing Eu and window_ first makes a second call, such as Unload's after the window's own
  // unload event, stop at the null check. The locals keep both objects alive until the call ends.
  auto eu = std::exchange(Eu, nullptr);
  auto janela = std::exchange(window_, nullptr);
  if (janela == nullptr) return;
  // A closed window raises nothing more into this form (its unload event is
  // the one running now).
  try {
    janela->OnResize(nullptr);
    janela->Viewer("Visu_10")->OnPrintButtonClicked(nullptr);
    janela->Viewer("Visu_85")->OnPrintButtonClicked(nullptr);
  } catch (...) {
    // The window is going anyway.
  }
}

void frmDocCrystal::Visu_10_PrintButtonClicked(bool& UseDefault) {
  CrystalReportMain& eu = Objecto(Eu, "frmDocCrystal");
  CrReport& mapa = Objecto(eu.m_Mapa, "frmDocCrystal");
  // A report on the DISPLAY driver is switched to the default printer and printed through the
  // viewer. Otherwise, when PodeMudarImpressora allows, the report runs PrinterSetup and PrintOut
  // itself. In both cases UseDefault is false, so the viewer does not print as well. A null Eu or
  // m_Mapa raises an error here.
  if (text::Trim(mapa.DriverName()) == "DISPLAY") {
    // A report kept on no printer prints on the default one.
    const PrinterInfo predefinida = Need(platform_.printers).Default();
    mapa.SelectPrinter(predefinida.driverName, predefinida.deviceName, predefinida.port);
    Visu_10()->Call(Member(viewerid::kPrintReport));
    UseDefault = false;
  } else if (eu.PodeMudarImpressora()) {
    mapa.PrinterSetup(0);
    mapa.PrintOut(false);
    UseDefault = false;
  } else {
    UseDefault = true;
  }
}

// Visu_85 always leaves printing to the viewer.
void frmDocCrystal::Visu_85_PrintButtonClicked(bool& UseDefault) { UseDefault = true; }

// --- Form ------------------------------------------------------------------

ReportViewerPtr frmDocCrystal::Visu_10() { return Window().Viewer("Visu_10"); }
ReportViewerPtr frmDocCrystal::Visu_85() { return Window().Viewer("Visu_85"); }

std::string frmDocCrystal::Caption() { return Window().Caption(); }
void frmDocCrystal::Caption(const std::string& value) { Window().Caption(value); }
int32_t frmDocCrystal::Left() { return Window().Left(); }
void frmDocCrystal::Left(int32_t value) { Window().Left(value); }
int32_t frmDocCrystal::Top() { return Window().Top(); }
void frmDocCrystal::Top(int32_t value) { Window().Top(value); }
int32_t frmDocCrystal::Width() { return Window().Width(); }
void frmDocCrystal::Width(int32_t value) { Window().Width(value); }
int32_t frmDocCrystal::Height() { return Window().Height(); }
void frmDocCrystal::Height(int32_t value) { Window().Height(value); }
int32_t frmDocCrystal::ScaleWidth() { return Window().ScaleWidth(); }
int32_t frmDocCrystal::ScaleHeight() { return Window().ScaleHeight(); }
bool frmDocCrystal::Visible() { return Window().Visible(); }
int16_t frmDocCrystal::BorderStyle() { return Window().BorderStyle(); }
void frmDocCrystal::BorderStyle(int16_t value) { Window().BorderStyle(value); }
ObjectPtr frmDocCrystal::Icon() { return Window().Icon(); }
void frmDocCrystal::Icon(const ObjectPtr& value) { Window().Icon(value); }
void frmDocCrystal::Refresh() { Window().Refresh(); }

int64_t frmDocCrystal::hWnd() { return Window().hWnd(); }

void frmDocCrystal::Show(int32_t modal, const FormPtr& owner) {
  // Builds the window if needed. The local copy keeps it alive because a modal close runs
  // Form_Unload, which clears window_.
  Window();
  // Held for the call: closing a modal window unloads the form inside it.
  ViewerWindowPtr janela = window_;
  janela->Show(modal, owner);
}

void frmDocCrystal::Hide() { Window().Hide(); }

void frmDocCrystal::Unload() {
  // A form already unloaded does nothing.
  if (window_ == nullptr) return;
  ViewerWindowPtr janela = window_;
  janela->Unload();
  Form_Unload();  // in case the window raised no unload event
}

ControlPtr frmDocCrystal::GetControl(const std::string& name) { return Window().GetControl(name); }

ControlArrayPtr frmDocCrystal::GetControlArray(const std::string& name) {
  return Window().GetControlArray(name);
}

Variant frmDocCrystal::Get(const Member& member, std::span<const Variant> args) {
  // Only "Eu" and "Caption", matched by name without regard to case, are handled here. Ids and
  // every other name go to the window.
  if (!member.IsId() && text::EqualsIgnoreCase(member.Name(), "Eu")) return Variant(ObjectPtr(Eu));
  if (!member.IsId() && text::EqualsIgnoreCase(member.Name(), "Caption")) return Variant(Caption());
  return Window().Get(member, args);
}

void frmDocCrystal::Put(const Member& member, const Variant& value, std::span<const Variant> args) {
  // A null object clears Eu. Anything that is not a CrystalReportMain object raises a type
  // mismatch and leaves Eu unchanged.
  if (!member.IsId() && text::EqualsIgnoreCase(member.Name(), "Eu")) {
    if (value.IsObject() && value.AsObject() == nullptr) {
      Eu = nullptr;
      return;
    }
    auto job = value.IsObject() ? std::dynamic_pointer_cast<CrystalReportMain>(value.AsObject())
                                : nullptr;
    if (job == nullptr) Raise(err::kTypeMismatch, "frmDocCrystal");
    Eu = std::move(job);
    return;
  }
  if (!member.IsId() && text::EqualsIgnoreCase(member.Name(), "Caption")) {
    Caption(value.AsString());
    return;
  }
  Window().Put(member, value, args);
}

Variant frmDocCrystal::Call(const Member& member, std::span<Variant> args) {
  return Window().Call(member, args);
}

}  // namespace tarvonel
