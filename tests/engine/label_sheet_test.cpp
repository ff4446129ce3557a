// Labels on sheets, laid out without a display (fixed font metrics), and the
// rows in the order a user gave their values in.
#include "engine/layout/label_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <map>
#include <regex>

#include "engine/paint/barcode.h"
#include "engine/data/row_order.h"
#include "engine/template/template_loader.h"
#include "core/error.h"
#include "engine/paint/render.h"
#include "report_fixture.h"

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
  sheet SHEET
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

Sheets LaySheets(int records, const std::string& copies, const std::string& option, ParameterValues params,
                 const std::string& sheet = "a4-3x8") {
  std::string body = kSheet;
  body.replace(body.find("SHEET"), 5, sheet);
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
  // The loader refuses a sheet whose labels leave the paper or overlap: a
  // typing slip in the built-in table shows here.
  for (const StockSheet& stock : StockSheets()) {
    SCOPED_TRACE(stock.name);
    Template t;
    ASSERT_NO_THROW(t = Parse("labels {\n  sheet \"" + stock.name + "\"\n}\n"));
    ASSERT_TRUE(t.labels);
    EXPECT_EQ(t.labels->PerSheet(), stock.columns * stock.rows);
    EXPECT_EQ(t.page.paperSize, stock.paper.paperSize) << stock.name;
    EXPECT_EQ(t.labels->shape, stock.shape) << stock.name;
  }
  const LabelSheetDef own = Parse("labels {\n  unit mm\n  grid 2 5\n  label-size 90 50\n  margins 10 20\n"
                                  "  gap 5 2\n  order down\n}\n").labels.value();
  EXPECT_NEAR(own.horizontalPitch, 95 * kMm, 1e-6);
  EXPECT_NEAR(own.verticalPitch, 52 * kMm, 1e-6);
  EXPECT_NEAR(own.leftMargin, 10 * kMm, 1e-6);
  EXPECT_TRUE(own.downFirst);
}

