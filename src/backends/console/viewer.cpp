/*
 * Puts report viewer windows on the console. Pages are rendered on demand into PNG files. A
 * toolkit holds a shared Context with the console, the renderer, the file opener, a page-line
 * listener and a load counter. Each window and each of its report viewers keeps a reference to
 * that Context. Showing a window picks its first visible viewer that has a report. The report is
 * laid out on the first page ask after ViewReport or Refresh, and page 1 is rendered into the
 * window's own folder and opened. A modal window then loops on key actions and unloads, which
 * deletes that folder.
 */
#include "backends/console/viewer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/error.h"
#include "engine/paint/render.h"
#include "core/text.h"
#include "platform/report_runtime.h"

namespace tarvonel::console {

namespace fs = std::filesystem;

namespace {

constexpr char kSource[] = "ConsoleViewer";

// Formats a caught error as the one console line every failed action prints. The number and
// description come from the Error.
std::string Describe(const Error& e) {
  return "Erro " + std::to_string(e.Number()) + " (" + e.Description() + ")";
}

// A file name part from a report title: separators and control characters
// become "_".
std::string FilePart(const std::string& title) {
  std::string out;
  for (char c : text::Trim(title)) {
    const auto u = static_cast<unsigned char>(c);
    // For example, " My Report: 2 " becomes "My_Report__2". Trimming happens first, then the space
    // and the colon each become "_". The result is cut to 60 characters.
    out += (u < 0x20 || c == '/' || c == '\\' || c == ' ' || c == ':' || c == '*' || c == '?') ? '_' : c;
  }
  // An empty title, or one that would name the current or parent folder, gets a fixed name
  // instead.
  if (out.empty() || out == "." || out == "..") out = "relatorio";
  return text::Left(out, 60);
}

// Reports whether an executable file named `program` exists in some PATH folder. It returns false
// when PATH is unset.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string all = path;
  size_t start = 0;
  // The `<=` also visits the piece after a trailing colon. With "a:", the second piece is empty
  // and skipped, so empty PATH entries never stand for the current folder.
  while (start <= all.size()) {
    const size_t colon = all.find(':', start);
    const std::string dir = all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return false;
}

}  // namespace

// What the toolkit's windows and viewers share.
struct ConsoleViewerToolkit::Context {
  Console& console;
  std::string base;  // under which page folders are made; empty: the temporary folder
  PageRenderer render;
  FileOpener open;
  // Shared by every window of the toolkit and bumped on each report load, so two loads never give
  // the same page file names.
  int sequence = 0;
  // Optional. It is told each page line as well as the console.
  std::function<void(const std::string&)> announce;

  // A new folder of its own for one window's pages.
  std::string NewFolder() {
    std::error_code ec;
    // An unusable temporary folder falls back to "/tmp". A failure to create the parent is ignored
    // here and shows up as the mkdtemp failure below.
    fs::path parent = base.empty() ? fs::temp_directory_path(ec) : fs::path(base);
    if (base.empty() && ec) parent = "/tmp";
    fs::create_directories(parent, ec);
    // mkdtemp replaces the trailing XXXXXX in `pattern` itself, creating a new folder that no
    // other window shares, so `pattern` is the returned path.
    std::string pattern = (parent / "tarvonel-ecran-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      Raise(err::kPathFileAccess, "Não foi possível criar a pasta das páginas", kSource);
    return pattern;
  }
};

namespace {

using Context = ConsoleViewerToolkit::Context;

// One report viewer control. Property sets are kept only in its copy of the design. Page rendering
// waits in `pending_` until a page or the page count is asked for.
class ConsoleReportViewer : public ReportViewer {
 public:
  ConsoleReportViewer(std::shared_ptr<Context> context, const ViewerControlDesign& design)
      : context_(std::move(context)), design_(design) {
    // Every display option starts on, as the control's defaults.
    for (int32_t id : {viewerid::kDisplayGroupTree, viewerid::kDisplayToolbar, viewerid::kEnableNavigationControls,
                       viewerid::kEnableStopButton, viewerid::kEnablePrintButton, viewerid::kEnableZoomControl,
                       viewerid::kEnableCloseButton, viewerid::kEnableProgressControl,
                       viewerid::kEnableSearchControl, viewerid::kEnableRefreshButton, viewerid::kEnableDrillDown,
                       viewerid::kEnableAnimationControl, viewerid::kDisplayTabs, viewerid::kDisplayBorder,
                       viewerid::kDisplayBackgroundEdge, viewerid::kEnableExportButton,
                       viewerid::kEnableSelectExpertButton, viewerid::kEnablePopupMenu})
      options_[id] = true;
  }

