/*
 * Implements the console print and printer-setup dialogs and the save-file common dialog.
 * ShowPrint runs AskPrinter, AskCopies and AskPages in that order on a copy of the choice, and
 * writes the copy back only when all three succeed; ShowPrinterSetup does the same with the
 * printer and the orientation. Without a terminal, each question takes the answer given in advance
 * or the current value and records it with Took. In a terminal, each loops until it gets a valid
 * answer, a cancel or the end of the input. ShowSave checks every candidate path with Refusal and
 * the overwrite rule.
 */
#include "backends/console/dialogs.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/class_registry.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::console {

namespace fs = std::filesystem;

// --- Print dialogs -------------------------------------------------------------

bool ConsolePrintDialogs::AskPrinter(PrinterInfo& current) {
  const std::vector<PrinterInfo> installed = printers_.Installed();
  // marked is the index of the current printer in the installed list, or -1 when it is not there;
  // if names repeat, the last match wins.
  int marked = -1;
  for (size_t i = 0; i < installed.size(); ++i)
    if (text::EqualsIgnoreCase(installed[i].deviceName, current.deviceName)) marked = static_cast<int>(i);

  const std::string& wanted = console_.Answers().printer;
  // A printer given in advance overrides the current one. If it is not installed, it is reported,
  // and in a terminal the question still starts from the current printer.
  if (!wanted.empty()) {
    int found = -1;
    for (size_t i = 0; i < installed.size(); ++i)
      if (text::EqualsIgnoreCase(installed[i].deviceName, wanted)) found = static_cast<int>(i);
    if (found < 0) {
      console_.Line("Impressora não instalada: " + wanted);
      // Printing somewhere else than asked for would be worse than not at all.
      if (!console_.Interactive()) return false;
    } else {
      marked = found;
    }
  }

  console_.Line("Impressora:");
  for (size_t i = 0; i < installed.size(); ++i)
    console_.Line(std::string(static_cast<int>(i) == marked ? "  * " : "    ") + std::to_string(i + 1) + ") " +
                  installed[i].deviceName);
  if (!console_.Interactive()) {
    // Without a terminal and with no match, current is left unchanged and is still reported as
    // taken.
    if (marked >= 0) current = installed[static_cast<size_t>(marked)];
    console_.Took("Impressora: ", current.deviceName);
    return true;
  }
  const std::string question =
      "Impressora [Enter = " + (marked >= 0 ? std::to_string(marked + 1) : std::string("nenhuma")) +
      ", número = outra, c = cancelar]: ";
  for (;;) {
    const Reply r = console_.Ask(question);
    if (r.kind != Reply::Text || IsCancelKey(r.text)) return false;
    // Enter accepts the marked printer only when there is one. With none marked, ParseChoice
    // refuses the empty text and the question repeats.
    if (text::Trim(r.text).empty() && marked >= 0) {
      current = installed[static_cast<size_t>(marked)];
      return true;
    }
    // For example, "2" picks installed[1]. With no printers installed, max is 0, so every number
    // is refused and only c, Esc or the end of the input leaves the loop.
    if (auto n = ParseChoice(r.text, static_cast<int32_t>(installed.size()))) {
      current = installed[static_cast<size_t>(*n - 1)];
      return true;
    }
    console_.Line("Escolha uma impressora da lista.");
  }
}

bool ConsolePrintDialogs::AskCopies(int16_t& copies) {
  // Copies given in advance below 1 are reported. Without a terminal that cancels the print; in a
  // terminal the current count is proposed instead.
  if (const auto given = console_.Answers().copies) {
    if (*given < 1) {
      console_.Line("Número de cópias inválido: " + std::to_string(*given));
      if (!console_.Interactive()) return false;
    } else {
      copies = *given;
    }
  }
  // Any count below 1 is raised to 1 so the proposal is a valid answer; 0 becomes 1.
  if (copies < 1) copies = 1;
  if (!console_.Interactive()) {
    console_.Took("Cópias: ", std::to_string(copies));
    return true;
  }
  const std::string question = "Cópias [" + std::to_string(copies) + "]: ";
  for (;;) {
    const Reply r = console_.Ask(question);
    if (r.kind != Reply::Text) return false;
    // Enter keeps the proposed count.
    if (text::Trim(r.text).empty()) return true;
    // The limit 9999 fits in int16_t, so the cast below cannot overflow.
    if (auto n = ParseChoice(r.text, 9999)) {
      copies = static_cast<int16_t>(*n);
      return true;
    }
    console_.Line("Indique um número de cópias de 1 a 9999.");
  }
}

