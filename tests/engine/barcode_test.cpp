// Barcodes: check digits, the template's barcode objects, values that cannot
// be encoded, the symbol's geometry, and every symbology read back from a
// rendered page by real decoders (zbarimg; zxing-cpp for the 2-D symbols zbar
// does not read).
#include "engine/paint/barcode.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <sstream>

#include "engine/layout/layout.h"
#include "engine/paint/render.h"
#include "engine/template/template_loader.h"
#include "core/error.h"
#include "core/regional.h"
#include "report_fixture.h"

namespace tarvonel::engine {
namespace {

using testing_support::Quote;
using testing_support::Shell;
using testing_support::TempFolder;

// Runs the action and returns the description of the Error it throws, which must carry the
// invalid-barcode number. When nothing is thrown it returns "(no error)", so a comparison against
// an expected reason fails and shows that text. An exception of any other type is not caught here
// and reaches the test framework.
std::string Reason(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kInvalidBarcode);
    return e.Description();
  }
  return "(no error)";
}

// Each case's expected value is either the full value with its check digit or the refusal text.
// For example, 950110153000 gets weights 1,3,1,3… from the left: 9+15+0+3+1+0+1+15+3+0+0+0 = 47,
// and (10 − 47 mod 10) mod 10 = 3, giving 9501101530003.
TEST(CheckDigit, ComputedWhenLeftOutAndCheckedWhenGiven) {
  struct Case {
    Symbology symbology;
    const char* value;
    const char* expected;  // the full value, or the reason it is refused
  };
  const Case cases[] = {
      {Symbology::Ean13, "950110153000", "9501101530003"},
      {Symbology::Ean13, "9501101530003", "9501101530003"},
      {Symbology::Ean13, "5601234567890", "o dígito de controlo está errado: é 0 e devia ser 2"},
      {Symbology::Ean13, "95011015300", "o EAN-13 leva 12 algarismos, ou 13 com o dígito de controlo, e o valor tem 11 algarismos"},
      {Symbology::Ean13, "95011015300O", "o EAN-13 leva 12 algarismos, ou 13 com o dígito de controlo, e o valor tem outros caracteres"},
      {Symbology::Ean8, "9638507", "96385074"},
      {Symbology::Ean8, "96385075", "o dígito de controlo está errado: é 5 e devia ser 4"},
      {Symbology::UpcA, "03600029145", "036000291452"},
      {Symbology::UpcA, "036000291452", "036000291452"},
      {Symbology::UpcA, "036000291453", "o dígito de controlo está errado: é 3 e devia ser 2"},
      {Symbology::Itf14, "1540014128876", "15400141288763"},
      {Symbology::Itf14, "15400141288760", "o dígito de controlo está errado: é 0 e devia ser 3"},
      {Symbology::Code128, "abc", "abc"},  // no check digit in the value
      // UPC-E: the check digit of the UPC-A it stands for (01200000345).
      {Symbology::UpcE, "0123450", "01234505"},
      {Symbology::UpcE, "01234505", "01234505"},
      {Symbology::UpcE, "01234504", "o dígito de controlo está errado: é 4 e devia ser 5"},
      {Symbology::UpcE, "0654321", "06543217"},  // ends in 1: 06500000432
      {Symbology::UpcE, "2123450", "o UPC-E começa pelo sistema de numeração 0 ou 1, e o valor começa por 2"},
      {Symbology::UpcE, "012345", "o UPC-E leva 7 algarismos, ou 8 com o dígito de controlo, e o valor tem 6 algarismos"},
      // Add-ons stay as given after the main part's check digit.
      {Symbology::Ean13, "978020137962+51995", "9780201379624+51995"},
      {Symbology::Ean13, "9771234567003+05", "9771234567003+05"},
      {Symbology::UpcA, "03600029145+12", "036000291452+12"},
      {Symbology::Ean13, "978020137962+123", "o suplemento depois de \"+\" leva 2 ou 5 algarismos (EAN-2, EAN-5), e o valor tem \"123\""},
      {Symbology::Ean13, "978020137962+", "o suplemento depois de \"+\" leva 2 ou 5 algarismos (EAN-2, EAN-5), e o valor tem \"\""},
      {Symbology::Ean8, "9638507+12", "o EAN-8 não leva suplemento (o que vem depois de \"+\")"},
      {Symbology::Ean13, "9780201379625+51995", "o dígito de controlo está errado: é 5 e devia ser 4"},
  };
  // The returned value and the thrown description go into one string, so a single comparison
  // covers both accepted and refused inputs. A case that throws where a value was expected fails
  // with the reason shown.
  for (const Case& c : cases) {
    std::string got;
    try {
      got = WithCheckDigit(c.symbology, c.value);
    } catch (const Error& e) {
      got = e.Description();
    }
    EXPECT_EQ(got, c.expected) << SymbologyName(c.symbology) << " " << c.value;
  }
}

