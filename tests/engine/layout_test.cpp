// Layout without a display: fixed font metrics (0.6 em per character,
// ascent 0.8 em, lines of 1.2 em) make every position predictable.
#include "engine/layout/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>

#include "engine/paint/render.h"
#include "engine/template/template_loader.h"
#include "engine/paint/text_shaping.h"
#include "core/error.h"
#include "core/text.h"
#include "report_fixture.h"

namespace tarvonel::engine {
namespace {

struct Laid {
  Document doc;
  std::vector<const TextItem*> Texts(size_t page) const {
    std::vector<const TextItem*> out;
    for (const auto& item : doc.pages.at(page).items)
      if (const auto* t = std::get_if<TextItem>(&item)) out.push_back(t);
    return out;
  }
};

Laid Lay(const std::string& body, const DataSet& data, ParameterValues params = {}) {
  static FixedFontMetrics metrics;
  static const Regional regional = Regional::Portuguese();
  const Template t = ParseTemplate("tarvonel-template 1\n" + body, "t.rpt");
  LayoutContext ctx;
  ctx.metrics = &metrics;
  ctx.regional = &regional;
  ctx.printDate = MakeDate(2024, 5, 17);
  return {LayoutReport(t, data, params, ctx)};
}

DataSet Rows(int n) {
  DataSet d;
  d.columns = {{"T", "Nome"}};
  for (int i = 1; i <= n; ++i) d.rows.push_back({Variant("N" + std::to_string(i))});
  return d;
}

// A page 2000 twips high: 100 margins, a 300 header, a 200 footer; 1400 for rows.
const char* kPaged = R"(table T
page {
  paper-size 256
  custom-size 3000 2000
  top-margin 100
  bottom-margin 100
  left-margin 100
  right-margin 100
}
area page-header {
  section {
    height 300
    text 0 0 2000 200 "Cabeçalho"
  }
}
area details {
  section {
    height 500
    field 0 0 2000 200 T.Nome
  }
}
area page-footer {
  section {
    height 200
    field 0 0 800 200 page-number {
      align right
    }
    field 1000 0 800 200 page-count
  }
}
)";

TEST(Layout, RowsBreakToNewPagesWithHeadersFootersAndPageNumbers) {
  const Laid l = Lay(kPaged, Rows(5));
  ASSERT_EQ(l.doc.pages.size(), 3u);  // 2 + 2 + 1 rows of 500 in 1400
  EXPECT_EQ(l.doc.size.width, 3000);
  for (size_t p = 0; p < 3; ++p) {
    const auto texts = l.Texts(p);
    EXPECT_EQ(texts.front()->text, "Cabeçalho");
    EXPECT_DOUBLE_EQ(texts.front()->y, 100);
    EXPECT_EQ(texts[texts.size() - 2]->text, std::to_string(p + 1));
    EXPECT_EQ(texts.back()->text, "3");
    EXPECT_DOUBLE_EQ(texts.back()->y, 2000 - 100 - 200);
    // Right-aligned: one character of 120 twips ends at the box's right edge.
    EXPECT_DOUBLE_EQ(texts[texts.size() - 2]->x, 100 + 800 - 120);
  }
  const auto first = l.Texts(0);
  EXPECT_EQ(first[1]->text, "N1");
  EXPECT_DOUBLE_EQ(first[1]->y, 400);
  EXPECT_DOUBLE_EQ(first[1]->baseline, 400 + 160);
  EXPECT_EQ(first[2]->text, "N2");
  EXPECT_DOUBLE_EQ(first[2]->y, 900);
  EXPECT_EQ(l.Texts(2)[1]->text, "N5");
}

// In printing order: on page 1 the report header comes first, then the page
// header, then the rows; later pages start with their page header.
TEST(Layout, TheReportHeaderPrintsAboveThePageHeaderOnTheFirstPage) {
  const std::string body = std::string(kPaged).replace(std::string(kPaged).find("area details"), 0, R"(area report-header {
  section {
    height 400
    text 0 0 2000 200 "Fatura"
  }
}
)");
  struct Case {
    int rows;
    std::vector<std::vector<std::pair<std::string, double>>> pages;  // texts and their tops
  } cases[] = {
      // 100 margin; 400 report header; 300 page header; rows of 500 from 800
      // down to the footer at 1700, then from 400.
      {3, {{{"Fatura", 100}, {"Cabeçalho", 500}, {"N1", 800}, {"1", 1700}, {"2", 1700}},
           {{"Cabeçalho", 100}, {"N2", 400}, {"N3", 900}, {"2", 1700}, {"2", 1700}}}},
      // No rows: the report header, then the page header.
      {0, {{{"Fatura", 100}, {"Cabeçalho", 500}, {"1", 1700}, {"1", 1700}}}},
  };
  for (const Case& c : cases) {
    const Laid l = Lay(body, Rows(c.rows));
    ASSERT_EQ(l.doc.pages.size(), c.pages.size()) << c.rows;
    for (size_t p = 0; p < c.pages.size(); ++p) {
      std::vector<std::pair<std::string, double>> seen;
      for (const TextItem* t : l.Texts(p)) seen.emplace_back(t->text, t->y);
      EXPECT_EQ(seen, c.pages[p]) << c.rows << " rows, page " << p + 1;
    }
  }
}