bool ConsolePrintDialogs::AskPages(engine::PrintChoice& choice, int32_t pageCount) {
  // With a single page, or without a terminal, the page range in `choice` is left as it came.
  if (pageCount <= 1 || !console_.Interactive()) return true;
  const std::string question = "Páginas [Enter = todas (1-" + std::to_string(pageCount) + "), ou 2-3]: ";
  for (;;) {
    const Reply r = console_.Ask(question);
    if (r.kind != Reply::Text) return false;
    const std::string t = text::Trim(r.text);
    // Enter sets the range 1 to 0, which is what this question offers as all pages.
    if (t.empty()) {
      choice.fromPage = 1;
      choice.toPage = 0;
      return true;
    }
    // With no dash, substr(0, npos) takes the whole text and that page is both ends: "3" gives
    // 3-3. "5-2" is refused by from <= to, and "2-5" of 4 pages is refused because 5 is over
    // pageCount.
    const size_t dash = t.find('-');
    const auto from = ParseChoice(t.substr(0, dash), pageCount);
    const auto to = dash == std::string::npos ? from : ParseChoice(t.substr(dash + 1), pageCount);
    if (from && to && *from <= *to) {
      choice.fromPage = *from;
      choice.toPage = *to;
      return true;
    }
    console_.Line("Indique uma página ou um intervalo de 1 a " + std::to_string(pageCount) + ".");
  }
}

bool ConsolePrintDialogs::ShowPrint(engine::PrintChoice& choice, int32_t pageCount, std::optional<int64_t>) {
  console_.Line("== Imprimir ==");
  console_.Line(std::to_string(pageCount) + (pageCount == 1 ? " página" : " páginas"));
  // Works on a copy, so a cancel at any question leaves `choice` untouched; the || stops at the
  // first question that fails.
  engine::PrintChoice chosen = choice;
  if (!AskPrinter(chosen.printer) || !AskCopies(chosen.copies) || !AskPages(chosen, pageCount)) {
    console_.Line("Impressão cancelada.");
    return false;
  }
  choice = chosen;
  return true;
}

bool ConsolePrintDialogs::ShowPrinterSetup(engine::PrinterSetupChoice& choice, std::optional<int64_t>) {
  console_.Line("== Configurar impressão ==");
  engine::PrinterSetupChoice chosen = choice;
  if (!AskPrinter(chosen.printer)) return false;
  // Orientation 2 is shown as landscape and any other value as portrait; Enter and the
  // non-interactive path keep the value unchanged.
  const bool landscape = chosen.orientation == 2;
  if (!console_.Interactive()) {
    console_.Took("Orientação: ", landscape ? "paisagem" : "retrato");
  } else {
    const std::string question =
        std::string("Orientação [Enter = ") + (landscape ? "paisagem" : "retrato") + ", r = retrato, p = paisagem]: ";
    for (;;) {
      const Reply r = console_.Ask(question);
      if (r.kind != Reply::Text) return false;
      // Answers are trimmed and lower-cased, so "P" and " Paisagem " both count.
      const std::string t = text::LCase(text::Trim(r.text));
      if (t.empty()) break;
      if (t == "r" || t == "retrato") {
        chosen.orientation = 1;
        break;
      }
      if (t == "p" || t == "paisagem") {
        chosen.orientation = 2;
        break;
      }
      console_.Line("Responda r (retrato) ou p (paisagem).");
    }
  }
  choice = chosen;
  return true;
}

// --- Save-file dialog --------------------------------------------------------------

namespace {

// "~/x" as the shell would read it, and a full path for a relative one.
std::string FullPath(const std::string& typed) {
  std::string path = typed;
  // Only "~" alone or "~/..." is expanded; "~user" stays as typed, and so does the tilde when HOME
  // is unset or empty.
  if (path == "~" || text::Left(path, 2) == "~/") {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') path = std::string(home) + path.substr(1);
  }
  std::error_code ec;
  fs::path full = fs::absolute(fs::path(path), ec);
  // If absolute fails, the expanded path is returned as it is; otherwise something like "a/../b"
  // is resolved against the current folder and normalised.
  return ec ? path : full.lexically_normal().string();
}

// The descriptions of the filter's pairs, the pair shown first first.
std::string FilterText(const std::string& filter, int16_t index) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<std::string> descriptions;
  for (size_t i = 0; i < parts.size(); i += 2)
    if (!text::Trim(parts[i]).empty()) descriptions.push_back(text::Trim(parts[i]));
  if (descriptions.empty()) return {};
  const size_t first = index <= 1 ? 0 : std::min(static_cast<size_t>(index - 1), descriptions.size() - 1);
  std::string out = descriptions[first];
  for (size_t i = 0; i < descriptions.size(); ++i)
    if (i != first) out += "; " + descriptions[i];
  return out;
}

}  // namespace