Template Parse(const std::string& objects) {
  return ParseTemplate("tarvonel-template 1\ntable T\narea details {\n  section {\n    height 2000\n" + objects +
                           "  }\n}\n",
                       "etiqueta.rpt");
}

TEST(BarcodeTemplate, EverySymbologyHasItsKeyword) {
  std::string objects;
  // Adds one barcode object per symbology, in the order Symbologies() lists them, so object i can
  // be matched against entry i below.
  for (const SymbologyNames& s : Symbologies()) objects += std::string("    barcode 0 0 3000 900 ") + s.keyword + " T.Codigo\n";
  const Template t = Parse(objects);
  const auto& parsed = t.areas.at(0).sections.at(0).objects;
  ASSERT_EQ(parsed.size(), Symbologies().size());
  for (size_t i = 0; i < parsed.size(); ++i) {
    EXPECT_EQ(parsed[i].symbology, Symbologies()[i].symbology);
    EXPECT_EQ(parsed[i].pos.line, static_cast<int>(6 + i));
    EXPECT_FALSE(parsed[i].humanReadable);
  }
  // A bare "human-readable" counts as yes, "yes" turns it on and "no" turns it off. Without the
  // block, as in the loop above, it stays off.
  const Template on = Parse("    barcode 0 0 3000 900 ean13 T.C {\n      human-readable\n    }\n"
                            "    barcode 0 0 3000 900 ean13 T.C {\n      human-readable yes\n    }\n"
                            "    barcode 0 0 3000 900 ean13 T.C {\n      human-readable no\n    }\n");
  const auto& o = on.areas.at(0).sections.at(0).objects;
  EXPECT_TRUE(o.at(0).humanReadable);
  EXPECT_TRUE(o.at(1).humanReadable);
  EXPECT_FALSE(o.at(2).humanReadable);
}

TEST(BarcodeTemplate, BrokenObjectsNameLineAndColumn) {
  // The parser's message lists the keywords in exactly this order and wording, so a new symbology
  // or a reordering has to change this string too.
  const std::string kinds =
      "\"ean13\", \"ean8\", \"upca\", \"code39\", \"code128\", \"gs1-128\", \"itf14\", \"datamatrix\", \"pdf417\", \"qr\", \"upce\", \"code93\", \"codabar\", \"i2of5\", \"gs1-datamatrix\" ou \"gs1-qr\"";
  struct Case {
    const char* objects;
    const char* where;
    std::string message;
  };
  // Columns are counted from 1 on the line "    barcode 0 0 3000 900 …". The four spaces take
  // columns 1 to 4, "barcode" takes 5 to 11, "3000" takes 17 to 20 and "900" takes 22 to 24, so
  // the symbology keyword starts at 26. With the height left out, "ean13" falls at 22, where the
  // height was expected.
  const Case cases[] = {
      {"    barcode 0 0 3000 900 ean14 T.Codigo\n", "linha 6, coluna 26",
       "esperado: o tipo de código (" + kinds + "), encontrado \"ean14\""},
      {"    barcode 0 0 3000 900 EAN13 T.Codigo\n", "linha 6, coluna 26",
       "esperado: o tipo de código (" + kinds + "), encontrado \"EAN13\""},
      {"    barcode 0 0 3000 900 T.Codigo\n", "linha 6, coluna 26",
       "esperado: o tipo de código (" + kinds + "), encontrado \"T.Codigo\""},
      {"    barcode 0 0 3000 900 qr\n", "linha 6, coluna 28",
       "esperado: a origem do campo (Tabela.Coluna, ?Parâmetro, print-date, page-number ou page-count) em "
       "\"barcode\", encontrado o fim da linha"},
      {"    barcode 0 0 3000 900 qr \"fixo\"\n", "linha 6, coluna 29",
       "esperado: a origem do campo (Tabela.Coluna, ?Parâmetro, print-date, page-number ou page-count), "
       "encontrado \"fixo\""},
      {"    barcode 0 0 3000 900 code39 X.Codigo\n", "linha 6, coluna 33",
       "esperado: uma tabela declarada com \"table\", encontrado \"X\""},
      {"    barcode 0 0 3000 ean13 T.Codigo\n", "linha 6, coluna 22",
       "esperado: um número inteiro (a altura em twips), encontrado \"ean13\""},
      {"    barcode 0 0 3000 900 ean13 T.Codigo {\n      human-readable maybe\n    }\n", "linha 7, coluna 22",
       "esperado: \"yes\", \"no\" ou o fim da linha, encontrado \"maybe\""},
      {"    barcode 0 0 3000 900 ean13 T.Codigo {\n      human-readable yes no\n    }\n", "linha 7, coluna 26",
       "esperado: o fim da linha depois de \"human-readable\", encontrado \"no\""},
  };
  for (const Case& c : cases) {
    try {
      Parse(c.objects);
      ADD_FAILURE() << "loaded " << c.objects;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), err::kInvalidTemplate);
      EXPECT_EQ(e.Description(), std::string("Modelo inválido etiqueta.rpt, ") + c.where + ": " + c.message);
    }
  }
}

