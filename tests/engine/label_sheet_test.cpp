// Labels on sheets, laid out without a display (fixed font metrics), and the
// rows in the order a user gave their values in.
#include "engine/layout/label_sheet.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/paint/barcode.h"
#include "engine/data/row_order.h"
#include "engine/template/template_loader.h"
#include "core/error.h"

namespace tarvonel::engine {
namespace {

constexpr double kMm = 1440.0 / 25.4;

Template Parse(const std::string& body) { return ParseTemplate("tarvonel-template 1\n" + body, "t.rpt"); }

// One name per label, a label per record.
const char* kSheet = R"(table T
parameter Posicao {
  type number
}
page {
  top-margin 100
  left-margin 150
}
labels {
  sheet a4-3x8
  first-position ?Posicao
  copies COPIES
  OPTION
}
area details {
  section {
    height 500
    new-page-after
    field 0 0 3000 200 T.Nome
  }
}
)";

struct Sheets {
  Document doc;
  // Each text of the document with its sheet and position.
  struct Placed {
    size_t sheet;
    std::string text;
    double x, y;
  };
  std::vector<Placed> texts;
  size_t boxes = 0;
};

Sheets LaySheets(int records, const std::string& copies, const std::string& option, ParameterValues params) {
  std::string body = kSheet;
  body.replace(body.find("COPIES"), 6, copies);
  body.replace(body.find("OPTION"), 6, option);
  const Template t = Parse(body);
  DataSet data;
  data.columns = {{"T", "Nome"}};
  for (int i = 1; i <= records; ++i) data.rows.push_back({Variant("N" + std::to_string(i))});
  static FixedFontMetrics metrics;
  static const Regional regional = Regional::Portuguese();
  LayoutContext ctx;
  ctx.metrics = &metrics;
  ctx.regional = &regional;
  Sheets out{LayoutLabelSheets(t, data, params, ctx), {}, 0};
  for (size_t p = 0; p < out.doc.pages.size(); ++p)
    for (const auto& item : out.doc.pages[p].items) {
      if (const auto* x = std::get_if<TextItem>(&item)) out.texts.push_back({p, x->text, x->x, x->y});
      if (std::holds_alternative<BoxItem>(item)) ++out.boxes;
    }
  return out;
}

TEST(LabelSheet, PositionsRunAlongTheRowsOrDownTheColumns) {
  LabelSheetDef s = Parse("labels {\n  sheet a4-3x8\n}\n").labels.value();
  struct Case {
    bool down;
    int32_t position;
    int column, row;
  };
  for (const Case& c : {Case{false, 1, 0, 0}, Case{false, 3, 2, 0}, Case{false, 5, 1, 1}, Case{false, 24, 2, 7},
                        Case{true, 5, 0, 4}, Case{true, 9, 1, 0}, Case{true, 24, 2, 7}}) {
    s.downFirst = c.down;
    const LabelSlot slot = SlotOf(s, c.position);
    EXPECT_NEAR(slot.x, c.column * 70 * kMm, 1e-6) << c.position << (c.down ? " down" : " across");
    EXPECT_NEAR(slot.y, 0.5 * kMm + c.row * 37 * kMm, 1e-6) << c.position << (c.down ? " down" : " across");
  }
}

TEST(LabelSheet, LabelsFillSheetsFromTheFirstPositionWithTheirCopies) {
  // 30 records from position 5: 20 on the first sheet, 10 on the second.
  const Sheets s = LaySheets(30, "1", "", {{"POSICAO", {Variant(5.0)}}});
  ASSERT_EQ(s.doc.pages.size(), 2u);
  EXPECT_EQ(s.doc.size.width, 11906);  // A4
  EXPECT_EQ(s.doc.size.height, 16838);
  ASSERT_EQ(s.texts.size(), 30u);
  for (size_t i = 0; i < s.texts.size(); ++i) {
    const int position = static_cast<int>(i) + 5;  // counted over both sheets
    const int onSheet = (position - 1) % 24;
    EXPECT_EQ(s.texts[i].text, "N" + std::to_string(i + 1));
    EXPECT_EQ(s.texts[i].sheet, static_cast<size_t>((position - 1) / 24));
    // The label's margins inside its slot.
    // On whole barcode steps: at most half a step from the sheet's geometry.
    EXPECT_NEAR(s.texts[i].x, (onSheet % 3) * 70 * kMm + 150, kModuleStep / 2) << i;
    EXPECT_NEAR(s.texts[i].y, 0.5 * kMm + (onSheet / 3) * 37 * kMm + 100, kModuleStep / 2) << i;
    EXPECT_NEAR(std::remainder(s.texts[i].x - 150, kModuleStep), 0, 1e-6) << i;
  }
  EXPECT_EQ(s.boxes, 0u);

  // Copies follow each other; the last record leaves no blank label.
  const Sheets copies = LaySheets(3, "2", "", {});
  std::vector<std::string> texts;
  for (const auto& t : copies.texts) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"N1", "N1", "N2", "N2", "N3", "N3"}));
  EXPECT_EQ(copies.doc.pages.size(), 1u);
}

