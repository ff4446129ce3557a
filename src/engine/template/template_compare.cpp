// SameTemplate (template_writer.h): the models compared value by value, with
// the path of the first difference.
#include <cstring>
#include <string>
#include <vector>

#include "engine/expr/expression.h"
#include "engine/template/template_writer.h"

namespace tarvonel::engine {

namespace {

// Doubles by their bits: -0 is not 0, as the writer keeps it.
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Two values match only when they hold the same alternative. Doubles and date serials are compared
// by their bits, and every other alternative by the Variant's own ==.
bool Same(const Variant& a, const Variant& b) {
  if (a.Raw().index() != b.Raw().index()) return false;
  if (const double* x = std::get_if<double>(&a.Raw())) return Same(*x, std::get<double>(b.Raw()));
  if (const Date* x = std::get_if<Date>(&a.Raw())) return Same(x->serial, std::get<Date>(b.Raw()).serial);
  return a == b;
}

// Two expressions match when both are absent, or when both are present with equal Text. The parsed
// forms are not compared.
bool Same(const ExpressionPtr& a, const ExpressionPtr& b) {
  if (!a || !b) return !a && !b;
  return a->Text() == b->Text();
}

// The defaulted == counts -0 and 0 as equal sizes, so the bit comparison is added to keep them
// apart.
bool Same(const FontStyle& a, const FontStyle& b) { return a == b && Same(a.size, b.size); }

// The defaulted == covers every field; the six double fields are checked again by their bits.
bool Same(const LabelSheetDef& a, const LabelSheetDef& b) {
  return a == b && Same(a.labelWidth, b.labelWidth) && Same(a.labelHeight, b.labelHeight) &&
         Same(a.leftMargin, b.leftMargin) && Same(a.topMargin, b.topMargin) &&
         Same(a.horizontalPitch, b.horizontalPitch) && Same(a.verticalPitch, b.verticalPitch);
}

// Walks both templates in the same order, field by field, and keeps the path of the first field
// that differs. Source positions (pos, perPos, eachPos) are never compared, and an object's image
// only by whether it is there.
class Comparison {
 public:
  bool Run(const Template& a, const Template& b, std::string* where) {
    Templates(a, b, "");
    if (!same_ && where) *where = where_;
    return same_;
  }

 private:
  // Only the first failing Check records its path. Later ones keep running, but they change
  // nothing once same_ is false.
  void Check(bool same, const std::string& what) {
    if (same_ && !same) {
      same_ = false;
      where_ = what;
    }
  }
  template <class T, class F>
  void Each(const std::vector<T>& a, const std::vector<T>& b, const std::string& what, F each) {
    Check(a.size() == b.size(), what + ".size");
    // Elements are compared only while every earlier one matched. The loop is also bounded by both
    // sizes, so vectors of different lengths are never read past their ends.
    for (size_t i = 0; same_ && i < a.size() && i < b.size(); ++i) each(a[i], b[i], what + "[" + std::to_string(i) + "]");
  }