TEST(Layout, NoRowsStillGivesOnePageWithItsHeader) {
  const Laid l = Lay(kPaged, Rows(0));
  ASSERT_EQ(l.doc.pages.size(), 1u);
  EXPECT_EQ(l.Texts(0).front()->text, "Cabeçalho");
}

TEST(Layout, NewPageAfterTheLastRecordLeavesNoBlankPage) {
  std::string body = kPaged;
  body.replace(body.find("    height 500\n"), 15, "    height 500\n    new-page-after\n");
  struct Case {
    const char* footer;  // a report footer, or nothing
    size_t pages;
  };
  for (const Case& c : {Case{"", 3}, Case{"area report-footer {\n  section {\n    height 200\n"
                                            "    text 0 0 2000 200 \"Fim\"\n  }\n}\n", 4}}) {
    const Laid l = Lay(body + c.footer, Rows(3));
    ASSERT_EQ(l.doc.pages.size(), c.pages) << c.footer;
    for (size_t p = 0; p < c.pages; ++p) {
      const auto texts = l.Texts(p);
      // Every page holds its row (or the footer) and counts only real pages.
      EXPECT_EQ(texts[1]->text, p < 3 ? "N" + std::to_string(p + 1) : "Fim");
      EXPECT_EQ(texts.back()->text, std::to_string(c.pages));
    }
  }
}

TEST(Layout, TextIsCutToItsWidthUnlessItGrows) {
  const std::string body = R"(table T
area details {
  section {
    height 300
    field 0 0 600 240 T.Nome
    field 1000 0 600 240 T.Nome {
      grow
    }
  }
  section {
    height 100
    text 0 0 600 100 "depois"
  }
}
)";
  DataSet d;
  d.columns = {{"T", "Nome"}};
  d.rows.push_back({Variant("abcd efgh ij")});  // 12 characters of 120 twips; 5 fit in 600
  const Laid l = Lay(body, d);
  const auto texts = l.Texts(0);
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0]->text, "abcd ");
  EXPECT_EQ(texts[1]->text, "abcd");
  EXPECT_EQ(texts[2]->text, "efgh");
  EXPECT_EQ(texts[3]->text, "ij");
  EXPECT_DOUBLE_EQ(texts[3]->y, 360 + 2 * 240);
  // The grown section pushes the next one down: three lines of 240.
  EXPECT_DOUBLE_EQ(texts[4]->y, 360 + 720);
}

TEST(Layout, FieldsFormatValuesAndBarcodesGetBars) {
  const std::string body = R"(table T
parameter Desde {
  type date
}
area details {
  section {
    height 2000
    field 0 0 3000 200 T.Valor {
      decimals 2
    }
    field 0 200 3000 200 T.Data
    field 0 400 3000 200 ?Desde
    field 0 600 3000 200 print-date
    field 0 800 3000 200 T.Activo
    field 0 1000 3000 200 T.Nulo
    barcode 0 1200 3000 600 code128 T.Codigo
  }
}
)";
  DataSet d;
  d.columns = {{"T", "Valor"}, {"T", "Data"}, {"T", "Activo"}, {"T", "Nulo"}, {"T", "Codigo"}};
  d.rows.push_back({Variant(-1234567.891), Variant(MakeDate(2024, 2, 29)), Variant(true), Variant(Null{}), Variant("C0001")});
  const Laid l = Lay(body, d, {{ParameterKey("desde"), {Variant(MakeDate(2024, 1, 1))}}});
  const auto texts = l.Texts(0);
  ASSERT_EQ(texts.size(), 5u) << "the Null prints nothing";
  EXPECT_EQ(texts[0]->text, "-1.234.567,89");
  EXPECT_EQ(texts[1]->text, "29-02-2024");
  EXPECT_EQ(texts[2]->text, "01-01-2024");
  EXPECT_EQ(texts[3]->text, "17-05-2024");
  EXPECT_EQ(texts[4]->text, "Verdadeiro");
  const BarcodeItem* bar = nullptr;
  for (const auto& item : l.doc.pages[0].items)
    if (const auto* b = std::get_if<BarcodeItem>(&item)) bar = b;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->data, "C0001");
  EXPECT_GT(bar->bars.size(), 10u);
  for (const Rect& r : bar->bars) {
    EXPECT_GE(r.x, -0.01);
    EXPECT_LE(r.x + r.width, 3000.01);
  }
}