  std::string Name() override { return design_.name; }
  int32_t Left() override { return design_.left; }
  void Left(int32_t v) override { design_.left = v; }
  int32_t Top() override { return design_.top; }
  void Top(int32_t v) override { design_.top = v; }
  int32_t Width() override { return design_.width; }
  void Width(int32_t v) override { design_.width = v; }
  int32_t Height() override { return design_.height; }
  void Height(int32_t v) override { design_.height = v; }
  bool Visible() override { return visible_; }
  void Visible(bool v) override { visible_ = v; }
  bool Enabled() override { return true; }
  void Enabled(bool) override {}
  int16_t TabIndex() override { return design_.tabIndex; }
  void TabIndex(int16_t v) override { design_.tabIndex = v; }
  void ZOrder(int16_t) override {}
  void Move(int32_t left, std::optional<int32_t> top, std::optional<int32_t> width,
            std::optional<int32_t> height) override {
    design_.left = left;
    if (top) design_.top = *top;
    if (width) design_.width = *width;
    if (height) design_.height = *height;
  }

  std::shared_ptr<CrReport> ReportSource() override { return report_; }
  void ReportSource(const std::shared_ptr<CrReport>& report) override { report_ = report; }
  void ViewReport() override {
    if (report_ == nullptr) Raise(err::kObjectNotSet, kSource);
    // Only marks the report for layout. The render runs later, in Load, when the window first asks
    // for pages.
    pending_ = true;
  }
  void Refresh() override {
    if (report_ == nullptr) Raise(err::kObjectNotSet, kSource);
    pending_ = true;
  }
  // Pages are rendered when the window shows them: never busy before.
  bool IsBusy() override { return false; }
  void Zoom(int16_t level) override {
    // Accepts 1, 2 or any level from 25 to 400. For example, 24 and 401 raise, and the value is
    // left unchanged.
    if (level != 1 && level != 2 && (level < 25 || level > 400)) Raise(err::kInvalidPropertyValue, kSource);
    zoom_ = level;
  }
  bool EnablePrintButton() override { return options_[viewerid::kEnablePrintButton]; }
  void EnablePrintButton(bool v) override { options_[viewerid::kEnablePrintButton] = v; }
  bool EnableExportButton() override { return options_[viewerid::kEnableExportButton]; }
  void EnableExportButton(bool v) override { options_[viewerid::kEnableExportButton] = v; }
  void OnPrintButtonClicked(PrintButtonHandler handler) override { onPrint_ = std::move(handler); }

  // Reads a display option by its numeric id. Options are known only if the constructor put them
  // into `options_`.
  Variant Get(const Member& member, std::span<const Variant>) override {
    if (member.IsId()) {
      auto it = options_.find(member.Id());
      if (it != options_.end()) return Variant(it->second);
    }
    Unsupported(member.Text());
  }
  void Put(const Member& member, const Variant& value, std::span<const Variant>) override {
    if (member.IsId()) {
      auto it = options_.find(member.Id());
      if (it != options_.end()) {
        if (!value.IsNumeric()) Raise(err::kTypeMismatch, kSource);
        // A Boolean is taken as it is. Any other number means on when it is non-zero, so 0 gives
        // false and -1 gives true.
        it->second = value.Type() == VarType::Boolean ? value.AsBool() : value.AsDouble() != 0;
        return;
      }
    }
    Unsupported(member.Text());
  }
  Variant Call(const Member& member, std::span<Variant>) override {
    // PrintReport is the only method that can be called by id. It prints without a dialog, unlike
    // the print button.
    if (member.IsId() && member.Id() == viewerid::kPrintReport) {
      if (report_ == nullptr) Raise(err::kObjectNotSet, kSource);
      report_->PrintOut(false);
      return {};
    }
    Unsupported(member.Text());
  }

