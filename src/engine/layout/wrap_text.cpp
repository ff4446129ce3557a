// Measuring and wrapping text: lines no wider than a field.
#include <algorithm>

#include "engine/layout/layout.h"
#include "core/text.h"

namespace tarvonel::engine {

double FixedFontMetrics::Width(const FontStyle& font, std::string_view s) {
  return static_cast<double>(text::Len(s)) * font.size * 20 * 0.6;
}

namespace {

// Breaks a word wider than the line into lines of as many characters as fit
// (at least one each) and answers what is left, which fits or is a single
// character. Each piece is sought from the length of the one before (the
// pieces of a word are much alike), galloping up or down and then halving,
// so a piece costs the measure of a few times its own length and a long word
// is broken in time proportional to its length.
std::string BreakWord(FontMetrics& m, const FontStyle& f, std::string_view word, double width,
                      std::vector<std::string>& lines) {
  std::vector<size_t> at;  // byte offset of each character, and the end
  for (size_t pos = 0; pos < word.size(); text::DecodeUtf8(word, pos)) at.push_back(pos);
  const size_t count = at.size();
  at.push_back(word.size());
  const auto piece = [&](size_t from, size_t n) { return word.substr(at[from], at[from + n] - at[from]); };
  size_t from = 0, last = 1;
  while (count - from > 1) {
    const size_t rest = count - from;
    const auto fits = [&](size_t n) { return m.Width(f, piece(from, n)) <= width; };
    // Characters known to fit, and known not to (0: none found yet).
    size_t fit = 0, over = 0;
    const size_t guess = std::min(last, rest);
    if (fits(guess)) {
      fit = guess;
      for (size_t step = 1; fit < rest; step *= 2) {
        const size_t tried = std::min(fit + step, rest);
        if (!fits(tried)) {
          over = tried;
          break;
        }
        fit = tried;
      }
      if (fit == rest) break;
    } else {
      over = guess;
      for (size_t step = 1; over > step; step *= 2) {
        if (fits(over - step)) {
          fit = over - step;
          break;
        }
        over -= step;
      }
    }
    while (over - fit > 1) {
      const size_t mid = fit + (over - fit) / 2;
      (fits(mid) ? fit : over) = mid;
    }
    const size_t taken = std::max<size_t>(fit, 1);
    lines.emplace_back(piece(from, taken));
    from += taken;
    last = taken;
  }
  return std::string(piece(from, count - from));
}

}  // namespace

std::vector<std::string> WrapText(FontMetrics& m, const FontStyle& f, std::string_view s, double width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t nl = s.find('\n', start);
    const std::string_view para = s.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    std::string line;
    size_t p = 0;
    while (p <= para.size()) {
      size_t sp = para.find(' ', p);
      if (sp == std::string_view::npos) sp = para.size();
      const std::string_view word = para.substr(p, sp - p);
      std::string candidate = line + " " + std::string(word);
      if (!line.empty() && m.Width(f, candidate) <= width) {
        line = std::move(candidate);
      } else {
        if (!line.empty()) lines.push_back(std::move(line));
        line = std::string(word);
        // A word wider than the whole line is broken where it must.
        if (text::Len(line) > 1 && m.Width(f, line) > width) line = BreakWord(m, f, line, width, lines);
      }
      p = sp + 1;
    }
    lines.push_back(std::move(line));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace tarvonel::engine