TEST(Layout, SubreportRowsFollowTheirMainRowAndPushTheNextOne) {
  const std::string body = R"(table V
area details {
  section {
    height 300
    field 0 0 1000 200 V.Doc
    subreport 500 200 2000 100 Linhas {
      pass V.Doc ?Doc
      table L
      parameter Doc {
        type string
      }
      select L.Doc = ?Doc
      area details {
        section {
          height 250
          field 0 0 1000 200 L.Artigo
        }
      }
    }
  }
}
)";
  DataSet main;
  main.columns = {{"V", "Doc"}};
  main.rows = {{Variant("D1")}, {Variant("D2")}};
  std::vector<std::string> asked;
  static FixedFontMetrics metrics;
  static const Regional regional = Regional::Portuguese();
  const Template t = ParseTemplate("tarvonel-template 1\n" + body, "t.rpt");
  LayoutContext ctx;
  ctx.metrics = &metrics;
  ctx.regional = &regional;
  ctx.subreportData = [&](const ReportObject& o, const Variant& link) {
    asked.push_back(o.name + ":" + link.AsString());
    DataSet d;
    d.columns = {{"L", "Artigo"}};
    const int n = link.AsString() == "D1" ? 3 : 1;
    for (int i = 0; i < n; ++i) d.rows.push_back({Variant(link.AsString() + "-A" + std::to_string(i))});
    return d;
  };
  const Document doc = LayoutReport(t, main, {}, ctx);
  EXPECT_EQ(asked, (std::vector<std::string>{"Linhas:D1", "Linhas:D2"}));
  std::vector<std::pair<std::string, double>> seen;
  for (const auto& item : doc.pages.at(0).items)
    if (const auto* x = std::get_if<TextItem>(&item)) seen.emplace_back(x->text, x->y);
  const double top = 360;  // default margin
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, double>>{
                      {"D1", top}, {"D1-A0", top + 200}, {"D1-A1", top + 450}, {"D1-A2", top + 700},
                      {"D2", top + 950}, {"D2-A0", top + 1150}}));
}

TEST(Layout, NumbersPrintWholeOrAsHashesButAreNeverCut) {
  // Characters are 120 twips wide: 25 fit in 3000, 10 in 1200, 5 in 600.
  const std::string body = R"(table T
parameter Limite {
  type number
}
area details {
  section {
    height 1400
    field 0 0 3000 200 T.Valor {
      decimals 2
    }
    field 0 200 1200 200 T.Valor {
      decimals 2
    }
    field 0 400 1200 200 T.Valor {
      decimals 2
      grow
    }
    field 0 600 600 200 ?Limite
    field 0 800 600 200 T.Pequeno
    field 0 1000 600 200 T.Nome
    field 0 1200 60 200 T.Valor
  }
}
)";
  DataSet d;
  d.columns = {{"T", "Valor"}, {"T", "Pequeno"}, {"T", "Nome"}};
  d.rows.push_back({Variant(123456789012345.0), Variant(int32_t{12345}), Variant("abcdefgh")});
  const Laid l = Lay(body, d, {{ParameterKey("limite"), {Variant(1234567.0)}}});
  std::vector<std::string> texts;
  for (const TextItem* t : l.Texts(0)) texts.push_back(t->text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "123.456.789.012.345,00",  // fits: every digit, regional separators
                       "##########",              // does not fit: the field's width of '#'
                       "123.456.",                // with grow: whole, wrapped after separators
                       "789.012.",
                       "345,00",
                       "#####",                   // a parameter's number too
                       "12345",                   // exactly fits
                       "abcde",                   // a text is still cut to its field
                       "#"}));                    // narrower than one '#': one all the same
}

// A field that grows pushes the objects below it in its column down, and the
// sections after it; what stands beside it keeps its place.
TEST(Layout, GrowPushesTheObjectsBelowAndTheNextSectionsDown) {
  // Characters are 120 twips wide at 10 points, lines 240 high: "um dois tres
  // quatro" wraps into three lines of a 1000 twips field.
  const std::string body = R"(table T
area details {
  section {
    height 900
    field 0 0 1000 240 T.Nota {
      grow
    }
    text 0 300 1000 240 "abaixo"
    line 0 560 1000 0
    text 1200 300 1000 240 "ao lado"
    field 0 600 1000 240 T.Nome
  }
}
area report-footer {
  section {
    height 240
    text 0 0 1000 240 "fim"
  }
}
)";
  DataSet d;
  d.columns = {{"T", "Nota"}, {"T", "Nome"}};
  d.rows = {{Variant("um dois tres quatro"), Variant("N1")}, {Variant("curta"), Variant("N2")}};
  const Laid l = Lay(body, d);
  std::vector<std::pair<std::string, double>> seen;
  double line = -1;
  for (const auto& item : l.doc.pages.at(0).items) {
    if (const auto* t = std::get_if<TextItem>(&item)) seen.emplace_back(t->text, t->y - 360);
    if (const auto* r = std::get_if<LineItem>(&item)) {
      if (line < 0) line = r->y1 - 360;
    }
  }
  // The first row's note takes three lines, 480 more than designed: what is
  // below it moves down by 480, the section grows by as much, and the next
  // row starts 900 + 480 lower.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, double>>{
                      {"um dois", 0}, {"tres", 240}, {"quatro", 480}, {"abaixo", 780}, {"ao lado", 300},
                      {"N1", 1080},
                      {"curta", 1380}, {"abaixo", 1680}, {"ao lado", 1680}, {"N2", 1980},
                      {"fim", 2280}}));
  EXPECT_DOUBLE_EQ(line, 560 + 480);
}