// The fixed print date, the Portuguese regional settings and the caller's metrics make the layout
// repeat exactly. No parameters are passed.
Document Lay(const Template& t, const DataSet& d, FontMetrics& metrics) {
  static const Regional regional = Regional::Portuguese();
  LayoutContext ctx;
  ctx.metrics = &metrics;
  ctx.regional = &regional;
  ctx.printDate = MakeDate(2024, 5, 17);
  return LayoutReport(t, d, {}, ctx);
}

// Builds a data set with one column, T.Codigo, and one row that holds the value as a string.
DataSet OneValue(const std::string& value) {
  DataSet d;
  d.columns = {{"T", "Codigo"}};
  d.rows.push_back({Variant(value)});
  return d;
}

// Returns, in page order, the barcode items of one page. Text and other items are skipped.
std::vector<const BarcodeItem*> Barcodes(const Document& doc, size_t page = 0) {
  std::vector<const BarcodeItem*> out;
  for (const auto& item : doc.pages.at(page).items)
    if (const auto* b = std::get_if<BarcodeItem>(&item)) out.push_back(b);
  return out;
}

TEST(BarcodeValue, ThatCannotBeEncodedStopsTheReportNamingObjectFieldAndValue) {
  struct Case {
    const char* keyword;
    std::string value;
    std::string reason;
  };
  const Case cases[] = {
      {"ean13", "12345", "o EAN-13 leva 12 algarismos, ou 13 com o dígito de controlo, e o valor tem 5 algarismos"},
      {"ean13", "9501101530004", "o dígito de controlo está errado: é 4 e devia ser 3"},
      {"ean8", "9501-101", "o EAN-8 leva 7 algarismos, ou 8 com o dígito de controlo, e o valor tem outros caracteres"},
      {"upca", "036000291453", "o dígito de controlo está errado: é 3 e devia ser 2"},
      {"itf14", "154001412887", "o ITF-14 leva 13 algarismos, ou 14 com o dígito de controlo, e o valor tem 12 algarismos"},
      {"code39", "c0001", "o Code 39 só codifica algarismos, letras maiúsculas sem acento, o espaço e - . $ / + %, e o "
                          "valor tem \"c\""},
      {"code39", "AÇÃO", "o Code 39 só codifica algarismos, letras maiúsculas sem acento, o espaço e - . $ / + %, e o "
                         "valor tem \"Ç\""},
      {"code128", "C0001 北京", "o Code 128 só codifica os caracteres do Latim-1 (ISO 8859-1), e o valor tem \"北\""},
      {"gs1-128", "0109501101530003", "o GS1-128 leva identificadores de aplicação entre parênteses, como (01)09501101530003"},
      {"gs1-128", "(01)09501101530004", "não dá um símbolo GS1-128 conforme à norma (libzint: Warning 261: AI (01) "
                                        "position 14: Bad checksum '4', expected '3')"},
      {"gs1-128", "(99)", "tem caracteres ou dados que o GS1-128 não codifica (libzint: Error 258: Empty data field in "
                          "input data)"},
      {"qr", std::string(8000, '7'), "é longo demais para um símbolo QR Code (libzint: Error 561: Input too long for "
                                     "selected error correction level)"},
      {"datamatrix", std::string(4000, 'x'), "é longo demais para um símbolo DataMatrix (libzint: Error 760: Data too "
                                             "long to fit in symbol)"},
      {"upce", "01234504", "o dígito de controlo está errado: é 4 e devia ser 5"},
      {"ean13", "978020137962+5199", "o suplemento depois de \"+\" leva 2 ou 5 algarismos (EAN-2, EAN-5), e o valor "
                                     "tem \"5199\""},
      {"code93", "Ação", "o Code 93 só codifica os caracteres ASCII, e o valor tem \"ç\""},
      {"codabar", "A40156", "o Codabar leva as letras de início e de fim (A a D) nas duas pontas, ou em nenhuma"},
      {"codabar", "A40X56B", "o Codabar só codifica algarismos e - $ : / . + entre as letras de início e de fim, e o "
                             "valor tem \"X\""},
      {"i2of5", "12A4", "o Interleaved 2 of 5 só codifica algarismos"},
      {"gs1-datamatrix", "0109501101530003", "o GS1 DataMatrix leva identificadores de aplicação entre parênteses, "
                                             "como (01)09501101530003"},
      {"gs1-qr", "(01)09501101530004", "não dá um símbolo GS1 QR Code conforme à norma (libzint: Warning 261: AI (01) "
                                       "position 14: Bad checksum '4', expected '3')"},
  };
  FixedFontMetrics metrics;
  for (const Case& c : cases) {
    const Template t = Parse(std::string("    text 0 0 1000 200 \"Código\"\n    barcode 100 300 4000 1200 ") +
                             c.keyword + " T.Codigo {\n      name \"CodigoArtigo\"\n    }\n");
    // A long value shows its first 60 characters.
    const std::string shown = c.value.size() > 60 ? c.value.substr(0, 60) + "…" : c.value;
    const std::string got = Reason([&] { Lay(t, OneValue(c.value), metrics); });
    std::string symbology;
    // Looks up the display name for the keyword so the expected message can be built. If the
    // keyword had no entry, the name would stay empty and the comparison would fail.
    for (const SymbologyNames& s : Symbologies())
      if (std::string(s.keyword) == c.keyword) symbology = s.name;
    EXPECT_EQ(got, "O código de barras \"CodigoArtigo\" (" + symbology +
                       ", linha 7, coluna 5 de etiqueta.rpt) não pode codificar o valor \"" + shown +
                       "\" do campo T.Codigo: " + c.reason + ".")
        << c.keyword;
  }
}

