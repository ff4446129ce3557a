// The builder: the statement tree turned into the template model, with every
// check a statement needs (its arguments, the names it uses, what the whole
// template must hold). Private to the loader; its parts are split by what
// they build: builder_setup.cpp (page, printer, export, tables, links,
// selections, parameters), builder_sections.cpp (areas, groups, sections and
// their objects), builder_labels.cpp (label sheets), builder_checks.cpp (what
// needs the whole template).
#pragma once

#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/template/syntax_tree.h"
#include "engine/template/template.h"

namespace tarvonel::engine::tpl {

// `shrink` without a size.
inline constexpr double kDefaultShrinkTo = 6;  // points

// Reads the arguments of one statement in order.
class Args {
 public:
  Args(const Node& n, const Failure& fail) : n_(n), fail_(fail) {}

  const Token& Take(const std::string& what) {
    if (i_ >= n_.args.size()) Missing(what);
    return n_.args[i_++];
  }
  bool More() const { return i_ < n_.args.size(); }
  // The next argument, left to be taken; the end of the line when none.
  const Token& Peek(const std::string& what) const {
    if (!More()) Missing(what);
    return n_.args[i_];
  }

  std::string String(const std::string& what) {
    const Token& t = Take("um texto entre aspas (" + what + ")");
    if (t.kind != Tok::String) fail_.Expected(t, "um texto entre aspas (" + what + ")");
    return t.text;
  }
  int32_t Int(const std::string& what, int32_t min = INT32_MIN, int32_t max = INT32_MAX) {
    const Token& t = Take("um número inteiro (" + what + ")");
    if (t.kind != Tok::Number || t.text.find('.') != std::string::npos)
      fail_.Expected(t, "um número inteiro (" + what + ")");
    long long v = 0;
    try {
      v = std::stoll(t.text);
    } catch (...) {
      v = static_cast<long long>(INT32_MAX) + 1;
    }
    if (v < min || v > max)
      fail_.At(t.pos, "esperado: um número inteiro entre " + std::to_string(min) + " e " +
                          std::to_string(max) + " (" + what + "), encontrado " + t.text);
    return static_cast<int32_t>(v);
  }
  double Real(const std::string& what, double min, double max) {
    const Token& t = Take("um número (" + what + ")");
    if (t.kind != Tok::Number) fail_.Expected(t, "um número (" + what + ")");
    double v = 0;
    const auto [ptr, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
    // Out of a double's range is out of [min, max] as well.
    if (ec != std::errc() || ptr != t.text.data() + t.text.size() || v < min || v > max)
      fail_.At(t.pos, "esperado: um número entre " + Num(min) + " e " + Num(max) + " (" + what +
                          "), encontrado " + t.text);
    return v;
  }
  std::string Word(const std::string& what) {
    const Token& t = Take(what);
    if (t.kind != Tok::Word) fail_.Expected(t, what);
    return t.text;
  }
  // One of `choices`, answered as its index.
  size_t Choice(const std::vector<std::string>& choices, const std::string& what) {
    const Token& t = Take(what);
    for (size_t k = 0; k < choices.size(); ++k)
      if (t.kind == Tok::Word && t.text == choices[k]) return k;
    fail_.Expected(t, what);
  }
  void End() {
    if (i_ < n_.args.size())
      fail_.Expected(n_.args[i_], "o fim da linha depois de \"" + n_.head.text + "\"");
  }

 private:
  [[noreturn]] void Missing(const std::string& what) const {
    fail_.At(n_.endPos, "esperado: " + what + " em \"" + n_.head.text + "\", encontrado " +
                            (n_.hasBlock ? "\"{\"" : "o fim da linha"));
  }
  static std::string Num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
  }
  const Node& n_;
  const Failure& fail_;
  size_t i_ = 0;
};

// Keeps a statement's comments under `key`, after those of the same
// statement given before.
void KeepComments(CommentMap& map, const std::string& key, const Comments& comments);
// An element's comments: its statement's under "", those of the statements
// in its block by keyword (but for the keywords in `own`, elements that keep
// their own), its block's end under "}".
void KeepBlockComments(CommentMap& map, const Node& n, const std::vector<std::string>& own = {});

// "a", "b" ou "c".
std::string ChoiceText(const std::vector<std::string>& choices);

class Builder {
 public:
  explicit Builder(const Failure& fail) : fail_(fail) {}

