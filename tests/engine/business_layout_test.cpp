// Business documents laid out without a display (fixed font metrics): page
// numbers and carried totals per document, group page options, the
// last-page footer, the no-data area and values returned by subreports.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/layout/layout.h"
#include "engine/template/template_loader.h"
#include "report_fixture.h"

namespace tarvonel::engine {
namespace {

using PageTexts = std::vector<std::vector<std::string>>;
using Placed = std::vector<std::pair<std::string, double>>;  // text, y

// Subreport rows by the value of its link, one column L.Valor.
using SubRows = std::map<std::string, std::vector<double>>;

Document Lay(const std::string& body, const DataSet& data, const SubRows& sub = {}) {
  static FixedFontMetrics metrics;
  static const Regional regional = Regional::Portuguese();
  const Template t = ParseTemplate("tarvonel-template 1\n" + body, "t.rpt");
  LayoutContext ctx;
  ctx.metrics = &metrics;
  ctx.regional = &regional;
  ctx.printDate = MakeDate(2024, 5, 17);
  ctx.subreportData = [&](const ReportObject&, const Variant& link) {
    DataSet d;
    d.columns = {{"L", "Valor"}};
    if (const auto it = sub.find(link.AsString()); it != sub.end())
      for (double v : it->second) d.rows.push_back({Variant(v)});
    return d;
  };
  return LayoutReport(t, data, {}, ctx);
}

Placed Texts(const Page& page) {
  Placed out;
  for (const auto& item : page.items)
    if (const auto* t = std::get_if<TextItem>(&item)) out.emplace_back(t->text, t->y);
  return out;
}

PageTexts AllTexts(const Document& doc) {
  PageTexts out;
  for (const Page& p : doc.pages) {
    out.emplace_back();
    for (const auto& [text, y] : Texts(p)) out.back().push_back(text);
  }
  return out;
}

// Documents and their lines: T.Doc, T.Nome, T.Valor.
DataSet Lines(const std::vector<std::pair<std::string, std::vector<int>>>& docs) {
  DataSet d;
  d.columns = {{"T", "Doc"}, {"T", "Nome"}, {"T", "Valor"}};
  int n = 0;
  for (const auto& [doc, values] : docs)
    for (int v : values) d.rows.push_back({Variant(doc), Variant(doc + std::to_string(++n)), Variant(v)});
  return d;
}

// A page 3000 x 2000 with margins of 100: a 250 page header and a 250 page
// footer leave 1300 for the body, four rows of 300. Sections are 250 high:
// a line of text is 240.
const std::string kPage = R"(table T
page {
  paper-size 256
  custom-size 3000 2000
  top-margin 100
  bottom-margin 100
  left-margin 100
  right-margin 100
}
)";

TEST(BusinessLayout, EachDocumentNumbersItsPagesAndCarriesItsOwnTotal) {
  const std::string body = kPage + R"(group Doc {
  by T.Doc
  reset-page-number
}
area page-header {
  section {
    height 250
    field 0 0 800 200 running sum T.Valor per Doc
    field 1000 0 800 200 sum T.Valor per Doc
  }
}
area details {
  section {
    height 300
    field 0 0 2000 200 T.Nome
  }
}
area page-footer {
  section {
    height 250
    formula 0 0 800 200 if PageNumber < TotalPages then RunningSum(T.Valor, "Doc") else "fim"
    field 800 0 2000 200 page-n-of-m
  }
}
)";
  // A runs over two pages; B starts a page of its own, numbered 1 of 1.
  const Document doc = Lay(body, Lines({{"A", {1, 2, 3, 4, 5}}, {"B", {10, 20}}}));
  EXPECT_EQ(AllTexts(doc), (PageTexts{
                               {"0", "15", "A1", "A2", "A3", "A4", "10", "Página 1 de 2"},
                               {"10", "15", "A5", "fim", "Página 2 de 2"},
                               {"0", "30", "B6", "B7", "fim", "Página 1 de 1"},
                           }));
}

TEST(BusinessLayout, PageNumbersRunOnWithoutAReset) {
  const std::string body = kPage + R"(group Doc {
  by T.Doc
  new-page
}
area report-header {
  section {
    height 250
    text 0 0 800 200 "RH"
  }
}
area details {
  section {
    height 300
    field 0 0 2000 200 T.Nome
  }
}
area page-footer {
  section {
    height 250
    formula 0 0 2000 200 PageNumber & "/" & TotalPages
  }
}
)";
  // The first document starts under the report header; each other on a new page.
  const Document doc = Lay(body, Lines({{"A", {1}}, {"B", {2, 3}}, {"C", {4}}}));
  EXPECT_EQ(AllTexts(doc), (PageTexts{{"RH", "A1", "1/3"}, {"B2", "B3", "2/3"}, {"C4", "3/3"}}));
}

TEST(BusinessLayout, AGroupNeedingMoreRoomThanIsLeftStartsANewPage) {
  const auto pagesOf = [](const std::string& option) {
    const std::string body = kPage + R"(group Doc {
  by T.Doc
  )" + option + R"(
  header {
    section {
      height 250
      formula 0 0 800 200 "H" & T.Doc
    }
  }
}
area details {
  section {
    height 300
    field 0 0 2000 200 T.Nome
  }
}
)";
    // A takes 250 + 2 x 300 of 1800: 950 are left, and B needs 550.
    return AllTexts(Lay(body, Lines({{"A", {1, 2}}, {"B", {3}}})));
  };
  EXPECT_EQ(pagesOf("min-space 950"), (PageTexts{{"HA", "A1", "A2", "HB", "B3"}}));
  EXPECT_EQ(pagesOf("min-space 951"), (PageTexts{{"HA", "A1", "A2"}, {"HB", "B3"}}));
}

