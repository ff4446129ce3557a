// The catalogue of label stock a template names with `sheet`: the sheets
// built in (vendors' parts as named on their boxes, and a few generic grids),
// then, when Debian's glabels-data is installed, the catalogues of that
// package read at run time. Built-in entries win on equal names. Lengths are
// twips.
#pragma once

#include <string>
#include <vector>

#include "engine/template/template.h"

namespace tarvonel::engine {

enum class SheetSource { BuiltIn, Glabels };

// A sheet of labels sold ready-cut.
struct StockSheet {
  std::string vendor;  // "Avery", "Apli"...; empty for the generic grids
  std::string part;    // "L7160", "1285", or the generic name "a4-3x8"
  std::string name;    // what a template writes: vendor and part, or the generic name
  std::string description;
  PageSetup paper;  // paper size and orientation (custom size for rolls and odd papers)
  int32_t columns = 1, rows = 1;
  double labelWidth = 0, labelHeight = 0;
  double leftMargin = 0, topMargin = 0;           // paper edge to the first label
  double horizontalPitch = 0, verticalPitch = 0;  // first label's corner to the next one's
  LabelShape shape = LabelShape::Rectangle;
  double cornerRadius = 0;
  SheetSource source = SheetSource::BuiltIn;
};

// The built-in sheets, in the order they are listed.
const std::vector<StockSheet>& StockSheets();

// Every sheet known: the built-in ones, then those of glabels-data (read
// once, on first use, from GlabelsFolder()) whose names no built-in one
// has. A catalogue file that cannot be read or parsed is left out.
const std::vector<StockSheet>& AllStockSheets();

// Where glabels-data's catalogues are looked for: $TARVONEL_GLABELS_TEMPLATES
// when set, else the package's folder; empty when neither is there.
std::string GlabelsFolder();

// The sheets of the glabels catalogue files in `folder` (its
// *-templates.xml and paper-sizes.xml), as StockSheets with source Glabels.
// Templates this engine cannot lay out (several layouts on one sheet,
// labels off the paper or overlapping) are left out.
std::vector<StockSheet> ReadGlabelsFolder(const std::string& folder);

// The sheet of that name, or null. Letter case, blanks, hyphens, dots and
// leading zeros of a numeric part do not count ("avery l7160",
// "AveryL7160", "Apli 01285"), nor "Avery Zweckform" for "Zweckform".
const StockSheet* FindStockSheet(const std::string& name);

// The names closest to `name`, best first, at most `count`, for messages.
std::vector<std::string> NearStockSheets(const std::string& name, size_t count = 5);

// Sheets whose vendor, part, name or description holds `filter` (letter case
// and blanks ignored); all of them for an empty filter.
std::vector<const StockSheet*> ListStockSheets(const std::string& filter);

// The key a name is matched by.
std::string SheetKey(const std::string& name);

}  // namespace tarvonel::engine
