// The terminal the console user interface talks to: an input and an output
// stream, whether a person sits at them, the regional formats for dates and
// numbers, and the answers given in advance on the command line.
//
// Non-interactive rule: when the input is not a terminal nobody can answer,
// so no question reads input; every dialog takes the answer given in advance
// or its preselected one, and a script never hangs.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/regional.h"

namespace tarvonel::console {

// Answers given in advance (the host fills them from its options). In a
// terminal they become what the dialogs propose; without one they are taken.
struct ConsoleAnswers {
  // Printer dialogs and designed forms with a list: the item of that name
  // (letter case ignored).
  std::string printer;
  // Print dialog copies, and the destination window's number of copies.
  std::optional<int16_t> copies;
  // Save-file dialog: the path to save to.
  std::string savePath;
  // Destination window: 1 screen, 2 printer, 3 PDF, 4 e-mail, 5 Excel; 0
  // decides for no output.
  std::optional<int16_t> destination;
  // Rows of a window: key is the row's label, its control name or its row
  // number (the control array index); the value as typed. Several items of a
  // multi-choice row are separated by "|".
  std::vector<std::pair<std::string, std::string>> values;
  // The button a window's user presses: its caption or its name.
  std::string button;
};

// What a question got back.
struct Reply {
  enum Kind { Text, Cancel, End };
  Kind kind = End;
  std::string text;  // the line typed, without its line end (Text only)
};

class Console {
 public:
  // `interactive`: a person answers on `in`. The streams must outlive the
  // console.
  Console(std::istream& in, std::ostream& out, bool interactive, Regional regional,
          ConsoleAnswers answers = {});

  // The process's standard input and output, interactive when standard
  // input is a terminal; the user's regional formats.
  static std::unique_ptr<Console> Standard(ConsoleAnswers answers = {});

  bool Interactive() const { return interactive_; }
  const Regional& regional() const { return regional_; }
  ConsoleAnswers& Answers() { return answers_; }
  std::ostream& Out() { return out_; }

  // Writes `text` and a line end; CR LF pairs in the text become line ends.
  void Line(const std::string& text);
  // Writes `question`, then reads one line. Esc in the line answers Cancel,
  // the end of the input (and every question without a terminal) End.
  Reply Ask(const std::string& question);
  // Without a terminal: records in the output what a question took.
  void Took(const std::string& question, const std::string& answer);

 private:
  std::istream& in_;
  std::ostream& out_;
  bool interactive_;
  bool ended_ = false;
  Regional regional_;
  ConsoleAnswers answers_;
};

// True when `text`, trimmed, is the cancel key of list questions ("c").
bool IsCancelKey(const std::string& text);

// A whole number in 1..max written in `text` (blanks allowed around it).
std::optional<int32_t> ParseChoice(const std::string& text, int32_t max);

}  // namespace tarvonel::console