  // Lays the report out when it was (re)loaded since the last time; the
  // number of its pages.
  size_t PageCount() {
    Load();
    return images_.count;
  }

  // The file of page `page` (from 0), rendered into `folder` on first ask.
  std::string PageFile(size_t page, const std::string& folder) {
    Load();
    // The bound check comes after Load, so it uses the current layout's page count.
    if (page >= images_.count) Raise(err::kSubscriptOutOfRange, kSource);
    auto it = files_.find(page);
    if (it != files_.end()) return it->second;
    // Zero-pads the 1-based number to three digits: page 0 gives "001" and page 41 gives "042".
    // Numbers of four or more digits stay as they are.
    std::string number = std::to_string(page + 1);
    if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
    // For example, base "My_Report__2-1" and page 0 give folder/My_Report__2-1-p001.png.
    const std::string path = folder + "/" + base_ + "-p" + number + ".png";
    engine::WriteFileAtomically(path, images_.png(page));
    // Remembered so that later asks for the same page reuse the file until the next Load.
    files_[page] = path;
    return path;
  }

  bool HasReport() const { return report_ != nullptr; }

  // The print button: the form's handler first; it may stop the viewer's
  // own printing (its print dialog, then the report's printer).
  void PressPrint() {
    // Keeps this viewer alive while the handler runs, since the handler may drop the form's
    // reference to it.
    auto self = std::static_pointer_cast<ConsoleReportViewer>(shared_from_this());
    bool useDefault = true;
    // A copy, so that a handler which replaces itself is not destroyed while it runs.
    PrintButtonHandler handler = onPrint_;
    if (handler) handler(useDefault);
    if (useDefault && report_ != nullptr) report_->PrintOut(true);
  }

  // The export button: a PDF file named by the user. The report's own
  // export settings are put back afterwards.
  void PressExport(const std::string& path) {
    if (report_ == nullptr) Raise(err::kObjectNotSet, kSource);
    ui::ExportToDisk(*report_, crexport::kFormatPdf, path, kSource);
  }

 private:
  std::shared_ptr<Context> context_;
  ViewerControlDesign design_;
  bool visible_ = true;
  // Only a pending report is laid out again. The new base name and the cleared file map make every
  // page of the new layout render fresh under a new name.
  void Load() {
    if (!pending_ || report_ == nullptr) return;
    images_ = context_->render(*report_);
    // The name is the title's file part plus the toolkit-wide sequence. For example, the first
    // load in the toolkit gives "My_Report__2-1".
    base_ = FilePart(report_->ReportTitle()) + "-" + std::to_string(++context_->sequence);
    files_.clear();
    pending_ = false;
  }

  std::shared_ptr<CrReport> report_;
  bool pending_ = false;
  PageImages images_;
  std::string base_;
  std::map<size_t, std::string> files_;  // pages rendered so far
  int16_t zoom_ = 1;
  std::map<int32_t, bool> options_;
  PrintButtonHandler onPrint_;
};

// The console form that holds report viewer controls. It fires the resize handler on first show
// and on size changes, and the unload handler once, when it closes. Its page folder is made on the
// first page shown.
class ConsoleViewerWindow : public ViewerWindow {
 public:
  ConsoleViewerWindow(std::shared_ptr<Context> context, const ViewerFormDesign& design)
      : context_(std::move(context)), design_(design), caption_(design.caption),
        width_(design.clientWidth), height_(design.clientHeight), borderStyle_(design.borderStyle) {
    for (const ViewerControlDesign& v : design.viewers) {
      // Each viewer control's class name must match one of the two viewer classes, ignoring case.
      // Any other class raises with the class name attached.
      if (!text::EqualsIgnoreCase(v.className, kViewerClass10) && !text::EqualsIgnoreCase(v.className, kViewerClass85))
        Raise(err::kCannotCreateObject, StandardDescription(err::kCannotCreateObject) + ": " + v.className, kSource);
      viewers_.push_back(std::make_shared<ConsoleReportViewer>(context_, v));
    }
  }