TEST(BusinessLayout, AFooterAtTheBottomSitsAboveThePageFooter) {
  const std::string body = kPage + R"(group Doc {
  by T.Doc
  footer-position bottom
  footer {
    section {
      height 250
      formula 0 0 800 200 "F" & T.Doc
    }
  }
}
area details {
  section {
    height 300
    field 0 0 2000 200 T.Nome
  }
}
area page-footer {
  section {
    height 250
    text 0 0 800 200 "PF"
  }
}
)";
  const Document doc = Lay(body, Lines({{"A", {1}}, {"B", {2}}}));
  // The footer ends where the page footer begins (2000 - 100 - 250); the
  // next document follows on a new page.
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(Texts(doc.pages[0]), (Placed{{"A1", 100}, {"FA", 1400}, {"PF", 1650}}));
  EXPECT_EQ(Texts(doc.pages[1]), (Placed{{"B2", 100}, {"FB", 1400}, {"PF", 1650}}));
}

TEST(BusinessLayout, TheLastPageFooterTakesThePageFootersPlaceOnTheLastPage) {
  const auto lay = [](int lastHeight, int rows) {
    const std::string body = kPage + R"(area page-header {
  section {
    height 250
    text 0 0 800 200 "PH"
  }
}
area details {
  section {
    height 300
    field 0 0 2000 200 T.Nome
  }
}
area page-footer {
  section {
    height 250
    text 0 0 800 200 "PF"
  }
}
area last-page-footer {
  section {
    height )" + std::to_string(lastHeight) + R"(
    text 0 0 800 200 "Total"
  }
}
)";
    return Lay(body, Lines({{"A", std::vector<int>(static_cast<size_t>(rows), 1)}}));
  };
  // Five rows: four on page 1, one on page 2, whose footer is the last one.
  const Document five = lay(250, 5);
  ASSERT_EQ(five.pages.size(), 2u);
  EXPECT_EQ(Texts(five.pages[0]).back(), (std::pair<std::string, double>{"PF", 1650}));
  EXPECT_EQ(Texts(five.pages[1]), (Placed{{"PH", 100}, {"A5", 350}, {"Total", 1650}}));
  // Eight rows leave the last page room for it.
  EXPECT_EQ(lay(250, 8).pages.size(), 2u);
  // A last-page footer taller than the room the last rows leave goes on a
  // page of its own, under the page header.
  const Document eight = lay(500, 8);
  ASSERT_EQ(eight.pages.size(), 3u);
  EXPECT_EQ(Texts(eight.pages[1]).back().first, "PF");
  EXPECT_EQ(Texts(eight.pages[2]), (Placed{{"PH", 100}, {"Total", 1400}}));
  EXPECT_EQ(AllTexts(eight)[1].back(), "PF");
}

TEST(BusinessLayout, WithNoRowTheNoDataAreaPrintsAlone) {
  const std::string body = kPage + R"(area report-header {
  section {
    height 250
    text 0 0 800 200 "RH"
  }
}
area page-header {
  section {
    height 250
    text 0 0 800 200 "PH"
  }
}
area details {
  section {
    height 300
    field 0 0 2000 200 T.Nome
  }
}
area page-footer {
  section {
    height 250
    text 0 0 800 200 "PF"
  }
}
area no-data {
  section {
    height 300
    text 0 0 2000 200 "Sem dados"
  }
}
)";
  EXPECT_EQ(AllTexts(Lay(body, Lines({}))), (PageTexts{{"Sem dados"}}));
  // With rows it never prints.
  EXPECT_EQ(AllTexts(Lay(body, Lines({{"A", {1}}}))), (PageTexts{{"RH", "PH", "A1", "PF"}}));
}

TEST(BusinessLayout, ASubreportsReturnedValueReachesWhatPrintsAfterIt) {
  const std::string body = R"(table T
area details {
  section Documento {
    height 300
    formula 0 0 2000 200 "antes " & IVA.Total
    subreport 0 250 2000 0 IVA {
      pass T.Doc ?Doc
      return Total Sum(L.Valor)
      return Linhas Count(L.Valor)
      table L
      parameter Doc {
        type string
      }
      area details {
        section {
          height 250
          field 0 0 2000 200 L.Valor
        }
      }
      area no-data {
        section {
          height 250
          text 0 0 2000 200 "Sem IVA"
        }
      }
    }
  }
  section Total {
    height 250
    formula 0 0 3000 200 "Total " & IVA.Total & " em " & IVA.Linhas
  }
}
area report-footer {
  section {
    height 250
    formula 0 0 2000 200 "último " & IVA.Total
  }
}
)";
  const Document doc = Lay(body, Lines({{"D1", {0}}, {"D2", {0}}, {"D3", {0}}}),
                           {{"D1", {1.5, 2.5}}, {"D2", {10}}});
  // Before its subreport prints, a formula sees the value the one before returned.
  EXPECT_EQ(AllTexts(doc), (PageTexts{{"antes ", "1,5", "2,5", "Total 4 em 2", "antes 4", "10", "Total 10 em 1",
                                       "antes 10", "Sem IVA", "Total 0 em 0", "último 0"}}));
}

}  // namespace
}  // namespace tarvonel::engine