  // p prefixes every path. It is empty for the top template and ends in "." for a subreport, so a
  // difference reads, for example, as "areas[2].sections[0].objects[1].subreport.title".
  void Templates(const Template& a, const Template& b, const std::string& p) {
    Check(a.fileName == b.fileName, p + "fileName");
    Check(a.title == b.title, p + "title");
    Check(a.page == b.page, p + "page");
    Check(a.printer == b.printer, p + "printer");
    Check(a.exportDefaults == b.exportDefaults, p + "exportDefaults");
    // A table's fields are reported under one path, and its comments under a path of their own.
    Each(a.tables, b.tables, p + "tables", [&](const TableDef& x, const TableDef& y, const std::string& w) {
      Check(x.name == y.name && x.provider == y.provider && x.dataSource == y.dataSource && x.catalog == y.catalog &&
                x.user == y.user && x.csv == y.csv,
            w);
      Check(x.comments == y.comments, w + ".comments");
    });
    Each(a.links, b.links, p + "links", [&](const LinkDef& x, const LinkDef& y, const std::string& w) { Check(x == y, w); });
    Each(a.selection, b.selection, p + "selection", [&](const SelectionDef& x, const SelectionDef& y, const std::string& w) {
      Check(x.column == y.column && x.op == y.op, w);
      Check(x.value.kind == y.value.kind && x.value.column == y.value.column && x.value.parameter == y.value.parameter &&
                Same(x.value.constant, y.value.constant),
            w + ".value");
      Check(x.comments == y.comments, w + ".comments");
    });
    Check(a.orderBy == b.orderBy, p + "orderBy");
    Each(a.parameters, b.parameters, p + "parameters", [&](const ParameterDef& x, const ParameterDef& y, const std::string& w) {
      Check(x.name == y.name && x.prompt == y.prompt && x.valueType == y.valueType && x.multipleValues == y.multipleValues,
            w);
      Check(x.defaults.size() == y.defaults.size(), w + ".defaults");
      // A difference in count stops this loop at once, because Check has cleared same_.
      for (size_t i = 0; same_ && i < x.defaults.size(); ++i)
        Check(Same(x.defaults[i], y.defaults[i]), w + ".defaults[" + std::to_string(i) + "]");
      Check(x.comments == y.comments, w + ".comments");
    });
    Each(a.groups, b.groups, p + "groups", [&](const GroupDef& x, const GroupDef& y, const std::string& w) {
      Check(x.name == y.name && x.keepTogether == y.keepTogether && x.repeatHeader == y.repeatHeader &&
                x.newPage == y.newPage && x.resetPageNumber == y.resetPageNumber && x.minSpace == y.minSpace &&
                x.footerAtBottom == y.footerAtBottom,
            w);
      Each(x.keys, y.keys, w + ".keys", [&](const GroupKey& k, const GroupKey& l, const std::string& kw) {
        Check(k.column == l.column && k.descending == l.descending && Same(k.formula, l.formula), kw);
      });
      Check(x.comments == y.comments, w + ".comments");
    });
    Each(a.areas, b.areas, p + "areas", [&](const AreaDef& x, const AreaDef& y, const std::string& w) {
      Check(x.kind == y.kind && x.name == y.name && x.group == y.group, w);
      Check(x.comments == y.comments, w + ".comments");
      Each(x.sections, y.sections, w + ".sections", [&](const SectionDef& s, const SectionDef& u, const std::string& sw) {
        Check(s.name == u.name && s.height == u.height && s.suppress == u.suppress && s.newPageAfter == u.newPageAfter &&
                  s.keepTogether == u.keepTogether,
              sw);
        Check(Same(s.suppressIf, u.suppressIf), sw + ".suppressIf");
        Check(s.comments == u.comments, sw + ".comments");
        Each(s.objects, u.objects, sw + ".objects",
             [&](const ReportObject& o, const ReportObject& q, const std::string& ow) { Objects(o, q, ow); });
      });
    });
    // Label sheets match when both are absent, or both present and equal by Same.
    Check(a.labels.has_value() == b.labels.has_value() && (!a.labels || Same(*a.labels, *b.labels)), p + "labels");
    Check(a.orderAsGiven == b.orderAsGiven, p + "orderAsGiven");
    Check(a.noData == b.noData, p + "noData");
    Each(a.returns, b.returns, p + "returns", [&](const ReturnDef& x, const ReturnDef& y, const std::string& w) {
      Check(x.name == y.name && Same(x.value, y.value), w);
      Check(x.comments == y.comments, w + ".comments");
    });
    Check(a.comments == b.comments, p + "comments");
  }

  // The checks run in groups, each with its own path suffix, so the path says which kind of field
  // differs.
  void Objects(const ReportObject& a, const ReportObject& b, const std::string& w) {
    Check(a.kind == b.kind && a.name == b.name, w);
    Check(a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height, w + ".place");
    Check(Same(a.font, b.font), w + ".font");
    Check(a.align == b.align && a.grow == b.grow && Same(a.shrinkTo, b.shrinkTo) && a.lineWidth == b.lineWidth &&
              a.decimals == b.decimals && a.humanReadable == b.humanReadable && a.color == b.color,
          w + ".options");
    Check(a.text == b.text, w + ".text");
    Check(a.source == b.source && a.column == b.column && a.parameter == b.parameter && a.symbology == b.symbology,
          w + ".source");
    const SummaryDef& m = a.summary;
    const SummaryDef& n = b.summary;
    Check(m.kind == n.kind && m.operand == n.operand && m.scope == n.scope && m.group == n.group && m.each == n.each &&
              m.running == n.running && m.perName == n.perName && m.eachName == n.eachName,
          w + ".summary");
    // Images are compared by file name and by whether one was decoded, not by their pixels.
    Check(a.imageFile == b.imageFile && (a.image != nullptr) == (b.image != nullptr), w + ".image");
    Check(Same(a.formula, b.formula), w + ".formula");
    Check(Same(a.suppressIf, b.suppressIf), w + ".suppressIf");
    Each(a.formats, b.formats, w + ".formats", [&](const ConditionalFormat& f, const ConditionalFormat& g, const std::string& fw) {
      Check(Same(f.condition, g.condition), fw + ".condition");
      Check(f.font.has_value() == g.font.has_value() && (!f.font || Same(*f.font, *g.font)) && f.bold == g.bold &&
                f.italic == g.italic && f.color == g.color,
            fw);
      Check(f.comments == g.comments, fw + ".comments");
    });
    Check(a.comments == b.comments, w + ".comments");
    Check(a.linkColumn == b.linkColumn && a.linkParameter == b.linkParameter, w + ".pass");
    Check((a.subreport != nullptr) == (b.subreport != nullptr), w + ".subreport");
    // A nested template is walked only when both objects have one and nothing has differed yet.
    // Presence alone is checked on the line above.
    if (same_ && a.subreport && b.subreport) Templates(*a.subreport, *b.subreport, w + ".subreport.");
  }

  bool same_ = true;
  std::string where_;
};

}  // namespace

// Each call uses a fresh Comparison, so no state carries over between calls. where is written only
// when the templates differ and a place was given.
bool SameTemplate(const Template& a, const Template& b, std::string* where) {
  return Comparison().Run(a, b, where);
}

}  // namespace tarvonel::engine
