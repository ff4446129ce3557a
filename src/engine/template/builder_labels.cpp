// The labels block: the sheet the labels are placed on, from a stock sheet
// or described, and its checks against the paper and the parameters.
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/layout/label_sheet.h"
#include "engine/template/builder.h"

namespace tarvonel::engine::tpl {

// A length in the labels block's unit (twips unless "unit" says otherwise).
double Builder::Length(Args& a, const std::string& what, double unit, double min) {
  // min and the result's upper bound are in the block's unit; the returned value is in twips. The
  // bound keeps every length at or below 1e6 twips. With mm (about 56.69 twips each), the largest
  // accepted is about 17639 mm.
  return a.Real(what, min, 1e6 / unit) * unit;
}

// A whole number, or a parameter that gives it at run time.
void Builder::NumberOrParameter(Args& a, const std::string& what, int32_t max, int32_t& number, std::string& parameter) {
  // The token is peeked rather than taken, so that a number can still be read by Int with its
  // range check.
  const Token& tok = a.Peek("um número inteiro ou um parâmetro \"?Nome\" (" + what + ")");
  if (tok.kind == Tok::Param) {
    // The parameter is checked later: that it is declared through pendingParams_ in Finish, and
    // that it is numeric and single-valued in FinishLabels.
    a.Take("");
    parameter = tok.text;
    pendingParams_.emplace_back(tok.text, tok.pos);
  } else {
    // A literal must be 1 to max. The parameter name is cleared, so a number given after a
    // parameter replaces it.
    number = a.Int(what, 1, max);
    parameter.clear();
  }
}

// The `labels` line takes no arguments of its own. Its statements apply in file order, so later
// ones override earlier ones, including what `sheet` filled in. Paper settings collect in
// paperSetup and only reach the page in FinishLabels.
void Builder::Labels(const Node& n, Template& t) {
  Args(n, fail_).End();
  NeedBlock(n);
  labelsAt_ = n.head.pos;
  LabelSheetDef s;
  PageSetup paperSetup;
  // Lengths are converted as they are read, so `unit` affects only the statements after it. For
  // example, `label-size 1440 720` followed by `unit mm` stays in twips.
  double unit = 1;  // twips per unit
  // sized means the label size is known, from `sheet` or `label-size`. pitched means the pitch is
  // known, so `label-size` must not replace it.
  bool sized = false, pitched = false;
  // A gap is held back and turned into a pitch after the loop, once the label size is final.
  std::optional<std::pair<double, double>> gap;
  static const std::vector<std::string> kAllowed = {
      "sheet", "unit", "paper-size", "custom-size", "orientation", "grid", "label-size", "margins",
      "pitch", "gap", "order", "first-position", "copies", "collate", "outline", "shape", "corner-radius"};
  bool first = true;
  for (const Node& c : n.children) {
    Args a(c, fail_);
    NoBlock(c);
    const std::string& k = c.head.text;
    if (k == "sheet") {
      // A stock sheet sets every value, so it must come first for the other statements to adjust
      // it.
      if (!first) fail_.At(c.head.pos, "esperado: \"sheet\" como primeira instrução de \"labels\"");
      // A generic grid as a word (a4-3x8), a vendor's part in quotes ("Avery L7160").
      const Token& tok = a.Take("o nome de uma folha de etiquetas");
      if (tok.kind != Tok::Word && tok.kind != Tok::String)
        fail_.Expected(tok, "o nome de uma folha de etiquetas, como \"Avery L7160\"");
      const StockSheet* stock = FindStockSheet(tok.text);
      // For an unknown name, the message lists whatever NearStockSheets returns, joined by commas.
      // When it returns nothing, the message points to the list of sheets instead.
      if (!stock) {
        std::string near;
        for (const std::string& name : NearStockSheets(tok.text)) near += (near.empty() ? "" : ", ") + name;
        fail_.At(tok.pos, "esperado: uma folha de etiquetas conhecida, encontrado \"" + tok.text + "\"" +
                              (near.empty() ? " (ver 'tarvonel labels --list-sheets')" : "; parecidas: " + near));
      }
      // The stock sheet's paper, grid, sizes, margins, pitch and shape are all copied, and both
      // flags are set, since the sheet gives both size and pitch.
      s.stock = stock->name;
      paperSetup = stock->paper;
      s.columns = stock->columns;
      s.rows = stock->rows;
      s.labelWidth = stock->labelWidth;
      s.labelHeight = stock->labelHeight;
      s.leftMargin = stock->leftMargin;
      s.topMargin = stock->topMargin;
      s.horizontalPitch = stock->horizontalPitch;
      s.verticalPitch = stock->verticalPitch;
      s.shape = stock->shape;
      s.cornerRadius = stock->cornerRadius;
      sized = pitched = true;
    } else if (k == "unit") {
      // Twips per unit, indexed by the choice's position: an inch is 1440 twips and 25.4 mm, so 1
      // mm is about 56.69 twips.
      static const double kUnits[] = {1, 1440.0 / 25.4, 1440};
      unit = kUnits[a.Choice({"twips", "mm", "inch"}, "\"twips\", \"mm\" ou \"inch\"")];
    } else if (k == "paper-size") {
      // The token is peeked first to keep its position for the unknown-code error once Int has
      // taken it.
      const Token& tok = a.Peek("um número inteiro (o código do papel)");
      const int32_t v = a.Int("o código do papel", 1, 32767);
      if (!IsKnownPaperSize(v))
        fail_.At(tok.pos, "esperado: um código de papel conhecido (1, 5, 8, 9, 11 ou 256), encontrado " + tok.text);
      paperSetup.paperSize = static_cast<int16_t>(v);
    } else if (k == "custom-size") {
      // Both sizes are rounded to whole twips.
      paperSetup.customWidth = static_cast<int32_t>(std::lround(Length(a, "a largura do papel", unit, 1)));
      paperSetup.customHeight = static_cast<int32_t>(std::lround(Length(a, "a altura do papel", unit, 1)));
    } else if (k == "orientation") {
      // The choice index plus one, so portrait is 1 and landscape is 2.
      paperSetup.orientation =
          static_cast<int16_t>(a.Choice({"portrait", "landscape"}, "\"portrait\" ou \"landscape\"") + 1);
    } else if (k == "grid") {
      s.columns = a.Int("o número de colunas", 1, 100);
      s.rows = a.Int("o número de filas", 1, 100);
    } else if (k == "label-size") {
      s.labelWidth = Length(a, "a largura da etiqueta", unit, 0.01);
      s.labelHeight = Length(a, "a altura da etiqueta", unit, 0.01);
      sized = true;
      // With no pitch so far, labels touch: the pitch equals the label size. A pitch from `pitch`
      // or from a stock sheet is kept.
      if (!pitched) s.horizontalPitch = s.labelWidth, s.verticalPitch = s.labelHeight;
    } else if (k == "margins") {
      s.leftMargin = Length(a, "a margem esquerda", unit, 0);
      s.topMargin = Length(a, "a margem de cima", unit, 0);
    } else if (k == "pitch" || k == "gap") {
      // A pitchAt_ line of 0 means neither `pitch` nor `gap` has been seen; the block allows only
      // one of the two.
      if (pitchAt_.line != 0)
        fail_.At(c.head.pos, "esperado: um só \"pitch\" ou \"gap\" em \"labels\"");
      pitchAt_ = c.head.pos;
      const double h = Length(a, k == "pitch" ? "o passo horizontal" : "o espaço entre colunas", unit, 0);
      const double v = Length(a, k == "pitch" ? "o passo vertical" : "o espaço entre filas", unit, 0);
      if (k == "gap") {
        gap = std::make_pair(h, v);
      } else {
        s.horizontalPitch = h;
        s.verticalPitch = v;
      }
      pitched = true;
    } else if (k == "order") {
      // "down" is index 1, so downFirst means the labels fill down a column before moving across.
      s.downFirst = a.Choice({"across", "down"}, "\"across\" ou \"down\"") == 1;
    } else if (k == "first-position") {
      firstPositionAt_ = c.head.pos;
      // A literal first position may be 1 to 10000 here; FinishLabels checks it against the labels
      // on one sheet.
      NumberOrParameter(a, "a primeira posição", 10000, s.firstPosition, s.firstPositionParameter);
    } else if (k == "copies") {
      copiesAt_ = c.head.pos;
      NumberOrParameter(a, "as cópias de cada etiqueta", 999, s.copies, s.copiesParameter);
    } else if (k == "outline") {
      s.outline = true;
    } else if (k == "collate") {
      s.collate = true;
    } else if (k == "shape") {
      s.shape = a.Choice({"rectangle", "round"}, "\"rectangle\" ou \"round\"") == 1 ? LabelShape::Round
                                                                                      : LabelShape::Rectangle;
    } else if (k == "corner-radius") {
      s.cornerRadius = Length(a, "o raio dos cantos", unit, 0);
    } else {
      Unknown(c, kAllowed, "labels");
    }
    // Each statement must use all its arguments, so `outline` and `collate` take none.
    a.End();
    first = false;
  }
  if (!sized) fail_.At(n.endPos, "esperado: \"sheet\" ou \"label-size\" em \"labels\"");
  // The gap is added to the final label size. For example, labels 63.5 mm wide with a gap of 2.5
  // mm give a horizontal pitch of 66 mm, held in twips.
  if (gap) {
    s.horizontalPitch = s.labelWidth + gap->first;
    s.verticalPitch = s.labelHeight + gap->second;
  }
  // The same custom-size rule as in Finish, applied to the labels block's own paper.
  if (paperSetup.paperSize == paper::kCustom && (paperSetup.customWidth <= 0 || paperSetup.customHeight <= 0))
    fail_.At(n.head.pos, "esperado: \"custom-size\" com largura e altura para o papel 256 (medida própria)");
  // Kept for FinishLabels, which runs after the page block has been read.
  sheetPaper_ = paperSetup;
  t.labels = s;
}

// The sheet's checks that need the whole template: its paper, its size
// against the labels, and the parameters it names.
void Builder::FinishLabels(Template& t) {
  const LabelSheetDef& s = *t.labels;
  // A page block that names its paper clashes with the sheet, which owns the paper; only the
  // page's margins, inside the label, are expected there.
  if (pagePaper_)
    fail_.At(*pagePaper_, "esperado: as margens dentro da etiqueta em \"page\"; numa folha de etiquetas o "
                          "papel é dado em \"labels\"");
  // The sheet's paper replaces the page's, so PageSizeOf below sees the sheet's paper.
  t.page.paperSize = sheetPaper_.paperSize;
  t.page.orientation = sheetPaper_.orientation;
  t.page.customWidth = sheetPaper_.customWidth;
  t.page.customHeight = sheetPaper_.customHeight;
  constexpr double kSlack = 1;  // twips: sizes sold in millimetres do not round evenly
  // The pitch may fall short of the label by up to kSlack. With a width of 3600, a pitch of 3599.5
  // passes and a pitch of 3598 fails.
  if (s.horizontalPitch + kSlack < s.labelWidth || s.verticalPitch + kSlack < s.labelHeight)
    fail_.At(pitchAt_.line ? pitchAt_ : labelsAt_,
             "esperado: um passo pelo menos do tamanho da etiqueta (as etiquetas não se sobrepõem)");
  const PageSize paperSize = PageSizeOf(t.page);
  // These are the right and bottom edges of the last column and row. For example, a left margin of
  // 300 with 3 columns at a pitch of 3800 and a width of 3600 reaches 300 + 2*3800 + 3600 = 11500
  // twips.
  const double right = s.leftMargin + (s.columns - 1) * s.horizontalPitch + s.labelWidth;
  const double bottom = s.topMargin + (s.rows - 1) * s.verticalPitch + s.labelHeight;
  if (right > paperSize.width + kSlack || bottom > paperSize.height + kSlack)
    fail_.At(labelsAt_, "esperado: etiquetas que caibam no papel (" + std::to_string(paperSize.width) + " x " +
                            std::to_string(paperSize.height) + " twips), mas chegam a " +
                            std::to_string(std::lround(right)) + " x " + std::to_string(std::lround(bottom)));
  // Only a literal first position can be checked against s.PerSheet(); a parameter's value is
  // known only at run time.
  if (s.firstPositionParameter.empty() && s.firstPosition > s.PerSheet())
    fail_.At(firstPositionAt_, "esperado: uma posição de 1 a " + std::to_string(s.PerSheet()) +
                                   " (a folha tem " + std::to_string(s.PerSheet()) + " etiquetas), encontrado " +
                                   std::to_string(s.firstPosition));
  // A parameter that does not exist is skipped here; the pending-parameter check in Finish reports
  // it.
  const auto numeric = [&](const std::string& name, SourcePos at) {
    const ParameterDef* p = t.FindParameter(name);
    if (p && (p->multipleValues || (p->valueType != valuetype::kNumber && p->valueType != valuetype::kCurrency)))
      fail_.At(at, "esperado: um parâmetro numérico de um só valor, encontrado \"?" + name + "\"");
  };
  if (!s.firstPositionParameter.empty()) numeric(s.firstPositionParameter, firstPositionAt_);
  if (!s.copiesParameter.empty()) numeric(s.copiesParameter, copiesAt_);
}

}  // namespace tarvonel::engine::tpl