TEST(LabelSheet, OutlineDrawsEveryLabelOfEverySheet) {
  const Sheets s = LaySheets(25, "1", "outline", {});
  ASSERT_EQ(s.doc.pages.size(), 2u);
  EXPECT_EQ(s.boxes, 48u);
  const auto& last = std::get<BoxItem>(s.doc.pages[1].items[23]);
  EXPECT_NEAR(last.x, 140 * kMm, kModuleStep / 2);
  EXPECT_NEAR(last.y + last.height, 0.5 * kMm + 8 * 37 * kMm, kModuleStep / 2);
}

TEST(LabelSheet, AFirstPositionOutsideTheSheetIsRefusedAndNoneIsTheTemplates) {
  // An empty entry reaches the runtime as 0: the template's own position.
  EXPECT_EQ(LaySheets(1, "1", "", {{"POSICAO", {Variant(0.0)}}}).texts.at(0).x, 150);
  for (const double position : {25.0, 2.5, -1.0}) {
    try {
      LaySheets(2, "1", "", {{"POSICAO", {Variant(position)}}});
      ADD_FAILURE() << position;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), tarvonel::err::kInvalidPropertyValue) << e.Description();
    }
  }
}

TEST(LabelSheet, EveryStockSheetFitsItsPaper) {
  // The loader refuses a sheet whose labels leave the paper or overlap.
  for (const StockSheet& stock : StockSheets()) {
    const Template t = Parse("labels {\n  sheet " + std::string(stock.name) + "\n}\n");
    ASSERT_TRUE(t.labels);
    EXPECT_EQ(t.labels->PerSheet(), stock.columns * stock.rows);
    EXPECT_EQ(t.page.paperSize, stock.paper.paperSize) << stock.name;
  }
  const LabelSheetDef own = Parse("labels {\n  unit mm\n  grid 2 5\n  label-size 90 50\n  margins 10 20\n"
                                  "  gap 5 2\n  order down\n}\n").labels.value();
  EXPECT_NEAR(own.horizontalPitch, 95 * kMm, 1e-6);
  EXPECT_NEAR(own.verticalPitch, 52 * kMm, 1e-6);
  EXPECT_NEAR(own.leftMargin, 10 * kMm, 1e-6);
  EXPECT_TRUE(own.downFirst);
}

TEST(OrderRowsAsGiven, RowsFollowTheValuesRepeatedOnesTwice) {
  DataSet d;
  d.columns = {{"C", "Cliente"}, {"C", "Nome"}};
  for (const char* code : {"C1", "C2", "C3", "C4"}) d.rows.push_back({Variant(code), Variant(std::string("n") + code)});
  const ValueOrderDef order{{"C", "Cliente"}, "Clientes"};
  OrderRowsAsGiven(d, order, {{"CLIENTES", {Variant("C3"), Variant("C1"), Variant("C9"), Variant("C3")}}});
  std::vector<std::string> codes;
  for (const auto& r : d.rows) codes.push_back(r[0].AsString());
  // C9 has no row; C2 and C4 were not given and keep their order at the end.
  EXPECT_EQ(codes, (std::vector<std::string>{"C3", "C1", "C3", "C2", "C4"}));
  OrderRowsAsGiven(d, order, {});
  EXPECT_EQ(d.rows.size(), 5u);
}

}  // namespace
}  // namespace tarvonel::engine