TEST(Layout, TooWideValuesShrinkWithinTheirLimitThenGrowOrShowHashesOrAreCut) {
  // Characters are 0.6 em: 12 of them at 10 points take 1440 twips, at 8 points 1152;
  // 7 at 10 points fit in 900.
  const std::string body = R"(table T
area details {
  section {
    height 2400
    field 0 0 1200 240 T.Nome {
      shrink
    }
    field 0 300 1200 240 T.Nome {
      shrink 9
    }
    field 0 600 1200 240 T.Frase {
      shrink 9
      grow
    }
    field 2000 0 900 240 T.Data
    field 2000 300 900 240 T.Data {
      grow
    }
    field 2000 900 1200 240 T.Valor {
      shrink
      decimals 2
    }
    field 2000 1200 1200 240 T.Grande {
      shrink 8
      decimals 2
    }
    field 4000 0 1200 240 T.Curto {
      shrink
      align right
    }
  }
}
)";
  DataSet d;
  d.columns = {{"T", "Nome"}, {"T", "Frase"}, {"T", "Data"}, {"T", "Valor"}, {"T", "Grande"}, {"T", "Curto"}};
  d.rows.push_back({Variant("abcdefghijkl"), Variant("abcd efgh ijkl mnop"), Variant(MakeDate(2024, 5, 17)),
                    Variant(1234567.5), Variant(123456789012.0), Variant("abc")});
  const Laid l = Lay(body, d);
  // Text, size in points and place from the margins.
  std::vector<std::string> seen;
  auto f = [](double v) {
    std::ostringstream o;
    o << v;
    return o.str();
  };
  for (const TextItem* t : l.Texts(0))
    seen.push_back(t->text + " " + f(t->font.size) + "pt " + f(t->x - 360) + "," + f(t->y - 360));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "abcdefghijkl 8pt 0,0",          // shrunk in half points until it fits
                      "abcdefghijk 9pt 0,300",          // not even at its limit: cut there
                      "abcd efgh 10pt 0,600",           // nor this: with grow, wraps at its own size
                      "ijkl mnop 10pt 0,840",
                      "####### 10pt 2000,0",            // a date is never cut either
                      "17-05- 10pt 2000,300",           // with grow it wraps whole
                      "2024 10pt 2000,540",
                      // (the two below are pushed down by the date's second line)
                      "1.234.567,50 8pt 2000,1140",     // a number shrinks before it turns to '#'
                      "########## 10pt 2000,1440",      // 18 characters need 5.6 points: '#'
                      "abc 10pt 4840,0"}));  // fits: untouched, aligned
}

