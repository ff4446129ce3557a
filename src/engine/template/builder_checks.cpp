// The checks that need the whole template: parameters named before their
// declaration, the totals' levels and groups, the label sheet against its paper.
#include <string>

#include "core/text.h"
#include "engine/expr/expression.h"
#include "engine/template/builder.h"

namespace tarvonel::engine::tpl {

// Called once the whole body is read, so that parameters, groups and subreport returns used before
// their declaration are known. The checks run in a fixed order: the page's paper, pending
// parameter names, totals, returned values, page options and, last, the label sheet, which
// replaces t.page's paper with its own.
void Builder::Finish(Template& t, bool isSubreport) {
  // A custom paper needs both sizes from custom-size, and a width or height of zero or less is
  // refused. The failure points at pageFor_, where the page block stands.
  if (t.page.paperSize == paper::kCustom && (t.page.customWidth <= 0 || t.page.customHeight <= 0))
    fail_.At(pageFor_, "esperado: \"custom-size\" com largura e altura para o papel 256 (medida própria)");
  // Selections and fields may name parameters declared after them.
  for (const auto& [name, pos] : pendingParams_)
    if (!t.FindParameter(name)) fail_.At(pos, "esperado: um parâmetro declarado, encontrado \"?" + name + "\"");
  // An `in` with a parameter needs one that takes several values. A name that no parameter has is
  // reported by the loop above, so it is skipped here.
  for (const auto& [name, pos] : pendingMulti_) {
    const ParameterDef* p = t.FindParameter(name);
    if (p && !p->multipleValues)
      fail_.At(pos, "esperado: um parâmetro de valores múltiplos para \"in\", encontrado \"?" + name + "\"");
  }
  // Both lists are cleared once checked, so the names do not carry over to a later Finish on the
  // same builder.
  pendingParams_.clear();
  pendingMulti_.clear();
  ResolveSummaries(t, isSubreport);
  ResolveReturned(t);
  CheckPageOptions(t, isSubreport);
  // Only a template with a labels block reaches FinishLabels, and it overwrites the paper fields
  // of t.page.
  if (t.labels) FinishLabels(t);
}

// A column of no declared table is a value a subreport of this report
// returns (`Subreport.Name`), which may be declared further on.
void Builder::ResolveReturned(const Template& t) {
  // Each entry is a column seen in an expression whose table was not declared when that expression
  // was read.
  for (const auto& [column, pos] : pendingReturned_) {
    // A table declared after the expression makes it a plain column, with nothing more to check.
    if (t.FindTable(column.table)) continue;
    const Template* sub = nullptr;
    // Every section of every area is searched for a subreport object whose name matches the table
    // part, ignoring case. With several matches, the last one found is kept.
    for (const AreaDef& a : t.areas)
      for (const SectionDef& s : a.sections)
        for (const ReportObject& o : s.objects)
          if (o.kind == objectkind::kSubreport && o.subreport && text::EqualsIgnoreCase(o.name, column.table))
            sub = o.subreport.get();
    if (!sub)
      fail_.At(pos, "esperado: uma tabela declarada com \"table\", encontrado \"" + column.table + "\"");
    bool found = false;
    // The column part must match one of the subreport's `return` names, ignoring case. For
    // example, Totais.Soma needs a subreport object named Totais whose template returns Soma.
    for (const ReturnDef& r : sub->returns) found = found || text::EqualsIgnoreCase(r.name, column.column);
    if (!found)
      fail_.At(pos, "esperado: um valor que o sub-relatório " + column.table + " devolve com \"return\", encontrado \"" +
                        column.Text() + "\"");
  }
  // Cleared so that a later call does not report the same references again.
  pendingReturned_.clear();
}

// Options that only make sense on pages of the main report, and a no-data
// area that a refusal would never print.
void Builder::CheckPageOptions(const Template& t, bool isSubreport) {
  // This applies only when `when-no-data` was given (noDataAt_ is set). Refusing while a no-data
  // area exists would leave that area never printed.
  if (noDataAt_ && t.noData == NoDataPolicy::Refuse && t.FindArea(AreaKind::NoData))
    fail_.At(*noDataAt_, "esperado: \"when-no-data print\" num modelo com a área \"no-data\", encontrado \"refuse\"");
  // The remaining check is about page numbering, which belongs to the main report alone.
  if (!isSubreport) return;
  for (const GroupDef& g : t.groups)
    if (g.resetPageNumber)
      fail_.At(g.pos, "esperado: um grupo sem \"reset-page-number\" num sub-relatório (as páginas são do relatório principal)");
}

// Names after "per" and "each" may belong to groups declared further on.
void Builder::ResolveSummaries(Template& t, bool isSubreport) {
  // Gives the index of a group by name, ignoring case, or -1. Groups keep their declaration order,
  // and the checks below treat a lower index as an outer group.
  const auto find = [&](const std::string& name) {
    for (size_t i = 0; i < t.groups.size(); ++i)
      if (text::EqualsIgnoreCase(t.groups[i].name, name)) return static_cast<int>(i);
    return -1;
  };
  // The levels of totals called in expressions: "report", "page" (not in
  // a subreport) or a group of this template.
  const auto checkLevels = [&](const ExpressionPtr& e) {
    if (!e) return;
    for (const AggregateCall* call : e->Aggregates()) {
      // No level at all, or "report", is accepted anywhere.
      if (call->over.empty() || text::EqualsIgnoreCase(call->over, "report")) continue;
      if (text::EqualsIgnoreCase(call->over, "page")) {
        if (isSubreport)
          fail_.At(call->pos, "esperado: \"report\" ou um grupo (um sub-relatório não tem páginas) em " +
                                  call->Name() + ", encontrado \"page\"");
        continue;
      }
      if (find(call->over) < 0)
        fail_.At(call->pos, "esperado: \"page\", \"report\" ou um grupo declarado com \"group\" em " +
                                call->Name() + ", encontrado \"" + call->over + "\"");
    }
  };
  // Every expression the template holds is checked: returned values, section conditions, object
  // formulas and conditions, and each conditional format's condition.
  for (const ReturnDef& r : t.returns) checkLevels(r.value);
  for (const AreaDef& area : t.areas)
    for (const SectionDef& s : area.sections) {
      checkLevels(s.suppressIf);
      for (const ReportObject& o : s.objects) {
        checkLevels(o.formula);
        checkLevels(o.suppressIf);
        for (const ConditionalFormat& f : o.formats) checkLevels(f.condition);
      }
    }
  // Gives each summary field its scope and resolves its group names to indices. This can only
  // happen now, because groups may be declared after the field.
  for (AreaDef& area : t.areas)
    for (SectionDef& s : area.sections)
      for (ReportObject& o : s.objects) {
        if (o.source != FieldSource::Summary) continue;
        SummaryDef& m = o.summary;
        const bool groupArea = area.kind == AreaKind::GroupHeader || area.kind == AreaKind::GroupFooter;
        const bool pageArea = area.kind == AreaKind::PageHeader || area.kind == AreaKind::PageFooter ||
                              area.kind == AreaKind::LastPageFooter;
        // With no `per`, the area decides. A total in a header or footer of group 1 is per group
        // 1. One in a page area of the main report is per page. Anywhere else, including a page
        // area of a subreport, it is per report.
        if (m.perName.empty()) {
          if (groupArea) {
            m.scope = SummaryScope::Group;
            m.group = area.group;
          } else {
            m.scope = pageArea && !isSubreport ? SummaryScope::Page : SummaryScope::Report;
          }
        } else if (m.perName == "page") {
          if (isSubreport)
            fail_.At(m.perPos, "esperado: \"report\" ou um grupo (um sub-relatório não tem páginas), encontrado \"page\"");
          m.scope = SummaryScope::Page;
        } else if (m.perName == "report") {
          m.scope = SummaryScope::Report;
        } else {
          m.scope = SummaryScope::Group;
          m.group = find(m.perName);
          if (m.group < 0)
            fail_.At(m.perPos, "esperado: \"page\", \"report\" ou um grupo declarado com \"group\", encontrado \"" +
                                   m.perName + "\"");
          // In a group area only that area's group or an outer one is allowed. For example, a
          // footer of group 0 cannot total per group 2, since group 2 occurs many times inside it.
          if (groupArea && m.group > area.group)
            fail_.At(m.perPos, "esperado: o grupo " + t.groups[area.group].name +
                                   " ou um grupo exterior a ele, encontrado \"" + m.perName + "\"");
          // A page area's group is the occurrence current on its page.
          if (!groupArea && area.kind != AreaKind::Details && !(pageArea && !isSubreport))
            fail_.At(m.perPos, "esperado: \"page\" ou \"report\" fora dos grupos, dos detalhes e das áreas de página, "
                               "encontrado \"" + m.perName + "\"");
        }
        // `each` must name a declared group. Under a group scope it must also be inner, with a
        // higher index: per group 1, `each` group 2 passes, while `each` group 1 or group 0 fails.
        if (!m.eachName.empty()) {
          m.each = find(m.eachName);
          if (m.each < 0)
            fail_.At(m.eachPos, "esperado: um grupo declarado com \"group\" depois de \"each\", encontrado \"" +
                                    m.eachName + "\"");
          if (m.scope == SummaryScope::Group && m.each <= m.group)
            fail_.At(m.eachPos, "esperado: um grupo interior a " + t.groups[m.group].name +
                                    " depois de \"each\", encontrado \"" + m.eachName + "\"");
        }
      }
}

}  // namespace tarvonel::engine::tpl