// The empty string and the null row both lay out without throwing. Each resulting barcode item has
// no bars.
TEST(BarcodeValue, EmptyOrNullPrintsNoSymbol) {
  FixedFontMetrics metrics;
  const Template t = Parse("    barcode 0 0 3000 900 ean13 T.Codigo\n");
  DataSet d = OneValue("");
  d.rows.push_back({Variant(Null{})});
  const Document doc = Lay(t, d, metrics);
  for (const BarcodeItem* b : Barcodes(doc)) EXPECT_TRUE(b->bars.empty());
}

TEST(BarcodeValue, SameSymbolWhicheverWayTheValueIsWritten) {
  FixedFontMetrics metrics;
  // Lays out one barcode from the given value and returns its bar rectangles as plain arrays, so
  // whole symbols can be compared with one equality check.
  const auto bars = [&](const std::string& keyword, const Variant& value) {
    const Template t = Parse("    barcode 0 0 4000 1200 " + keyword + " T.Codigo\n");
    DataSet d;
    d.columns = {{"T", "Codigo"}};
    d.rows.push_back({value});
    const Document doc = Lay(t, d, metrics);
    std::vector<std::array<double, 4>> out;
    for (const Rect& r : Barcodes(doc).at(0)->bars) out.push_back({r.x, r.y, r.width, r.height});
    return out;
  };
  // GS1 identifiers in brackets or parentheses; an EAN with or without its
  // check digit, or from a number column.
  EXPECT_EQ(bars("gs1-128", Variant("[01]09501101530003[10]LOTE7")), bars("gs1-128", Variant("(01)09501101530003(10)LOTE7")));
  EXPECT_EQ(bars("ean13", Variant("560123456789")), bars("ean13", Variant("5601234567892")));
  // A number column holding 5601234567892.0 encodes the same as the digit string.
  EXPECT_EQ(bars("ean13", Variant(5601234567892.0)), bars("ean13", Variant("5601234567892")));
  // A value with different data gives different bars, which shows the equalities above are not
  // trivially true.
  EXPECT_NE(bars("ean13", Variant("560123456788")), bars("ean13", Variant("5601234567892")));
}

// Quiet zones in modules on the left and right, by the symbology's standard.
struct Geometry {
  const char* keyword;
  const char* value;
  // The number of modules of clear space each symbology's standard requires on each side.
  double quietLeft, quietRight;
};