// The wrap as it was first written, measuring the whole rest of a long word
// for every line it broke off: the lines it gave are the reference.
std::vector<std::string> WrapAsFirstWritten(FontMetrics& m, const FontStyle& f, const std::string& s, double width) {
  const auto fit = [&](const std::string& t) {
    if (m.Width(f, t) <= width) return t;
    size_t lo = 0, hi = text::Len(t);
    while (lo < hi) {
      const size_t mid = (lo + hi + 1) / 2;
      if (m.Width(f, text::Left(t, mid)) <= width) lo = mid;
      else hi = mid - 1;
    }
    return text::Left(t, lo);
  };
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t nl = s.find('\n', start);
    const std::string para = s.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string line;
    size_t p = 0;
    while (p <= para.size()) {
      size_t sp = para.find(' ', p);
      if (sp == std::string::npos) sp = para.size();
      const std::string word = para.substr(p, sp - p);
      const std::string candidate = line.empty() ? word : line + " " + word;
      if (m.Width(f, candidate) <= width || line.empty()) {
        line = candidate;
      } else {
        lines.push_back(line);
        line = word;
      }
      while (m.Width(f, line) > width && text::Len(line) > 1) {
        std::string head = fit(line);
        if (head.empty()) head = text::Left(line, 1);
        lines.push_back(head);
        line = line.substr(head.size());
      }
      p = sp + 1;
    }
    lines.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Letters of different widths, as a proportional font has them: "i" and "l"
// narrow, "m" and "w" wide, anything beyond ASCII wider still.
class ProportionalMetrics : public FixedFontMetrics {
 public:
  double Width(const FontStyle& font, std::string_view s) override {
    double w = 0;
    for (size_t pos = 0; pos < s.size();) {
      const char32_t c = text::DecodeUtf8(s, pos);
      w += (c == 'i' || c == 'l' ? 0.3 : c == 'm' || c == 'w' ? 0.9 : c > 0x7f ? 1.1 : 0.6) * font.size * 20;
    }
    return w;
  }
};

// Counts the characters measured, to show how much work a wrap does.
class CountingMetrics : public FixedFontMetrics {
 public:
  double Width(const FontStyle& font, std::string_view s) override {
    measured += text::Len(s);
    return FixedFontMetrics::Width(font, s);
  }
  size_t measured = 0;
};

TEST(WrapText, GivesTheLinesOfTheWrapAsFirstWritten) {
  // 10 points: 120 twips a character in the fixed metrics.
  const std::string longWord(300, 'x');
  std::string mixed;
  for (int i = 0; i < 40; ++i) mixed += "mil" + std::string(i % 7, 'w') + (i % 5 ? " " : "ção\n");
  struct Case {
    std::string text;
    double width;
  };
  const Case cases[] = {
      {"abcd efgh ij", 600},
      {"", 600},
      {"a", 10},                                    // a character wider than the line stays whole
      {"abc", 0},                                   // nothing fits: one character a line
      {longWord, 600},
      {"Rua " + longWord + " n.º 12", 1000},
      {"  dois  brancos  ", 480},
      {"linha\n\n" + longWord + "\nfim ", 700},
      {"çççççççççççççç€€€€€€€ 😀😀😀😀😀😀 ã", 500},  // several bytes a character
      {"\xff\xfe\xfd\xfc\xfb\xfa abc", 250},       // bytes that are not UTF-8 count one each
      {"Transportes Magalhães & Filhos, Lda. — Zona Industrial da Maia, Lote 27", 2000},
      {mixed, 1500},
      {mixed, 130},
  };
  FixedFontMetrics fixed;
  ProportionalMetrics proportional;
  ShapedFontMetrics shaped;
  FontMetrics* const all[] = {&fixed, &proportional, &shaped};
  for (FontMetrics* m : all)
    for (const FontStyle& f : {FontStyle{}, FontStyle{"DejaVu Serif", 7.5, true, true}})
      for (const Case& c : cases)
        EXPECT_EQ(WrapText(*m, f, c.text, c.width), WrapAsFirstWritten(*m, f, c.text, c.width))
            << ::testing::PrintToString(c.text.substr(0, 60)) << " in " << c.width;
}

TEST(WrapText, BreaksALongWordMeasuringAFewTimesItsLength) {
  // 8000 letters in lines of 5: measuring the rest of the word for every
  // line broken off would measure some 6 million characters.
  const std::string word(8000, 'a');
  CountingMetrics m;
  const std::vector<std::string> lines = WrapText(m, FontStyle{}, word, 600);
  ASSERT_EQ(lines.size(), 1600u);
  EXPECT_EQ(lines.front(), "aaaaa");
  EXPECT_EQ(lines.back(), "aaaaa");
  EXPECT_LT(m.measured, 20 * word.size());
}

TEST(FormatValue, FixedDecimalsKeepEveryDigitOfLargeNumbers) {
  const Regional pt = Regional::Portuguese();
  const double twoTo200 = std::ldexp(1.0, 200);  // 61 digits, exact in a double
  const std::string whole =
      "1.606.938.044.258.990.275.541.962.092.341.162.602.522.202.993.782.792.835.301.376";
  EXPECT_EQ(FormatValue(Variant(twoTo200), 15, pt), whole + ",000000000000000");
  EXPECT_EQ(FormatValue(Variant(-twoTo200), 2, pt), "-" + whole + ",00");
  EXPECT_EQ(FormatValue(Variant(-0.001), 2, pt), "0,00");
  EXPECT_EQ(FormatValue(Variant(int32_t{-1234}), 0, pt), "-1.234");
}

// Every way a number becomes text rounds the decimal it stands for, half away
// from zero, and agrees with Round: 2.675 is the double 2.67499999...
TEST(Layout, HalfCentsRoundUpInFieldsFormulasAndTotals) {
  const std::string body = R"(table T
area details {
  section {
    height 200
    field 0 0 2000 200 T.Valor {
      decimals 2
    }
    formula 2000 0 6000 200 FormatNumber(T.Valor) & " " & FormatNumber(Round(T.Valor, 2)) & " " & Text(T.Valor * 1, 2)
  }
}
area report-footer {
  section {
    height 200
    field 0 0 3000 200 sum T.Valor {
      decimals 2
    }
    field 3000 0 3000 200 average T.Valor {
      decimals 2
    }
    formula 6000 0 4000 200 FormatNumber(Sum(T.Valor)) & " " & FormatNumber(Average(T.Valor), 3)
  }
}
)";
  struct Case {
    std::vector<double> lines;
    std::vector<std::string> texts;  // the first line's two, then the footer's three
  };
  const Case cases[] = {
      {{2.675}, {"2,68", "2,68 2,68 2,68", "2,68", "2,68", "2,68 2,675"}},
      {{1.005}, {"1,01", "1,01 1,01 1,01", "1,01", "1,01", "1,01 1,005"}},
      {{-2.675}, {"-2,68", "-2,68 -2,68 -2,68", "-2,68", "-2,68", "-2,68 -2,675"}},
      {{0.285, 1.115}, {"0,29", "0,29 0,29 0,29", "1,40", "0,70", "1,40 0,700"}},
      // An average of 3927,66 over four lines is 981,915.
      {{1000.0, 1000.0, 1000.0, 927.66}, {"1.000,00", "1.000,00 1.000,00 1.000,00", "3.927,66", "981,92", "3.927,66 981,915"}},
      // 1000 lines of 1,005: added as doubles they make 1004,9999999999958.
      {std::vector<double>(1000, 1.005), {"1,01", "1,01 1,01 1,01", "1.005,00", "1,01", "1.005,00 1,005"}},
  };
  for (const Case& c : cases) {
    DataSet d;
    d.columns = {{"T", "Valor"}};
    for (double v : c.lines) d.rows.push_back({Variant(v)});
    const Laid l = Lay(body, d);
    std::vector<std::string> texts;
    for (const TextItem* t : l.Texts(l.doc.pages.size() - 1)) texts.push_back(t->text);
    std::vector<std::string> first;
    for (const TextItem* t : l.Texts(0)) first.push_back(t->text);
    first.resize(2);
    texts.erase(texts.begin(), texts.end() - 3);
    first.insert(first.end(), texts.begin(), texts.end());
    EXPECT_EQ(first, c.texts) << c.lines.front() << " x " << c.lines.size();
  }
}

