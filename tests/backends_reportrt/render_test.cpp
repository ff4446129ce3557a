// The painter and the text shaping behind it, read back from real PDFs with
// poppler's tools: the text of a PDF is the printed text, characters the
// font lacks come from a fallback font, and text ends where layout measured.
#include "backends/reportrt/render.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "backends/reportrt/template_loader.h"
#include "report_fixture.h"

namespace tarvonel::reportrt {
namespace {

using namespace testing_support;

// A one-page document, 4 x 2 inches, of the report `objects` in a page
// header, measured with the real fonts.
Document LayOutTexts(const std::string& objects) {
  static ShapedFontMetrics metrics;
  static const Regional regional = Regional::Portuguese();
  const Template t = ParseTemplate(
      "tarvonel-template 1\npage {\n paper-size 256\n custom-size 5760 2880\n top-margin 0\n bottom-margin 0\n"
      " left-margin 0\n right-margin 0\n}\narea page-header {\n section {\n height 2880\n" + objects + " }\n}\n",
      "t.rpt");
  LayoutContext ctx;
  ctx.metrics = &metrics;
  ctx.regional = &regional;
  return LayoutReport(t, {}, {}, ctx);
}

std::string WritePdf(const TempFolder& dir, const Document& doc) {
  const std::string path = dir / "texto.pdf";
  WriteFileAtomically(path, RenderPdf(doc));
  return path;
}

TEST(PdfText, WordsWithLigaturesExtractAsTheirLetters) {
  const std::vector<std::string> words = {"Sofia", "Figueira", "Fialho", "Eiffel", "Afflerbach", "Rafaela", "fluência"};
  std::string objects;
  int y = 0;
  for (const char* style : {"", " bold", " italic"}) {
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
    objects += "text 100 " + std::to_string(y) + " 5600 300 \"" + line + "\" {\n font \"DejaVu Sans\" 9" + style +
               "\n}\n";
    y += 400;
  }
  // The shaping does draw ligatures: "fi" is one glyph.
  const ShapedText sofia = ShapeText(FontStyle{"DejaVu Sans", 11, true, false}, "Sofia");
  ASSERT_EQ(sofia.runs.size(), 1u);
  EXPECT_LT(sofia.runs[0].glyphs.size(), 5u) << "no ligature drawn: the test proves nothing";

  TempFolder dir;
  const std::string text = Shell("pdftotext " + Quote(WritePdf(dir, LayOutTexts(objects))) + " -");
  std::istringstream got(text);
  std::string word;
  std::map<std::string, int> seen;
  while (got >> word) ++seen[word];
  for (const std::string& w : words) EXPECT_EQ(seen[w], 3) << w << " in\n" << text;
  // No presentation form (U+FB00..FB06, "ﬁ" among them) in the text.
  EXPECT_EQ(text.find("\xEF\xAC"), std::string::npos) << text;
}

// Characters the font lacks are set in a face that has them (the label test
// reads the PDF back).
TEST(PdfText, CharactersTheFontLacksComeFromAFallbackFace) {
  const ShapedText shaped = ShapeText(FontStyle{"DejaVu Sans", 12, true, false}, "Sofia 王小明");
  ASSERT_EQ(shaped.runs.size(), 2u);
  EXPECT_NE(shaped.runs[0].face, shaped.runs[1].face);
  EXPECT_EQ(shaped.runs[1].begin, std::string("Sofia ").size());
  for (const ShapedGlyph& g : shaped.runs[1].glyphs) EXPECT_NE(g.index, 0u) << "an empty box (.notdef)";
  EXPECT_GT(shaped.runs[1].glyphs.back().x, shaped.runs[0].glyphs.back().x);
}

TEST(PdfText, ControlCharactersInDataPrintBlankNotAsBoxes) {
  const FontStyle font{"DejaVu Sans", 10, false, false};
  const ShapedText tab = ShapeText(font, "A\tB");
  const ShapedText cr = ShapeText(font, "AB\r");
  EXPECT_NEAR(tab.width, ShapeText(font, "A B").width, 0.01);
  EXPECT_NEAR(cr.width, ShapeText(font, "AB").width, 0.01);
  for (const ShapedText* t : {&tab, &cr})
    for (const ShapedGlyph& g : t->runs.at(0).glyphs) EXPECT_NE(g.index, 0u) << "an empty box (.notdef)";
}

// Right-aligned text ends at its box's right edge as the PDF reader sees it:
// the measure that placed it is the one that painted it, kerning and all
// (the kerning of these lines is some 9 points; the PDF's glyph widths, in
// thousandths of an em, leave a tenth of a point).
TEST(PdfText, RightAlignedTextEndsAtItsEdge) {
  TempFolder dir;
  const std::string pdf = WritePdf(
      dir, LayOutTexts("text 100 100 5000 400 \"AVATAR Tower WAVE\" {\n align right\n font \"DejaVu Sans\" 14\n}\n"
                       "text 100 600 5000 400 \"Tarifa Yvonne\" {\n align right\n font \"DejaVu Sans\" 14 bold\n}\n"));
  const std::string bbox = Shell("pdftotext -bbox " + Quote(pdf) + " -");
  std::regex word("<word xMin=\"[0-9.]+\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">(WAVE|Yvonne)</word>");
  int found = 0;
  for (std::sregex_iterator it(bbox.begin(), bbox.end(), word), end; it != end; ++it, ++found)
    EXPECT_NEAR(std::stod((*it)[1]), 5100 / 20.0, 0.3) << (*it)[2];
  EXPECT_EQ(found, 2) << bbox;
}

TEST(PageImage, PngAndViewerPixelsAreTheSamePainting) {
  const Document doc = LayOutTexts("text 100 100 5000 400 \"Sofia\" {\n font \"DejaVu Sans\" 20 bold\n}\n"
                                   "box 50 50 3000 800 {\n width 20\n}\n");
  // The viewer's pixels at 96 dpi.
  const double scale = 96 / 1440.0;
  const int w = 384, h = 192;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  PaintPageImage(doc, 0, scale, reinterpret_cast<unsigned char*>(pixels.data()), w, h, w * 4);
  size_t dark = 0;
  for (uint32_t p : pixels) dark += (p & 0xFF) < 128;
  EXPECT_GT(dark, 300u) << "text and box painted";
  EXPECT_EQ(pixels[0], 0xFFFFFFFFu) << "white, opaque paper";

  TempFolder dir;
  std::ofstream(dir / "page.png", std::ios::binary) << RenderPng(doc, 0, 96);
  EXPECT_NE(Shell("file " + Quote(dir / "page.png")).find("PNG image data, 384 x 192"), std::string::npos);
  EXPECT_THROW(RenderPng(doc, 1, 96), Error);
}

}  // namespace
}  // namespace tarvonel::reportrt