// For each symbology, the module must be a whole multiple of kModuleStep. Every bar's left edge
// must fall on the page's step grid, and every width must be a whole number of modules. The
// drawing must keep the required quiet zones inside the box.
TEST(BarcodeGeometry, WholeStepModulesQuietZonesInsideTheBox) {
  const Geometry cases[] = {
      {"ean13", "950110153000", 11, 7}, {"ean8", "9501101", 7, 7},     {"upca", "03600029145", 9, 9},
      {"code39", "ABC-12", 10, 10},     {"code128", "C0001", 10, 10},  {"gs1-128", "(01)09501101530003", 10, 10},
      {"itf14", "1540014128876", 15, 15},  // 10 of quiet zone inside 5 of bearer bar
      {"datamatrix", "C0001", 1, 1},    {"pdf417", "C0001", 2, 2},     {"qr", "C0001", 4, 4},
  };
  FixedFontMetrics metrics;
  for (const Geometry& g : cases) {
    SCOPED_TRACE(g.keyword);
    // The box starts off the module grid (page margin 360 + 101).
    const Template t = Parse(std::string("    barcode 101 50 4000 1500 ") + g.keyword + " T.Codigo\n");
    const Document doc = Lay(t, OneValue(g.value), metrics);
    const BarcodeItem& b = *Barcodes(doc).at(0);
    ASSERT_FALSE(b.bars.empty());
    // The module is at least one step and, by the remainder test that follows, a whole number of
    // steps.
    EXPECT_GE(b.module, kModuleStep);
    EXPECT_NEAR(std::remainder(b.module, kModuleStep), 0, 1e-6) << b.module;
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9, dataLeft = 1e9, dataRight = -1e9;
    for (const Rect& r : b.bars) {
      // Every edge on the page's grid of steps: no module is split between dots.
      EXPECT_NEAR(std::remainder(b.x + r.x, kModuleStep), 0, 1e-6);
      EXPECT_NEAR(std::remainder(r.width, b.module), 0, 1e-6);
      left = std::min(left, r.x);
      right = std::max(right, r.x + r.width);
      top = std::min(top, r.y);
      bottom = std::max(bottom, r.y + r.height);
      // Bars no wider than three modules are taken as data bars. An ITF-14 bearer bar is wider, so
      // it is left out of the data extent.
      if (r.width <= 3 * b.module + 1e-6) {  // not an ITF-14 bearer bar
        dataLeft = std::min(dataLeft, r.x);
        dataRight = std::max(dataRight, r.x + r.width);
      }
    }
    if (std::string(g.keyword) == "itf14") {
      // The bearer box stands round the quiet zones.
      EXPECT_GE(left, -1e-6);
      EXPECT_LE(right, b.width + 1e-6);
      // Between the bearer bar's outer edge and the first data bar there are 15 modules: 5 of
      // bearer and 10 of quiet zone. The same holds on the right.
      EXPECT_NEAR(dataLeft - left, 15 * b.module, 1e-6);
      EXPECT_NEAR(right - dataRight, 15 * b.module, 1e-6);
      continue;
    }
    EXPECT_GE(left, g.quietLeft * b.module - 1e-6);
    EXPECT_LE(right, b.width - g.quietRight * b.module + 1e-6);
    EXPECT_GE(top, -1e-6);
    EXPECT_LE(bottom, b.height + 1e-6);
    // Matrix rows must also start on the grid vertically. Linear bars without text run from the
    // top of the box to its bottom.
    if (IsTwoDimensional(b.symbology)) {
      EXPECT_NEAR(std::remainder(b.y + top, kModuleStep), 0, 1e-6) << "rows on the grid too";
    } else {
      EXPECT_NEAR(bottom - top, b.height, 1e-6) << "linear bars fill the box's height";
    }
  }
}