// A page header that prints a main column, over a subreport that runs over
// pages. A 2000 twips page with margins of 100: a 300 header, so rows from
// 400 to 1900.
const char* kHeaderOverSubreport = R"(table V
page {
  paper-size 256
  custom-size 3000 2000
  top-margin 100
  bottom-margin 100
  left-margin 100
  right-margin 100
}
area page-header {
  section {
    height 300
    field 0 0 2000 200 V.Doc
  }
}
area details {
  section {
    height 300
    field 0 0 1000 200 V.Doc
    subreport 500 200 2000 100 Linhas {
      pass V.Doc ?Doc
      table L
      parameter Doc {
        type string
      }
      area details {
        section {
          height 250
          field 0 0 1000 200 L.Artigo
        }
        section {
          height 0
          SECTION_OPTION
        }
      }
    }
  }
}
)";

// Pages laid out for a main report D1, D2 whose subreport has `lines` rows
// for each; answers the page header's text per page and the texts of the body.
struct HeaderRun {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> bodies;
};
HeaderRun LayHeaderOverSubreport(std::map<std::string, int> lines, const std::string& sectionOption) {
  std::string body = kHeaderOverSubreport;
  body.replace(body.find("SECTION_OPTION"), 14, sectionOption);
  static FixedFontMetrics metrics;
  static const Regional regional = Regional::Portuguese();
  const Template t = ParseTemplate("tarvonel-template 1\n" + body, "t.rpt");
  DataSet main;
  main.columns = {{"V", "Doc"}};
  main.rows = {{Variant("D1")}, {Variant("D2")}};
  LayoutContext ctx;
  ctx.metrics = &metrics;
  ctx.regional = &regional;
  ctx.subreportData = [&](const ReportObject&, const Variant& link) {
    DataSet d;
    d.columns = {{"L", "Artigo"}};
    for (int i = 0; i < lines[link.AsString()]; ++i)
      d.rows.push_back({Variant(link.AsString() + "-A" + std::to_string(i))});
    return d;
  };
  const Document doc = LayoutReport(t, main, {}, ctx);
  HeaderRun run;
  for (const Page& page : doc.pages) {
    std::vector<std::string> texts;
    for (const auto& item : page.items)
      if (const auto* x = std::get_if<TextItem>(&item)) texts.push_back(x->text);
    run.headers.push_back(texts.empty() ? "<none>" : texts.front());
    run.bodies.emplace_back(texts.begin() + (texts.empty() ? 0 : 1), texts.end());
  }
  return run;
}

TEST(Layout, PageHeaderShowsTheMainRowWhenASubreportBreaksThePage) {
  // D1's band at 400, its lines from 600 every 250: five fit on the first
  // page, three go on the second; D2 at 1150 there, its lines from 1350: two
  // fit, two go on the third page.
  const HeaderRun run = LayHeaderOverSubreport({{"D1", 8}, {"D2", 4}}, "");
  EXPECT_EQ(run.headers, (std::vector<std::string>{"D1", "D1", "D2"}));
  ASSERT_EQ(run.bodies.size(), 3u);
  EXPECT_EQ(run.bodies[1], (std::vector<std::string>{"D1-A5", "D1-A6", "D1-A7", "D2", "D2-A0", "D2-A1"}));
  EXPECT_EQ(run.bodies[2], (std::vector<std::string>{"D2-A2", "D2-A3"}));
}