TEST(SheetCatalogue, NamesAsUsersTypeThemFindTheVendorsPart) {
  struct Case {
    const char* typed;
    const char* found;  // the catalogue's name, or null
  };
  const Case cases[] = {
      {"Avery L7160", "Avery L7160"},     {"avery l7160", "Avery L7160"},    {"AveryL7160", "Avery L7160"},
      {"Avery L-7160", "Avery L7160"},    {"AVERY J8160", "Avery J8160"},    {"Apli 1285", "Apli 1285"},
      {"Apli 01285", "Apli 1285"},        {"apli01285", "Apli 1285"},        {"Avery Zweckform 3475", "Zweckform 3475"},
      {"Zweckform 3475", "Zweckform 3475"}, {"tico lp4w 7037", "Tico LP4W-7037"}, {"Avery 5160", "Avery 5160"},
      {"A4-3X8", "a4-3x8"},               {"Avery L7106", nullptr},          {"Apli", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const StockSheet* s = FindStockSheet(c.typed);
    EXPECT_EQ(s ? s->name : std::string("(none)"), c.found ? c.found : "(none)") << c.typed;
  }
  // A typo is answered with the names it is closest to.
  const std::vector<std::string> near = NearStockSheets("Avery L7106");
  ASSERT_FALSE(near.empty());
  EXPECT_NE(std::find(near.begin(), near.end(), "Avery L7160"), near.end());
}

TEST(SheetCatalogue, GlabelsCataloguesReadAsDataWithTheirEqualsAndRounds) {
  // A folder as glabels-data lays it out: what cannot be laid out on one
  // grid is left out, a broken file is skipped, equal parts share a sheet.
  testing_support::TempFolder dir;
  testing_support::TempFolder::Write(dir / "paper-sizes.xml", R"(<?xml version="1.0"?>
<Glabels-paper-sizes>
  <Paper-size id="A4" _name="A4" width="210mm" height="297mm"/>
  <Paper-size id="A6" _name="A6" width="105mm" height="148mm"/>
</Glabels-paper-sizes>
)");
  testing_support::TempFolder::Write(dir / "acme-templates.xml", R"(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="Acme" part="R40" size="A4" _description="Round labels">
    <Label-round id="0" radius="20mm" waste="0mm">
      <Layout nx="4" ny="6" x0="15mm" y0="13.5mm" dx="46mm" dy="46mm"/>
    </Label-round>
  </Template>
  <Template brand="Acme" part="R40-B" equiv="R40"/>
  <Template brand="Acme" part="Q1" size="Other" width="4in" height="6in" _description="Shipping">
    <Label-rectangle id="0" width="288pt" height="432" round="0.125in">
      <Layout nx="1" ny="1" x0="0" y0="0"/>
    </Label-rectangle>
  </Template>
  <Template brand="Acme" part="A6X2" size="A6" _description="A6">
    <Label-rectangle id="0" width="105mm" height="74mm">
      <Layout nx="1" ny="2" x0="0mm" y0="0mm" dx="105mm" dy="74mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Acme" part="TWO" size="A4" _description="Two layouts">
    <Label-rectangle id="0" width="50mm" height="20mm">
      <Layout nx="1" ny="2" x0="0mm" y0="0mm" dx="50mm" dy="20mm"/>
      <Layout nx="1" ny="2" x0="100mm" y0="0mm" dx="50mm" dy="20mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Acme" part="WIDE" size="A4" _description="Off the paper">
    <Label-rectangle id="0" width="110mm" height="20mm">
      <Layout nx="2" ny="1" x0="0mm" y0="0mm" dx="110mm" dy="20mm"/>
    </Label-rectangle>
  </Template>
</Glabels-templates>
)");
  testing_support::TempFolder::Write(dir / "broken-templates.xml", "<Glabels-templates><Template brand=");
  const std::vector<StockSheet> sheets = ReadGlabelsFolder(dir.Path());
  std::vector<std::string> names;
  for (const StockSheet& s : sheets) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Acme R40", "Acme Q1", "Acme A6X2", "Acme R40-B"}));
  ASSERT_EQ(sheets.size(), 4u);
  const StockSheet& round = sheets[0];
  EXPECT_EQ(round.shape, LabelShape::Round);
  EXPECT_EQ(round.source, SheetSource::Glabels);
  EXPECT_EQ(round.paper.paperSize, paper::kA4);
  EXPECT_NEAR(round.labelWidth, 40 * kMm, 1e-6);
  EXPECT_NEAR(round.leftMargin, 15 * kMm, 1e-6);
  EXPECT_NEAR(round.verticalPitch, 46 * kMm, 1e-6);
  // Points without a unit, inches, and a paper of its own size.
  EXPECT_NEAR(sheets[1].labelWidth, 4 * 1440, 1e-6);
  EXPECT_NEAR(sheets[1].labelHeight, 6 * 1440, 1e-6);
  EXPECT_NEAR(sheets[1].cornerRadius, 0.125 * 1440, 1e-6);
  EXPECT_EQ(sheets[1].paper.paperSize, paper::kCustom);
  EXPECT_EQ(sheets[1].paper.customWidth, 4 * 1440);
  EXPECT_EQ(sheets[2].paper.customHeight, std::lround(148 * kMm));
  EXPECT_EQ(sheets[3].labelWidth, round.labelWidth);
}

TEST(LabelSheet, CollatedCopiesRepeatTheWholeRunFromANewSheet) {
  struct Case {
    const char* option;
    std::vector<std::string> texts;
    std::vector<size_t> sheets;
  };
  const Case cases[] = {
      {"", {"N1", "N1", "N2", "N2", "N3", "N3"}, {0, 0, 0, 0, 0, 0}},
      {"collate", {"N1", "N2", "N3", "N1", "N2", "N3"}, {0, 0, 0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    const Sheets s = LaySheets(3, "2", c.option, {{"POSICAO", {Variant(22.0)}}});
    std::vector<std::string> texts;
    std::vector<size_t> sheets;
    for (const auto& t : s.texts) texts.push_back(t.text), sheets.push_back(t.sheet);
    if (std::string(c.option).empty()) {
      // From position 22: three labels on the first sheet, three on the next.
      EXPECT_EQ(sheets, (std::vector<size_t>{0, 0, 0, 1, 1, 1}));
      continue;
    }
    EXPECT_EQ(texts, c.texts) << c.option;
    EXPECT_EQ(sheets, c.sheets) << c.option;
    // The second copy starts at position 1 of its own sheet.
    EXPECT_NEAR(s.texts[3].x, 150, kModuleStep / 2);
    EXPECT_NEAR(s.texts[3].y, 0.5 * kMm + 100, kModuleStep / 2);
  }
}

TEST(LabelSheet, RoundLabelsAndRoundedCornersOutlinedAsTheStockIs) {
  const Sheets round = LaySheets(1, "1", "outline\n  shape round", {}, "a4-3x8");
  const auto& edge = std::get<BoxItem>(round.doc.pages[0].items[0]);
  EXPECT_TRUE(edge.ellipse);
  const Sheets stock = LaySheets(1, "1", "outline", {}, "\"Avery L7160\"");
  const auto& corner = std::get<BoxItem>(stock.doc.pages[0].items[0]);
  EXPECT_FALSE(corner.ellipse);
  EXPECT_NEAR(corner.cornerRadius, 2 * kMm, 1e-6);
  EXPECT_EQ(stock.boxes, 21u);
}

// Where each word of a PDF's first page starts, in millimetres, read back by pdftotext.
std::map<std::string, std::pair<double, double>> WordsOfFirstPage(const Document& doc) {
  testing_support::TempFolder dir;
  const std::string pdf = dir / "sheet.pdf";
  testing_support::TempFolder::Write(pdf, RenderPdf(doc));
  const std::string html =
      testing_support::Shell("pdftotext -bbox -f 1 -l 1 " + testing_support::Quote(pdf) + " - 2>&1");
  const std::regex word(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>)re");
  std::map<std::string, std::pair<double, double>> out;
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it)
    out[(*it)[3]] = {std::stod((*it)[1]) * 25.4 / 72, std::stod((*it)[2]) * 25.4 / 72};
  return out;
}

TEST(SheetCatalogue, PrintedLabelsStandWhereTheVendorsGeometryPutsThem) {
  // One built-in part and one of glabels-data (installed by the setup),
  // against the geometry their vendors publish, in millimetres.
  ASSERT_NE(GlabelsFolder(), "") << "glabels-data is not installed (scripts/setup.sh installs it)";
  struct Case {
    const char* sheet;
    SheetSource source;
    int columns, rows;
    double left, top, hPitch, vPitch;
  };
  const Case cases[] = {
      {"\"Avery L7160\"", SheetSource::BuiltIn, 3, 7, 7.21, 15.15, 66.04, 38.1},
      {"\"Apli 1285\"", SheetSource::BuiltIn, 3, 7, 0, 0.1, 70, 42.4},
      {"\"Avery L7654\"", SheetSource::BuiltIn, 4, 10, 9.75, 21.5, 48.26, 25.4},
      // 3 x 12 labels of 70 x 24.75 mm cover the A4 paper whole: no margin to guess.
      {"\"Ascom ABP-519\"", SheetSource::Glabels, 3, 12, 0, 0, 70, 24.75},
  };
  // Where a word starts inside its label: the same text on a sheet of one
  // label at the paper's corner.
  const auto origin = WordsOfFirstPage(LaySheets(1, "1", "", {}, "a4-1x1").doc).at("N1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    const StockSheet* stock = FindStockSheet(std::string(c.sheet).substr(1, std::strlen(c.sheet) - 2));
    ASSERT_TRUE(stock);
    EXPECT_EQ(stock->source, c.source);
    const int count = c.columns * c.rows;
    const auto words = WordsOfFirstPage(LaySheets(count, "1", "", {}, c.sheet).doc);
    for (int p = 0; p < count; ++p) {
      const auto at = words.find("N" + std::to_string(p + 1));
      ASSERT_NE(at, words.end()) << p + 1;
      EXPECT_NEAR(at->second.first - origin.first, c.left + (p % c.columns) * c.hPitch, 0.5) << p + 1;
      EXPECT_NEAR(at->second.second - origin.second, c.top + (p / c.columns) * c.vPitch, 0.5) << p + 1;
    }
  }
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