// Wherever a box starts on the page and however wide it is, the symbol stays
// inside it: moving it onto the grid of steps must not push it out, and it
// keeps to the grid whenever the box leaves room to. An ITF-14's bearer box
// spans the whole symbol, so its bars show every place the symbol takes.
TEST(BarcodeGeometry, TheGridOfStepsNeverPushesTheSymbolOutOfItsBox) {
  const std::string value = "1540014128876";
  // Encoding into a very large box fixes the symbol's width in modules. The width is the bars'
  // extent divided by the module, rounded.
  const double modules = [&] {  // the symbol's width in modules
    const BarcodeSymbol one = EncodeBarcode(Symbology::Itf14, value, 100000, 100000, false);
    double left = 1e9, right = -1e9;
    for (const Rect& r : one.bars) left = std::min(left, r.x), right = std::max(right, r.x + r.width);
    return std::round((right - left) / one.module);
  }();
  // The symbol's width at a module of one step. Multiples of this width fit exactly, and the extra
  // amounts added below leave some slack.
  const double whole = modules * kModuleStep;
  // Boxes of whole steps a module leave no slack; the others some.
  for (const double width : {whole * 3, whole * 3 + 1.1, whole * 7, whole * 7 + 2.3, whole * 7 + kModuleStep - 0.2})
    for (const double boxX : {0.0, 0.7, 2.3, 2.5, 4.1}) {
      SCOPED_TRACE("box of " + std::to_string(width) + " at " + std::to_string(boxX));
      // Calls the encoder directly with the box's page x. The height is large and there is no
      // human-readable text, so only horizontal placement is tested.
      const BarcodeSymbol b = EncodeBarcode(Symbology::Itf14, value, width, 20000, false, boxX);
      ASSERT_FALSE(b.bars.empty());
      double left = 1e9, right = -1e9;
      for (const Rect& r : b.bars) left = std::min(left, r.x), right = std::max(right, r.x + r.width);
      EXPECT_GE(left, -1e-6);
      EXPECT_LE(right, width + 1e-6);
      // The grid is required only when at least one step of slack is left. With less slack,
      // keeping inside the box wins.
      if (width - (right - left) >= kModuleStep) {
        EXPECT_NEAR(std::remainder(boxX + left, kModuleStep), 0, 1e-6) << "off the grid with room for it";
      }
    }
}

// EAN-13 text comes as three pieces: the leading digit, then two groups of six digits.
TEST(BarcodeGeometry, HumanReadableTextSitsWhereTheSymbologyPutsIt) {
  FixedFontMetrics metrics;
  const Template t = Parse(
      "    barcode 0 0 4000 1500 ean13 T.Codigo {\n      human-readable\n    }\n");
  const Document doc = Lay(t, OneValue("950110153000"), metrics);
  std::vector<const TextItem*> texts;
  for (const auto& item : doc.pages.at(0).items)
    if (const auto* t = std::get_if<TextItem>(&item)) texts.push_back(t);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->text, "9");
  EXPECT_EQ(texts[1]->text, "501101");
  EXPECT_EQ(texts[2]->text, "530003");
  const BarcodeItem& b = *Barcodes(doc).at(0);
  double firstBar = 1e9, dataBarBottom = 1e9, guardBottom = 0;
  for (const Rect& r : b.bars) {
    firstBar = std::min(firstBar, b.x + r.x);
    dataBarBottom = std::min(dataBarBottom, b.y + r.y + r.height);
    guardBottom = std::max(guardBottom, b.y + r.y + r.height);
  }
  // The tallest bars, the guards, reach lower than the shortest ones, the data bars that the
  // digits sit under.
  EXPECT_GT(guardBottom, dataBarBottom) << "the guard bars reach down between the digit groups";
  // The leading digit in the left quiet zone, the groups under the bars.
  EXPECT_LE(texts[0]->x + texts[0]->width, firstBar);
  EXPECT_GT(texts[1]->x, firstBar);
  EXPECT_GT(texts[2]->x, texts[1]->x + texts[1]->width);
  for (const TextItem* text : texts) {
    EXPECT_GT(text->baseline, dataBarBottom);
    EXPECT_LE(text->baseline, b.y + b.height + 1e-6);
    EXPECT_GT(text->font.size, 4) << "digits sized to the bars";
  }

  // Code 128: one line centred under the bars; QR: no text at all.
  const Template others = Parse(
      "    barcode 0 0 4000 1500 code128 T.Codigo {\n      human-readable\n    }\n"
      "    barcode 0 1600 1500 1500 qr T.Codigo {\n      human-readable\n    }\n");
  const Document both = Lay(others, OneValue("C0001"), metrics);
  texts.clear();
  for (const auto& item : both.pages.at(0).items)
    if (const auto* t = std::get_if<TextItem>(&item)) texts.push_back(t);
  // Only the Code 128 produces text. The QR asks for human-readable text too but gets none.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "C0001");
  // The page margin is 360 and the box is 4000 wide, so the text's centre should be at 360 + 2000,
  // within one step.
  EXPECT_NEAR(texts[0]->x + texts[0]->width / 2, 360 + 2000, kModuleStep);
  EXPECT_LE(texts[0]->baseline, 360 + 1500 + 1e-6);
}