  ReportViewerPtr Viewer(const std::string& name) override { return Find(name); }
  void OnResize(std::function<void()> handler) override { onResize_ = std::move(handler); }
  void OnUnload(std::function<void()> handler) override { onUnload_ = std::move(handler); }

  std::string Name() override { return design_.name; }
  std::string Caption() override { return caption_; }
  void Caption(const std::string& v) override { caption_ = v; }
  int32_t Left() override { return left_; }
  void Left(int32_t v) override { left_ = v; }
  int32_t Top() override { return top_; }
  void Top(int32_t v) override { top_ = v; }
  int32_t Width() override { return width_; }
  void Width(int32_t v) override { Resize(v, height_); }
  int32_t Height() override { return height_; }
  void Height(int32_t v) override { Resize(width_, v); }
  int32_t ScaleWidth() override { return width_; }
  int32_t ScaleHeight() override { return height_; }
  bool Visible() override { return visible_; }
  int16_t BorderStyle() override { return borderStyle_; }
  void BorderStyle(int16_t v) override { borderStyle_ = v; }
  ObjectPtr Icon() override { return icon_; }
  void Icon(const ObjectPtr& v) override { icon_ = v; }
  bool Loaded() override { return !closed_; }
  void Refresh() override {}
  void Hide() override { visible_ = false; }

  void Show(int32_t modal, const FormPtr&) override {
    if (closed_) Raise(err::kInvalidCall, "A janela do relatório já foi fechada", kSource);
    // Keeps the window alive across handlers that might release its last owner.
    auto self = weak_from_this().lock();  // a handler may drop the last other reference
    visible_ = true;
    // Only the first Show fires the resize handler, so the form can lay out its viewers once
    // before anything is drawn.
    if (!shown_) {
      shown_ = true;
      Fire(onResize_);
    }
    Console& console = context_->console;
    console.Line("== " + caption_ + " ==");
    auto viewer = Shown();
    if (viewer == nullptr) {
      console.Line("(sem relatório)");
    } else {
      try {
        // A report with no pages prints a message instead of rendering. Any render failure is
        // printed and does not end the Show.
        if (viewer->PageCount() == 0) console.Line("O relatório não tem páginas (Página 0 de 0)");
        else ShowPage(*viewer, 0);
      } catch (...) {
        console.Line(Describe(CurrentError()));
      }
    }
    // A non-modal window stays loaded and returns at once.
    if (modal != kModal) return;
    // Without a terminal, or with no report to act on, the modal window is closed straight away.
    if (console.Interactive() && viewer != nullptr) Actions(*viewer);
    Unload();  // the user closed it
  }

  // Also removes the page folder of a window that was never unloaded.
  ~ConsoleViewerWindow() override { RemoveFolder(); }

  void Unload() override {
    // A second Unload does nothing, so the unload handler fires only once.
    if (closed_) return;
    auto self = weak_from_this().lock();
    closed_ = true;
    visible_ = false;
    // The folder is gone before the handler runs, so no page files stay behind even if the handler
    // throws.
    RemoveFolder();
    Fire(onUnload_);
  }

  ControlPtr GetControl(const std::string& name) override { return Find(name); }
  ControlArrayPtr GetControlArray(const std::string& name) override {
    Raise(err::kMemberNotSupported, StandardDescription(err::kMemberNotSupported) + ": " + name, kSource);
  }