  // The statements of a template's body (all but its first line) into `t`.
  void Body(const std::vector<Node>& nodes, Template& t, bool isSubreport);

 private:
  void NoBlock(const Node& n);
  void NeedBlock(const Node& n);
  void Once(const Node& n, bool& seen);
  [[noreturn]] void Unknown(const Node& n, const std::vector<std::string>& allowed, const std::string& where);

  // builder_setup.cpp
  void Page(const Node& n, PageSetup& p);
  void Printer(const Node& n, PrinterSetting& p);
  void Export(const Node& n, ExportDefaults& e);
  void Table(const Node& n, Template& t);
  ColumnRef Column(Args& a, const Template& t);
  ColumnRef ColumnOf(const Token& tok, const Template& t);
  void Link(const Node& n, Template& t);
  void Select(const Node& n, Template& t);
  Variant DefaultValue(const Token& tok, int16_t type);
  void Parameter(const Node& n, Template& t);
  void OrderAsGiven(const Node& n, Template& t);

  // builder_sections.cpp
  void Area(const Node& n, Template& t);
  static std::pair<int, int> Rank(const AreaDef& a);
  static void InsertArea(Template& t, AreaDef area);
  void Group(const Node& n, Template& t);
  GroupKey FormulaKey(Args& a, const Template& t, const std::string& group, size_t index);
  SectionDef Section(const Node& n, Template& t);
  void Field(Args& a, ReportObject& o, const Template& t, bool summaries = false);
  ReportObject Object(const Node& n, const Template& t);
  void ImageSource(Args& a, ReportObject& o, const Template& t);
  static std::string ImagePath(const std::string& templateFile, const std::string& name);
  Symbology SymbologyOf(Args& a);
  ExpressionPtr ExpressionArg(Args& a, const Template& t, const std::string& keyword, bool condition);
  ExpressionPtr Condition(Args& a, const Template& t, const std::string& keyword);
  uint32_t Color(Args& a);
  void When(const Node& n, Args& a, ReportObject& o, const Template& t);
  void Subreport(const Node& n, ReportObject& o, const Template& main);

  // builder_labels.cpp
  static double Length(Args& a, const std::string& what, double unit, double min);
  void NumberOrParameter(Args& a, const std::string& what, int32_t max, int32_t& number, std::string& parameter);
  void Labels(const Node& n, Template& t);
  void FinishLabels(Template& t);

  // builder_checks.cpp
  void Finish(Template& t, bool isSubreport);
  void ResolveSummaries(Template& t, bool isSubreport);
  void ResolveReturned(const Template& t);
  void CheckPageOptions(const Template& t, bool isSubreport);

  // A subreport's `return Name EXPRESSION`; the main report's `when-no-data`.
  void Return(const Node& n, Template& t);
  void WhenNoData(const Node& n, Template& t);

  const Failure& fail_;
  SourcePos pageFor_{};
  std::optional<SourcePos> pagePaper_;  // where the page block names its paper
  // The labels block: its paper, and where its statements stand for later checks.
  PageSetup sheetPaper_;
  SourcePos labelsAt_, firstPositionAt_, copiesAt_, pitchAt_;
  std::vector<std::pair<std::string, SourcePos>> pendingParams_;
  std::vector<std::pair<std::string, SourcePos>> pendingMulti_;
  // Columns of undeclared tables in expressions: values returned by subreports, or errors.
  std::vector<std::pair<ColumnRef, SourcePos>> pendingReturned_;
  std::optional<SourcePos> noDataAt_;  // where `when-no-data` stands
};

}  // namespace tarvonel::engine::tpl