// Every symbology on a page of its own, read back from the rendered page.
struct Readback {
  const char* keyword;
  const char* value;
  const char* zbar;   // what zbarimg --raw reads, or null where zbar cannot read it
  const char* zxing;  // format and text that zxing-cpp reads
};

// The order matters: entry i lays out on page i, and the test that checks crisp modules takes the
// last entry as the QR. The GS1-128 expectation is split into two literals because "\x1d" followed
// by "1" would otherwise be read as a longer hex escape.
const Readback kReadbacks[] = {
    {"ean13", "950110153000", "9501101530003", "EAN13 9501101530003"},
    {"ean8", "9501101", "95011011", "EAN8 95011011"},
    {"upca", "036000291452", "036000291452", "UPCA 036000291452"},
    {"code39", "TARVONEL-39", "TARVONEL-39", "Code39 TARVONEL-39"},
    {"code128", "C0001/2024", "C0001/2024", "Code128 C0001/2024"},
    {"gs1-128", "(01)09501101530003(10)LOTE7(17)261231", "010950110153000310LOTE7\x1d" "17261231",
     "Code128 010950110153000310LOTE7\x1d" "17261231"},
    {"itf14", "1540014128876", "15400141288763", "ITF 15400141288763"},
    {"datamatrix", "Tarvonel DataMatrix C0001", nullptr, "DataMatrix Tarvonel DataMatrix C0001"},
    {"pdf417", "Tarvonel PDF417 C0001", nullptr, "PDF417 Tarvonel PDF417 C0001"},
    // Accented Latin-1 letters go through Code 128's FNC4, which zbar 0.23
    // does not apply (it reads "Agco-128").
    {"code128", "Ação-128", nullptr, "Code128 Ação-128"},
    // zbar gives a UPC-E as the UPC-A it stands for.
    {"upce", "0123450", "012000003455", "UPCE 01234505"},
    // Add-ons: zbar reads them as symbols of their own (EAN-2, EAN-5) only
    // when asked, and then not with the main symbol; zxing-cpp 1.4's Python
    // module reads the main symbol and leaves the add-on out.
    {"ean13", "978020137962+51995", nullptr, "EAN13 9780201379624"},
    {"upca", "03600029145+12", nullptr, "UPCA 036000291452"},
    {"code93", "TARVONEL-93/c", "TARVONEL-93/c", "Code93 TARVONEL-93/c"},
    // zxing-cpp leaves Codabar's start and stop letters out.
    {"codabar", "A40156B", "A40156B", "Codabar 40156"},
    {"codabar", "12345", "A12345A", "Codabar 12345"},
    {"i2of5", "1234567", "01234567", "ITF 01234567"},
    // zbar reads no DataMatrix; the GS1 QR's FNC1 it gives as the group separator.
    {"gs1-datamatrix", "(01)09501101530003(10)LOTE7", nullptr, "DataMatrix 010950110153000310LOTE7"},
    {"gs1-qr", "(01)09501101530003(10)LOTE7", "010950110153000310LOTE7", "QRCode 010950110153000310LOTE7"},
    {"qr", "https://exemplo.pt/c?id=C0001", "https://exemplo.pt/c?id=C0001", "QRCode https://exemplo.pt/c?id=C0001"},
};

// The document is laid out once for the whole suite and shared by every test. Each test gets its
// own temporary folder, because dir_ is a per-instance member.
class RenderedBarcodes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string sections;
    DataSet d;
    std::vector<Variant> row;
    for (const Readback& r : kReadbacks) {
      const std::string column = std::string("V") + std::to_string(d.columns.size());
      d.columns.push_back({"T", column});
      row.emplace_back(std::string(r.value));
      const std::string keyword = r.keyword;
      // QR, DataMatrix, PDF417 and the GS1 matrix kinds get a square 2600 box without text.
      // GS1-128 is linear, so it is excluded, and linear symbols get a 4600 × 1700 box with
      // human-readable text.
      const bool matrix = keyword == "qr" || keyword == "datamatrix" || keyword == "pdf417" ||
                          (keyword.rfind("gs1-", 0) == 0 && keyword != "gs1-128");
      // new-page-after puts every symbol on a page of its own. Each entry reads its own column,
      // V0, V1 and so on, from the single row.
      sections += std::string("  section {\n    height 3000\n    new-page-after\n    barcode 0 0 ") +
                  (matrix ? "2600 2600 " : "4600 1700 ") + r.keyword + " T." + column +
                  (matrix ? "\n" : " {\n      human-readable\n    }\n") + "  }\n";
    }
    d.rows.push_back(std::move(row));
    const Template t =
        ParseTemplate("tarvonel-template 1\ntable T\npage {\n  paper-size 256\n  custom-size 5400 3800\n}\n"
                      "area details {\n" + sections + "}\n", "todos.rpt");
    // Static, so the metrics exist for the rest of the program and outlive this function, not just
    // its call.
    static ShapedFontMetrics metrics;
    // Freed in TearDownTestSuite and set back to null.
    doc_ = new Document(Lay(t, d, metrics));
  }
  static void TearDownTestSuite() {
    delete doc_;
    doc_ = nullptr;
  }
  static Document* doc_;
  TempFolder dir_;
};
Document* RenderedBarcodes::doc_ = nullptr;