TEST(Layout, PageHeaderShowsTheMainRowWhenASubreportSectionForcesANewPage) {
  // Each line of the subreport ends its page: the main row stays in the
  // header, and the last line leaves no blank page behind it.
  const HeaderRun run = LayHeaderOverSubreport({{"D1", 3}, {"D2", 1}}, "new-page-after");
  EXPECT_EQ(run.headers, (std::vector<std::string>{"D1", "D1", "D1", "D2"}));
  EXPECT_EQ(run.bodies[1], (std::vector<std::string>{"D1-A1"}));
  EXPECT_EQ(run.bodies[3], (std::vector<std::string>{"D2", "D2-A0"}));
}

// Formula fields, sections and objects suppressed by a condition, formatting
// chosen by a condition, "Página n de N" in a page header.
const char* kExpressions = R"(table T
parameter Limite {
  type number
}
page {
  paper-size 256
  custom-size 3000 2000
  top-margin 100
  bottom-margin 100
  left-margin 100
  right-margin 100
}
area page-header {
  section {
    height 300
    formula 0 0 2000 200 "Página " & PageNumber & " de " & TotalPages
  }
}
area details {
  section {
    height 500
    suppress-if T.Anulado = 1
    formula 0 0 1700 200 T.Nome & ": " & FormatNumber(T.Valor) {
      when T.Valor > ?Limite {
        bold
        color "#C00000"
      }
    }
    text 1700 0 1100 200 "sem valor" {
      suppress-if not IsNull(T.Valor)
    }
  }
}
area page-footer {
  section {
    height 200
    suppress-if PageNumber = 1
    text 0 0 2000 200 "Folha seguinte"
  }
}
)";

DataSet ExpressionRows() {
  DataSet d;
  d.columns = {{"T", "Nome"}, {"T", "Valor"}, {"T", "Anulado"}};
  d.rows = {{Variant("N1"), Variant(10.0), Variant(int32_t{0})},
            {Variant("N2"), Variant(2000.0), Variant(int32_t{0})},
            {Variant("N3"), Variant(5.0), Variant(int32_t{1})},
            {Variant("N4"), Variant(Null{}), Variant(int32_t{0})},
            {Variant("N5"), Variant(int32_t{3}), Variant(int32_t{0})}};
  return d;
}

TEST(Layout, FormulasConditionsAndConditionalFormatting) {
  const Laid l = Lay(kExpressions, ExpressionRows(), {{ParameterKey("Limite"), {Variant(1000.0)}}});
  ASSERT_EQ(l.doc.pages.size(), 2u);  // N3 is suppressed: 4 rows of 500, two to a page
  std::vector<std::vector<std::string>> pages;
  for (size_t p = 0; p < 2; ++p) {
    pages.emplace_back();
    for (const TextItem* t : l.Texts(p)) pages.back().push_back(t->text);
  }
  EXPECT_EQ(pages[0], (std::vector<std::string>{"Página 1 de 2", "N1: 10,00", "N2: 2.000,00"}));
  EXPECT_EQ(pages[1], (std::vector<std::string>{"Página 2 de 2", "N4: ", "sem valor", "N5: 3,00", "Folha seguinte"}));
  const auto first = l.Texts(0);
  EXPECT_FALSE(first[1]->font.bold);
  EXPECT_EQ(first[1]->color, 0u);
  EXPECT_TRUE(first[2]->font.bold);
  EXPECT_EQ(first[2]->color, 0xC00000u);
  // The section after the suppressed one takes its place.
  EXPECT_DOUBLE_EQ(l.Texts(1)[1]->y, 100 + 300);
}

TEST(Layout, AFailingExpressionStopsTheLayoutNamingItself) {
  try {
    Lay(R"(table T
area details {
  section {
    height 500
    formula 0 0 2000 200 T.Nome & ": " & T.Valor / T.Anulado
  }
}
)",
        ExpressionRows());
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), tarvonel::err::kDivisionByZero);
    EXPECT_EQ(e.Description(),
              "Erro na expressão \"T.Nome & \": \" & T.Valor / T.Anulado\" (t.rpt, linha 6, coluna 50): divisão por zero");
  }
}

// A page's total is known once the pages are: a formula waits for it, a
// condition cannot.
TEST(Layout, APageTotalInAConditionStopsTheLayoutSayingSo) {
  try {
    Lay(R"(table T
area details {
  section {
    height 500
    suppress-if Sum(T.Valor, "page") > 0
  }
}
)",
        ExpressionRows());
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), tarvonel::err::kInvalidCall);
    EXPECT_NE(e.Description().find("só se conhece com as páginas"), std::string::npos) << e.Description();
  }
}

