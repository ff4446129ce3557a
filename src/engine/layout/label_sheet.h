// Label sheets: a template with a `labels` block lays each label out on a
// page of its own, the size of one label, and these label pages are then
// placed on sheets of paper, columns x rows, from a first position on, each
// repeated as many times as asked. Lengths are twips.
#pragma once

#include <string>
#include <vector>

#include "engine/layout/layout.h"
#include "engine/layout/sheet_catalogue.h"
#include "engine/template/template.h"

namespace tarvonel::engine {

// The page one label is laid out on: the label's size, portrait, with the
// margins (inside the label) and paper source of `report`.
PageSetup LabelPage(const PageSetup& report, const LabelSheetDef& sheet);

// Where the label at `position` (1 = first) of a sheet has its top-left corner.
struct LabelSlot {
  double x = 0, y = 0;
};
LabelSlot SlotOf(const LabelSheetDef& sheet, int32_t position);

// The edge of every label of a sheet, as `outline` draws it: a box, its
// corners rounded as the stock's, or a circle or ellipse for round labels.
std::vector<PageItem> LabelEdges(const LabelSheetDef& sheet);

// Places the pages of `labels` (one label each) on sheets of `paper`: the
// first at `firstPosition`, each `copies` times in a row (collated: the whole
// run again from a new sheet, `copies` times), filling the sheet in the
// sheet's order and going on to a new sheet when it is full. Each label's
// place is rounded to whole barcode steps (kModuleStep).
Document PlaceOnSheets(Document labels, const LabelSheetDef& sheet, PageSize paper, int32_t firstPosition,
                       int32_t copies);

// Lays out a template that has a `labels` block: its labels one per page,
// then on sheets, with the first position and copies of the template or of
// the parameters it names (error 380 when they fall outside the sheet or 1
// to 999). `ctx.page` is the report's page setup (the sheet's paper).
Document LayoutLabelSheets(const Template& t, const DataSet& data, const ParameterValues& params,
                           const LayoutContext& ctx);

}  // namespace tarvonel::engine