TEST_F(RenderedBarcodes, ZbarReadsEveryLinearSymbologyAndQrFromThePngPage) {
  // Page i must exist for every entry, since the tests index pages by entry position.
  ASSERT_GE(doc_->pages.size(), std::size(kReadbacks));
  ASSERT_NE(Shell("command -v zbarimg"), "") << "zbarimg (zbar-tools) is not installed";
  for (size_t i = 0; i < std::size(kReadbacks); ++i) {
    const Readback& r = kReadbacks[i];
    // Entries whose symbology zbar cannot read are skipped.
    if (!r.zbar) continue;
    SCOPED_TRACE(r.keyword);
    const auto png = dir_ / (std::string(r.keyword) + ".png");
    TempFolder::Write(png, RenderPng(*doc_, i, 300));
    // UPC-A read as such, not as the EAN-13 with a leading zero it also is.
    const std::string out = Shell("zbarimg --nodbus --raw -q -Supca.enable " + Quote(png) + " 2>/dev/null");
    EXPECT_EQ(out, std::string(r.zbar) + "\n");
  }
}

TEST_F(RenderedBarcodes, ZxingReadsEverySymbologyFromThePdfPage) {
  // zbar reads no DataMatrix nor PDF417: zxing-cpp reads them, and the rest again.
  const auto pdf = dir_ / "todos.pdf";
  TempFolder::Write(pdf, RenderPdf(*doc_));
  // With more than nine pages, pdftoppm numbers its images with two digits, p-01.pgm and so on.
  // The file name built in the loop follows that.
  Shell("pdftoppm -r 300 -gray " + Quote(pdf) + " " + Quote(dir_ / "p"));
  const std::string script = std::string(REPORTRT_FIXTURES) + "/read_barcodes.py";
  for (size_t i = 0; i < std::size(kReadbacks); ++i) {
    const Readback& r = kReadbacks[i];
    SCOPED_TRACE(r.keyword);
    char name[32];
    std::snprintf(name, sizeof name, "p-%02zu.pgm", i + 1);
    // The script prints the format and the text. Errors are sent to the same stream, so a failure
    // shows up in the compared output.
    const std::string out = Shell("/usr/bin/python3 " + Quote(script) + " " + Quote(dir_ / name) + " 2>&1");
    EXPECT_EQ(out, std::string(r.zxing) + "\n");
  }
}

TEST_F(RenderedBarcodes, ModulesPrintCrispAt300Dpi) {
  // The QR page as a 300 dpi image: inside the symbol every pixel is black or
  // white, with no grey of a module edge falling between two dots.
  const size_t qr = std::size(kReadbacks) - 1;
  const std::string png = dir_ / "qr.png";
  TempFolder::Write(png, RenderPng(*doc_, qr, 300));
  const BarcodeItem& b = *Barcodes(*doc_, qr).at(0);
  // Converts twips to pixels at 1440 twips per inch and 300 dpi, truncating. For example, 1440
  // twips becomes 300 px.
  const auto px = [](double twips) { return std::to_string(static_cast<int>(twips * 300 / 1440)); };
  // Given an image and a pixel rectangle, the script prints two counts inside that rectangle: dark
  // pixels, then grey ones.
  std::istringstream counts(Shell("/usr/bin/python3 " + Quote(std::string(REPORTRT_FIXTURES) + "/read_barcodes.py") +
                                  " " + Quote(png) + " " + px(b.x) + " " + px(b.y) + " " + px(b.width) + " " +
                                  px(b.height) + " 2>&1"));
  // Starting both counts at −1 means that if the script's output cannot be read, both checks fail.
  long dark = -1, grey = -1;
  counts >> dark >> grey;
  EXPECT_GT(dark, 1000);
  EXPECT_EQ(grey, 0);
}

}  // namespace
}  // namespace tarvonel::engine
