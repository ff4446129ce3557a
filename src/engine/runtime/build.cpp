// The rows and the layout of a run: the data from the template's tables or
// the recordset given, subreports' rows, pages or label sheets.
#include <cmath>
#include <map>

#include "engine/runtime/report_objects.h"
#include "engine/data/csv_source.h"
#include "engine/data/query.h"
#include "engine/data/row_order.h"
#include "engine/layout/grouping.h"
#include "engine/layout/label_sheet.h"
#include "engine/paint/text_shaping.h"
#include "core/clock.h"

namespace tarvonel::engine {
namespace runtime_objects {

// Rows of a recordset given with SetPrivateData, by the names of the first
// table's columns.
DataSet FromRecordset(Recordset& rs, const std::vector<ColumnRef>& columns, const std::string& table) {
  DataSet out;
  out.columns = columns;
  std::vector<int> index;
  for (const ColumnRef& c : columns)
    index.push_back(text::EqualsIgnoreCase(c.table, table) ? rs.FieldIndex(c.column) : -1);
  if (!rs.IsOpen()) Raise(tarvonel::err::kRecordsetClosed, kSource);
  rs.MoveFirst();
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::vector<Variant> row;
    for (int i : index) row.push_back(i >= 0 ? rs.Value(i) : Variant(Null{}));
    out.rows.push_back(std::move(row));
  }
  return out;
}

DataSet ReportImpl::Fetch(const ParameterValues& values) {
  const Template& t = *t_;
  if (t.tables.empty()) return {};
  const auto& first = database_->tables->items.front();
  DataSet data;
  if (first->PrivateData()) {
    data = FromRecordset(*first->PrivateData(), UsedColumns(t), t.tables.front().name);
  } else if (t.tables.front().csv) {
    data = OpenCsvSession(t, values)->Run(BuildQuery(t, values));
  } else {
    // One query for the table set, on the first table's logon.
    data = services_->connector->Open(first->LogonInfo())->Run(BuildQuery(t, values));
  }
  // Before any output is begun: nothing is printed, written or sent.
  if (data.rows.empty() && t.noData == NoDataPolicy::Refuse)
    Raise(err::kNothingToPrint,
          "Nada para imprimir: o mapa " + t.fileName + " não tem linhas com estes parâmetros", kSource);
  AddFormulaKeys(t, data, values, *services_->regional, services_->clock->Now());
  if (!data.ordered || !RowsInOrder(t, data)) SortRows(t, data);
  if (t.orderAsGiven) OrderRowsAsGiven(data, *t.orderAsGiven, values);
  return data;
}

// Every label's edge drawn under the labels of each sheet, as a template's
// own `outline` draws it.
void OutlineLabels(Document& doc, const LabelSheetDef& sheet) {
  const std::vector<PageItem> edges = LabelEdges(sheet);
  for (Page& page : doc.pages) page.items.insert(page.items.begin(), edges.begin(), edges.end());
}

Document ReportImpl::Build(const LayoutProgress& progress) {
  const ParameterValues values = Values();
  lastData_ = Fetch(values);
  const RunProgress& told = services_->progress;
  if (told) told(RunStage::Rows, lastData_.rows.size());
  LayoutContext ctx;
  if (!services_->metrics) services_->metrics = std::make_shared<ShapedFontMetrics>();
  ctx.metrics = services_->metrics.get();
  ctx.regional = services_->regional;
  ctx.printDate = services_->clock->Now();
  // A session per subreport for the whole run, opened on first use.
  std::map<const ReportObject*, std::unique_ptr<QuerySession>> sessions;
  ctx.subreportData = [&](const ReportObject& o, const Variant& link) -> DataSet {
    std::shared_ptr<ReportImpl> sub;
    for (auto& area : areas_->items)
      for (auto& section : area->sections->items)
        for (auto& object : section->objects->items)
          if (&object->Def() == &o) sub = object->Subreport();
    if (!sub) sub = std::make_shared<ReportImpl>(std::shared_ptr<const Template>(t_, o.subreport.get()), services_);
    ParameterValues subValues = sub->Values();
    if (!o.linkParameter.empty()) subValues[ParameterKey(o.linkParameter)] = {link};
    const Template& st = sub->Def();
    if (st.tables.empty()) return {};
    const auto& first = sub->database_->tables->items.front();
    if (first->PrivateData()) {
      DataSet rows = FromRecordset(*first->PrivateData(), UsedColumns(st), st.tables.front().name);
      AddFormulaKeys(st, rows, subValues, *services_->regional, ctx.printDate);
      SortRows(st, rows);
      return rows;
    }
    auto& session = sessions[&o];
    if (!session) session = st.tables.front().csv ? OpenCsvSession(st, subValues) : services_->connector->Open(first->LogonInfo());
    DataSet rows = session->Run(BuildQuery(st, subValues));
    AddFormulaKeys(st, rows, subValues, *services_->regional, ctx.printDate);
    if (!rows.ordered || !RowsInOrder(st, rows)) SortRows(st, rows);
    return rows;
  };
  ctx.page = &page_;
  ctx.progress = progress;
  if (told)
    ctx.progress = [&](size_t pages) {
      if (progress) progress(pages);
      told(t_->labels ? RunStage::Labels : RunStage::Pages, pages);
    };
  Document doc;
  if (!t_->labels) {
    doc = LayoutReport(*t_, lastData_, values, ctx);
  } else {
    doc = LayoutLabelSheets(*t_, lastData_, values, ctx);
    if (services_->outlineLabels && !t_->labels->outline) OutlineLabels(doc, *t_->labels);
  }
  if (told) told(RunStage::Done, doc.pages.size());
  return doc;
}

}  // namespace runtime_objects
}  // namespace tarvonel::engine
