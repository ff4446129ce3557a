/*
 * Implements the terminal: writing lines, asking a question that reads one line, and recording
 * answers taken without asking. It also holds the cancel-key and numbered-choice parsers that the
 * dialogs share. Once the input ends, the console remembers it, so every later question returns
 * End without reading.
 */
#include "backends/console/console.h"

#include <unistd.h>

#include <iostream>

#include "core/text.h"

namespace tarvonel::console {

Console::Console(std::istream& in, std::ostream& out, bool interactive, Regional regional,
                 ConsoleAnswers answers)
    : in_(in), out_(out), interactive_(interactive), regional_(std::move(regional)),
      answers_(std::move(answers)) {}

std::unique_ptr<Console> Console::Standard(ConsoleAnswers answers) {
  // Interactive only when standard input is a terminal, so piped or redirected input is never read
  // by questions.
  return std::make_unique<Console>(std::cin, std::cout, ::isatty(STDIN_FILENO) == 1,
                                   Regional::FromUserLocale(), std::move(answers));
}

void Console::Line(const std::string& text) {
  // CR LF is replaced before a lone CR, so "a\r\nb" yields one line end, not two.
  out_ << text::Replace(text::Replace(text, "\r\n", "\n"), "\r", "\n") << '\n';
  out_.flush();
}

Reply Console::Ask(const std::string& question) {
  if (!interactive_ || ended_) return {Reply::End, {}};
  out_ << question;
  out_.flush();
  std::string line;
  if (!std::getline(in_, line)) {
    // The input is closed: every later question ends too.
    ended_ = true;
    out_ << '\n';
    out_.flush();
    return {Reply::End, {}};
  }
  // Drops a CR left over from CR LF input, so empty-line and value checks see the text as typed.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.find('\x1b') != std::string::npos) return {Reply::Cancel, {}};
  return {Reply::Text, line};
}

void Console::Took(const std::string& question, const std::string& answer) {
  out_ << question << answer << '\n';
  out_.flush();
}

bool IsCancelKey(const std::string& text) {
  const std::string t = text::Trim(text);
  return t == "c" || t == "C";
}

std::optional<int32_t> ParseChoice(const std::string& text, int32_t max) {
  const std::string t = text::Trim(text);
  // At most nine digits keeps the value below 1,000,000,000, so the accumulation cannot overflow
  // int32_t.
  if (t.empty() || t.size() > 9) return std::nullopt;
  int32_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > max) return std::nullopt;
  return value;
}

}  // namespace tarvonel::console
