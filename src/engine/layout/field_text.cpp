// Text in a field: fitted to its width, shrunk, wrapped, or shown as '#'.
#include <algorithm>
#include <cmath>

#include "engine/layout/layouter.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::engine {
namespace layout_impl {

// Numbers and dates: a part of one would read as another value.
bool Layouter::IsExact(const Variant& v) {
  return v.Type() == VarType::Integer || v.Type() == VarType::Long || v.Type() == VarType::Double ||
         v.Type() == VarType::Date;
}

// As many '#' as fill `width` (one at least), as report tools show a number
// that does not fit.
std::string Layouter::Hashes(const FontStyle& f, double width) {
  const double one = std::max(m_.Width(f, "#"), 1.0);
  std::string hashes(std::max<size_t>(1, static_cast<size_t>(width / one)), '#');
  while (hashes.size() > 1 && m_.Width(f, hashes) > width) hashes.pop_back();
  return hashes;
}

// Cuts `s` to the characters that fit in `width`.
std::string Layouter::Fit(const FontStyle& f, const std::string& s, double width) {
  if (m_.Width(f, s) <= width) return s;
  size_t lo = 0, hi = text::Len(s);
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (m_.Width(f, text::Left(s, mid)) <= width) lo = mid;
    else hi = mid - 1;
  }
  return text::Left(s, lo);
}

std::vector<std::string> Layouter::Wrap(const FontStyle& f, const std::string& s, double width) {
  return WrapText(m_, f, s, width);
}

double Layouter::AlignedX(const ReportObject& o, const FontStyle& f, double x, const std::string& line) {
  const double w = m_.Width(f, line);
  switch (o.align) {
    case Align::Center: return x + (o.width - w) / 2;
    case Align::Right: return x + o.width - w;
    default: return x;
  }
}

// Places a text object's text: one line cut at the width, or wrapped with
// `grow`; a text too wide may first shrink. Answers the bottom it reaches,
// relative to the band.
double Layouter::PlaceText(const ReportObject& o, const std::string& s, double x, std::vector<PageItem>& out) {
  return PlaceValue(o, s, false, x, out);
}

// The rules of fields: a value that fits prints as it is. One too wide
// shrinks its font when allowed (`shrinkTo`, down to that size); failing
// that, with `grow` it wraps and the section grows; else a number or a date
// (`exact`) prints as '#' across the field, and a text is cut.
double Layouter::PlaceValue(const ReportObject& o, const std::string& s, bool exact, double x, std::vector<PageItem>& out) {
  if (s.empty()) return o.y + o.height;
  const std::string firstLine = s.substr(0, s.find('\n'));
  const bool oneLine = firstLine.size() == s.size() || !o.grow;
  if (oneLine && m_.Width(o.font, firstLine) <= o.width) return PlaceLines(o, o.font, {firstLine}, x, out);
  FontStyle small = o.font;
  if (oneLine && Shrunk(o, firstLine, small)) return PlaceLines(o, small, {firstLine}, x, out);
  if (o.grow) return PlaceLines(o, o.font, exact ? WrapValue(o.font, s, o.width) : Wrap(o.font, s, o.width), x, out);
  if (exact) return PlaceLines(o, o.font, {Hashes(o.font, o.width)}, x, out);
  // A text cut at the smallest size it may take shows the most of it.
  if (o.shrinkTo > 0) small.size = std::min(o.font.size, o.shrinkTo);
  return PlaceLines(o, small, {Fit(small, firstLine, o.width)}, x, out);
}

// The largest size, in steps of half a point down to `shrinkTo`, at which
// `s` fits the object's width.
bool Layouter::Shrunk(const ReportObject& o, const std::string& s, FontStyle& f) {
  if (o.shrinkTo <= 0 || o.shrinkTo >= o.font.size) return false;
  for (double size = std::ceil(o.font.size * 2 - 1) / 2; size >= o.shrinkTo - 1e-9; size -= 0.5) {
    f.size = size;
    if (m_.Width(f, s) <= o.width) return true;
  }
  f.size = o.shrinkTo;
  if (m_.Width(f, s) <= o.width) return true;
  f = o.font;
  return false;
}

// Wraps a number or a date whole: after a thousands separator, a blank or
// a date's or time's separator where one fits, else between characters;
// never a character lost.
std::vector<std::string> Layouter::WrapValue(const FontStyle& f, const std::string& s, double width) {
  const std::string& sep = ctx_.regional->thousandsSeparator;
  std::vector<std::string> lines;
  std::string rest = s;
  while (m_.Width(f, rest) > width && text::Len(rest) > 1) {
    size_t cut = 0;
    for (size_t p = 0; p < rest.size(); ++p) {
      size_t after = 0;
      if (!sep.empty() && rest.compare(p, sep.size(), sep) == 0) after = p + sep.size();
      else if (p > 0 && (rest[p] == ' ' || rest[p] == '-' || rest[p] == '/' || rest[p] == ':')) after = p + 1;
      if (after && after < rest.size() && m_.Width(f, rest.substr(0, after)) <= width) cut = after;
    }
    if (!cut) {
      cut = Fit(f, rest, width).size();
      if (!cut) cut = text::Left(rest, 1).size();
    }
    std::string head = rest.substr(0, cut);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    lines.push_back(head);
    rest.erase(0, cut);
  }
  lines.push_back(rest);
  return lines;
}

double Layouter::PlaceLines(const ReportObject& o, const FontStyle& f, const std::vector<std::string>& lines, double x,
                            std::vector<PageItem>& out) {
  const double lh = m_.LineHeight(f);
  for (size_t i = 0; i < lines.size(); ++i) {
    const double top = o.y + i * lh;
    out.push_back(TextItem{AlignedX(o, f, x, lines[i]), top, static_cast<double>(o.width), lh,
                           top + m_.Ascent(f), lines[i], f, o.color});
  }
  return std::max<double>(o.y + o.height, o.y + lines.size() * lh);
}

}  // namespace layout_impl
}  // namespace tarvonel::engine