  Variant Get(const Member& member, std::span<const Variant>) override {
    if (!member.IsId() && text::EqualsIgnoreCase(member.Name(), "Caption")) return Variant(caption_);
    Raise(err::kMemberNotSupported, StandardDescription(err::kMemberNotSupported) + ": " + member.Text(), kSource);
  }
  void Put(const Member& member, const Variant& value, std::span<const Variant>) override {
    if (!member.IsId() && text::EqualsIgnoreCase(member.Name(), "Caption") && value.IsString()) {
      caption_ = value.AsString();
      return;
    }
    Raise(err::kMemberNotSupported, StandardDescription(err::kMemberNotSupported) + ": " + member.Text(), kSource);
  }
  Variant Call(const Member& member, std::span<Variant>) override {
    Raise(err::kMemberNotSupported, StandardDescription(err::kMemberNotSupported) + ": " + member.Text(), kSource);
  }

 private:
  static void Fire(const std::function<void()>& handler) {
    std::function<void()> copy = handler;  // the handler may replace itself
    if (copy) copy();
  }

  // Matches viewer names ignoring case. An unknown name raises instead of returning null.
  std::shared_ptr<ConsoleReportViewer> Find(const std::string& name) {
    for (const auto& v : viewers_)
      if (text::EqualsIgnoreCase(v->Name(), name)) return v;
    Raise(err::kMemberNotSupported, StandardDescription(err::kMemberNotSupported) + ": " + name, kSource);
  }

  // The viewer that shows a report: visible, with a report.
  std::shared_ptr<ConsoleReportViewer> Shown() {
    // Design order decides which viewer wins when more than one qualifies.
    for (const auto& v : viewers_)
      if (v->Visible() && v->HasReport()) return v;
    return nullptr;
  }

  void Resize(int32_t width, int32_t height) {
    // Negative sizes raise and leave both dimensions as they were.
    if (width < 0 || height < 0) Raise(err::kInvalidPropertyValue, kSource);
    const bool changed = width != width_ || height != height_;
    width_ = width;
    height_ = height;
    // A resize before the first Show, after closing, or to the same size fires nothing.
    if (changed && shown_ && !closed_) Fire(onResize_);
  }

  // Renders page `page` (from 0) when needed, says where it is and opens it.
  void ShowPage(ConsoleReportViewer& viewer, size_t page) {
    // The folder is created lazily, so a window that never shows a page never makes one.
    if (folder_.empty()) folder_ = context_->NewFolder();
    const std::string path = viewer.PageFile(page, folder_);
    const std::string line =
        "Página " + std::to_string(page + 1) + " de " + std::to_string(viewer.PageCount()) + ": " + path;
    context_->console.Line(line);
    if (context_->announce) context_->announce(line);
    // The line is printed before the file is opened, so the path is on the console even when no
    // desktop viewer can open it.
    if (context_->open) context_->open(path);
  }

  void RemoveFolder() {
    if (folder_.empty()) return;
    std::error_code ec;
    fs::remove_all(folder_, ec);
    folder_.clear();
  }