// The same report painted to PDF and read back: pdftotext for the texts,
// pdffonts for the bold face, pdftoppm for where the red ink is.
// On paper: the report header above the page header on page 1, and a field
// that grew pushing the line below it down, read back with pdftotext -bbox
// (positions in points, 20 twips each).
TEST(LayoutPdf, ReportHeaderFirstAndGrownFieldsPushWhatFollows) {
  ShapedFontMetrics metrics;
  const Regional regional = Regional::Portuguese();
  const Template t = ParseTemplate(R"(tarvonel-template 1
table T
page {
  paper-size 9
  top-margin 1440
  left-margin 1440
}
area report-header {
  section {
    height 600
    text 0 0 6000 300 "TITULO"
  }
}
area page-header {
  section {
    height 400
    text 0 0 6000 300 "COLUNAS"
  }
}
area details {
  section {
    height 600
    field 0 0 1500 300 T.Nota {
      grow
    }
    text 0 300 3000 300 "ABAIXO"
  }
}
)", "t.rpt");
  LayoutContext ctx;
  ctx.metrics = &metrics;
  ctx.regional = &regional;
  DataSet d;
  d.columns = {{"T", "Nota"}};
  d.rows = {{Variant("palavra palavra palavra palavra palavra")}};
  const Document doc = LayoutReport(t, d, {}, ctx);
  testing_support::TempFolder dir;
  const std::string pdf = dir / "grow.pdf";
  testing_support::TempFolder::Write(pdf, RenderPdf(doc));
  const std::string bbox = testing_support::Shell("pdftotext -bbox " + testing_support::Quote(pdf) + " -");
  // The top of each word, in twips from the page's top.
  std::map<std::string, std::vector<double>> tops;
  const std::regex word(R"re(<word xMin="[0-9.]+" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="[0-9.]+">([^<]*)</word>)re");
  for (std::sregex_iterator it(bbox.begin(), bbox.end(), word), end; it != end; ++it)
    tops[(*it)[2]].push_back(std::stod((*it)[1]) * 20);
  ASSERT_EQ(tops["TITULO"].size(), 1u) << bbox;
  ASSERT_EQ(tops["COLUNAS"].size(), 1u) << bbox;
  ASSERT_EQ(tops["ABAIXO"].size(), 1u) << bbox;
  EXPECT_LT(tops["TITULO"][0], 1440 + 300);
  EXPECT_GT(tops["COLUNAS"][0], 1440 + 600 - 1) << "under the report header";
  const auto& lines = tops["palavra"];
  ASSERT_GE(lines.size(), 3u) << bbox;
  const double lastLine = *std::max_element(lines.begin(), lines.end());
  // The note's lines start under the page header; the text below it prints
  // below the note's last line, not over its second.
  EXPECT_GT(lines.front(), tops["COLUNAS"][0]);
  EXPECT_GT(tops["ABAIXO"][0], lastLine + 100) << bbox;
}

TEST(LayoutPdf, FormulasSuppressedSectionsAndConditionalFormattingPrint) {
  ShapedFontMetrics metrics;
  const Regional regional = Regional::Portuguese();
  const Template t = ParseTemplate(std::string("tarvonel-template 1\n") + kExpressions, "t.rpt");
  LayoutContext ctx;
  ctx.metrics = &metrics;
  ctx.regional = &regional;
  ctx.printDate = MakeDate(2024, 5, 17);
  const Document doc = LayoutReport(t, ExpressionRows(), {{ParameterKey("Limite"), {Variant(1000.0)}}}, ctx);
  testing_support::TempFolder dir;
  const std::string pdf = dir / "expressions.pdf";
  testing_support::TempFolder::Write(pdf, RenderPdf(doc));
  using testing_support::Quote;
  using testing_support::Shell;

  const std::string text = Shell("pdftotext -layout " + Quote(pdf) + " -");
  for (const char* expected : {"Página 1 de 2", "N1: 10,00", "N2: 2.000,00", "Página 2 de 2", "N4:", "sem valor",
                               "N5: 3,00", "Folha seguinte"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  EXPECT_EQ(text.find("N3"), std::string::npos) << text;
  EXPECT_NE(Shell("pdffonts " + Quote(pdf)).find("DejaVuSans-Bold"), std::string::npos);

  // Page 1 at 72 dpi (20 twips a pixel): red ink only on N2's line, 900 to 1100 twips down.
  Shell("pdftoppm -f 1 -l 1 -r 72 " + Quote(pdf) + " " + Quote(dir / "p"));
  std::string ppm = testing_support::TempFolder::Read(dir / "p-1.ppm");
  if (ppm.empty()) ppm = testing_support::TempFolder::Read(dir / "p-01.ppm");
  int w = 0, h = 0, max = 0, header = 0;
  ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &header), 3);
  const auto* px = reinterpret_cast<const unsigned char*>(ppm.data() + header + 1);
  int red = 0, minY = h, maxY = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = px + 3 * (y * w + x);
      if (p[0] > 120 && p[1] < 80 && p[2] < 80) {
        ++red;
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
  EXPECT_GT(red, 20);
  EXPECT_GE(minY, 900 / 20);
  EXPECT_LE(maxY, 1100 / 20);
}

}  // namespace
}  // namespace tarvonel::engine