void ConsoleCommonDialog::Cancelled() {
  // A cancel clears the file name, so the caller reads an empty name; when CancelError is set, it
  // then raises kDialogCancelled.
  filename_.clear();
  if (cancelError_) Raise(err::kDialogCancelled, "CommonDialog");
}

std::string ConsoleCommonDialog::Refusal(const std::string& path) {
  std::error_code ec;
  // An existing folder is always refused. A missing parent folder is refused only with
  // kPathMustExist, and a bare name with no parent part never is.
  if (fs::is_directory(path, ec)) return "É uma pasta: " + path;
  const fs::path folder = fs::path(path).parent_path();
  if ((flags_ & cdl::kPathMustExist) != 0 && !folder.empty() && !fs::is_directory(folder, ec))
    return "A pasta não existe: " + folder.string();
  return {};
}

void ConsoleCommonDialog::ShowSave() {
  console_.Line("== Guardar como ==");
  const std::string types = FilterText(filter_, filterIndex_);
  if (!types.empty()) console_.Line("Tipo: " + types);
  const bool confirmOverwrite = (flags_ & cdl::kOverwritePrompt) != 0;

  if (!console_.Interactive()) {
    const std::string& given = console_.Answers().savePath;
    // Without a terminal, the path given in advance wins (made full); otherwise the file name set
    // before is used exactly as it stands.
    const std::string path = given.empty() ? filename_ : FullPath(given);
    if (path.empty()) {
      console_.Line("Não foi indicado o ficheiro a guardar.");
      return Cancelled();
    }
    std::string refusal = Refusal(path);
    std::error_code ec;
    // The overwrite check applies only to the file name set before; a path named in advance counts
    // as chosen for replacing.
    if (refusal.empty() && confirmOverwrite && given.empty() && fs::exists(path, ec))
      refusal = "O ficheiro já existe e não foi indicado para substituir: " + path;
    if (!refusal.empty()) {
      console_.Line(refusal);
      return Cancelled();
    }
    console_.Took("Ficheiro: ", path);
    filename_ = path;
    return;
  }

  std::string proposal = filename_;
  // A path given in advance replaces the file name set before as the proposal.
  if (!console_.Answers().savePath.empty()) proposal = FullPath(console_.Answers().savePath);
  const std::string question = proposal.empty() ? "Ficheiro: " : "Ficheiro [" + proposal + "]: ";
  for (;;) {
    const Reply r = console_.Ask(question);
    if (r.kind != Reply::Text) return Cancelled();
    const std::string typed = text::Trim(r.text);
    if (typed.empty() && proposal.empty()) {
      console_.Line("Indique o ficheiro (Esc cancela).");
      continue;
    }
    const std::string path = typed.empty() ? proposal : FullPath(typed);
    if (const std::string refusal = Refusal(path); !refusal.empty()) {
      console_.Line(refusal);
      continue;
    }
    std::error_code ec;
    if (confirmOverwrite && fs::exists(path, ec)) {
      const Reply yes = console_.Ask("O ficheiro já existe. Substituir? (s/n) [n]: ");
      if (yes.kind == Reply::End) return Cancelled();
      const std::string t = text::LCase(text::Trim(yes.text));
      // Only "s" or "sim" accepts the overwrite. Any other answer, Esc included, asks for the file
      // again, while the end of the input cancels the whole dialog.
      if (yes.kind != Reply::Text || (t != "s" && t != "sim")) continue;
    }
    filename_ = path;
    return;
  }
}

void RegisterConsoleCommonDialog(ClassRegistry& registry, Console& console) {
  // Each creation makes a new dialog with default settings (no flags, no filter, an empty file
  // name) on the same console.
  registry.Register(kCommonDialogClass, [&console] { return std::make_shared<ConsoleCommonDialog>(console); });
}

}  // namespace tarvonel::console