  // The viewer's toolbar as keys, until the user closes the window.
  void Actions(ConsoleReportViewer& viewer) {
    Console& console = context_->console;
    for (;;) {
      const bool print = viewer.EnablePrintButton();
      const bool exportPdf = viewer.EnableExportButton();
      const size_t pages = viewer.PageCount();
      std::string question = "[Enter] fechar";
      // Page keys are offered only for more than one page. For example, 5 pages offer "[1-5]
      // página".
      if (pages > 1) question += "  [1-" + std::to_string(pages) + "] página";
      if (print) question += "  [i] imprimir";
      if (exportPdf) question += "  [e] exportar PDF";
      const Reply r = console.Ask(question + ": ");
      // An ended or cancelled reply, or a blank line, closes the window just as Enter does.
      if (r.kind != Reply::Text) return;
      const std::string key = text::LCase(text::Trim(r.text));
      if (key.empty()) return;
      try {
        // A page number is tried before the letters. For example, "3" with 5 pages shows page
        // index 2.
        if (auto n = ParseChoice(key, static_cast<int32_t>(pages)); n && pages > 0) {
          ShowPage(viewer, static_cast<size_t>(*n - 1));
        } else if (key == "i" && print) {
          viewer.PressPrint();
        } else if (key == "e" && exportPdf) {
          const Reply path = console.Ask("Ficheiro PDF: ");
          // A blank or ended file name goes back to the toolbar without exporting.
          if (path.kind != Reply::Text || text::Trim(path.text).empty()) continue;
          viewer.PressExport(text::Trim(path.text));
          console.Line("Exportado: " + text::Trim(path.text));
        } else {
          console.Line("Opção inválida: " + r.text);
        }
      } catch (...) {
        console.Line(Describe(CurrentError()));
      }
      // A print handler may have unloaded the window. Asking again would act on a closed window.
      if (closed_) return;
    }
  }

  std::shared_ptr<Context> context_;
  ViewerFormDesign design_;
  std::vector<std::shared_ptr<ConsoleReportViewer>> viewers_;
  std::string caption_;
  int32_t left_ = 0, top_ = 0, width_, height_;
  int16_t borderStyle_;
  ObjectPtr icon_;
  bool visible_ = false;
  bool shown_ = false;
  bool closed_ = false;
  std::string folder_;  // this window's pages; removed when it closes
  std::function<void()> onResize_;
  std::function<void()> onUnload_;
};

}  // namespace

// Empty `render` and `open` are replaced by the runtime renderer and DesktopOpener. The sequence
// starts at 0, with no page listener yet.
ConsoleViewerToolkit::ConsoleViewerToolkit(Console& console, std::string folder, PageRenderer render,
                                           FileOpener open)
    : context_(std::make_shared<Context>(Context{console, std::move(folder),
                                                 render ? std::move(render) : ui::RuntimeRenderer(),
                                                 open ? std::move(open) : DesktopOpener(), 0, {}})) {}

ConsoleViewerToolkit::~ConsoleViewerToolkit() = default;

void ConsoleViewerToolkit::OnPageShown(std::function<void(const std::string& line)> announce) {
  context_->announce = std::move(announce);
}

ViewerWindowPtr ConsoleViewerToolkit::CreateViewerWindow(const ViewerFormDesign& design) {
  return std::make_shared<ConsoleViewerWindow>(context_, design);
}

FileOpener ConsoleViewerToolkit::DesktopOpener() {
  // Each call looks at the environment again, so a display that appears or goes away later is
  // noticed.
  return [](const std::string& path) {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool desktop = (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
    if (!desktop || !OnPath("xdg-open")) return;
    // The viewer lives on after us: a grandchild, so nothing is left to
    // reap; its chatter stays off the console.
    std::string file = path;
    // The arguments are built before forking, so the child processes only make system calls.
    char* argv[] = {const_cast<char*>("xdg-open"), file.data(), nullptr};
    // Double fork. The child forks the grandchild and exits at once, and the parent reaps the
    // child below. The grandchild runs xdg-open in its own session, with stdio on /dev/null, and
    // leaves no zombie behind. A failed exec ends it with 127.
    const pid_t child = ::fork();
    if (child < 0) return;
    if (child == 0) {
      if (::fork() == 0) {
        ::setsid();
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
          ::dup2(devnull, STDIN_FILENO);
          ::dup2(devnull, STDOUT_FILENO);
          ::dup2(devnull, STDERR_FILENO);
        }
        ::execvp("xdg-open", argv);
        ::_exit(127);
      }
      ::_exit(0);
    }
    // Waits only for the short-lived child, not for the viewer it started.
    int status = 0;
    ::waitpid(child, &status, 0);
  };
}

}  // namespace tarvonel::console
