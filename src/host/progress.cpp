#include "host/progress.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "host/language.h"

namespace tarvonel::host {

namespace {
// A terminal redrawn more often than this only flickers.
constexpr auto kRedraw = std::chrono::milliseconds(100);
}  // namespace

ProgressLine::ProgressLine(bool shown, std::chrono::steady_clock::duration delay)
    : shown_(shown), start_(std::chrono::steady_clock::now()), delay_(delay) {}

bool ProgressLine::Wanted(bool quiet) { return !quiet && ::isatty(STDERR_FILENO) == 1; }

std::chrono::steady_clock::duration ProgressLine::Delay() {
  const char* text = std::getenv("TARVONEL_PROGRESS_DELAY");
  if (text != nullptr && *text != '\0') {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end != text && *end == '\0' && seconds >= 0 && seconds < 3600)
      return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(seconds));
  }
  return std::chrono::seconds(1);
}

std::string ProgressLine::Text() const {
  std::string out = "tarvonel: ";
  if (haveRows_) out += std::to_string(rows_) + Tr(" linhas lidas", " rows read");
  if (count_ > 0) {
    if (haveRows_) out += ", ";
    const std::string n = std::to_string(count_);
    out += labels_ ? n + Tr(" etiquetas colocadas", " labels placed") : n + Tr(" páginas", " pages");
  }
  return out + "...";
}

void ProgressLine::Update(engine::RunStage stage, size_t count) {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  switch (stage) {
    case engine::RunStage::Rows:
      rows_ = count;
      haveRows_ = true;
      count_ = 0;
      break;
    case engine::RunStage::Pages:
    case engine::RunStage::Labels:
      count_ = count;
      labels_ = stage == engine::RunStage::Labels;
      break;
    case engine::RunStage::Done:
      break;
  }
  if (stage == engine::RunStage::Done) {
    // The document is complete: the line goes before anything else is said.
    if (visible_) std::cerr << "\r\033[K" << std::flush;
    visible_ = false;
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // A count of another kind shows at once; the same one at most every kRedraw.
  if (now - start_ < delay_ || (visible_ && stage == drawnStage_ && now - drawn_ < kRedraw)) return;
  drawn_ = now;
  drawnStage_ = stage;
  visible_ = true;
  // Back to the line's start, the text, and the rest of an older line erased.
  std::cerr << "\r" << Text() << "\033[K" << std::flush;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!visible_) return;
  std::cerr << "\r\033[K" << std::flush;
  visible_ = false;
}

}  // namespace tarvonel::host
