// The painter and the text shaping behind it, read back from real PDFs with
// poppler's tools: the text of a PDF is the printed text, characters the
// font lacks come from a fallback font, and text ends where layout measured.
#include "engine/paint/render.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "engine/template/template_loader.h"
#include "report_fixture.h"

namespace tarvonel::engine {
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

// ---------------------------------------------------------------- drawing failures
// One failing cairo call turns every later one into nothing: a document must
// then fail whole, never come out shorter.

// Three pages, each with its customer's name; `extra` is added to page 2.
Document ThreePages(const std::vector<PageItem>& extra) {
  Document doc;
  doc.title = "Clientes";
  doc.size = {5760, 2880};
  for (const char* name : {"Ana Silva", "Rui Costa", "Eva Lopes"}) {
    TextItem t;
    t.x = 200;
    t.y = 200;
    t.baseline = 400;
    t.width = 4000;
    t.height = 300;
    t.text = name;
    t.font = FontStyle{"DejaVu Sans", 12, false, false};
    doc.pages.push_back(Page{{t}});
  }
  for (const PageItem& item : extra) doc.pages[1].items.insert(doc.pages[1].items.begin(), item);
  return doc;
}

std::string PdfPages(const TempFolder& dir, const std::string& pdf) {
  std::ofstream(dir / "p.pdf", std::ios::binary) << pdf;
  std::smatch m;
  const std::string info = Shell("pdfinfo " + Quote(dir / "p.pdf"));
  return std::regex_search(info, m, std::regex("Pages: +([0-9]+)")) ? m[1].str() : info;
}

ImageItem ImageOf(int width, int height, double boxWidth, double boxHeight) {
  auto image = std::make_shared<Image>();
  image->width = width;
  image->height = height;
  image->pixels.assign(static_cast<size_t>(width) * height, 0xFF0000FFu);
  return ImageItem{100, 600, boxWidth, boxHeight, image};
}

TEST(DrawingFailure, FailsTheDocumentNamingPageAndObjectInEveryPainter) {
  // Wider than cairo's images go: only a decoder's limit keeps it out of a
  // document, so a painter meeting one must say so.
  const Document doc = ThreePages({ImageOf(40000, 1, 4000, 0.1)});
  const std::vector<std::pair<const char*, std::function<void()>>> painters = {
      {"pdf", [&] { RenderPdf(doc); }},
      {"png", [&] { RenderPng(doc, 1, 96); }},
      {"viewer", [&] {
         std::vector<uint32_t> px(384 * 192);
         PaintPageImage(doc, 1, 96 / 1440.0, reinterpret_cast<unsigned char*>(px.data()), 384, 192, 384 * 4);
       }}};
  for (const auto& [name, paint] : painters) {
    SCOPED_TRACE(name);
    try {
      paint();
      ADD_FAILURE() << "painted as if nothing failed";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), err::kDrawingFailed);
      EXPECT_NE(e.Description().find("a imagem de 40000 x 1 pontos em x = 100, y = 600 twips, na página 2: "),
                std::string::npos)
          << e.Description();
    }
  }
  EXPECT_NO_THROW(RenderPng(doc, 0, 96)) << "the other pages paint";
}

TEST(DrawingFailure, WhatCairoWouldRefuseIsDrawnAroundAndEveryPageComesOut) {
  TextItem legacy;  // Windows-1252 bytes, as a legacy table holds them
  legacy.x = 200;
  legacy.y = 1000;
  legacy.baseline = 1200;
  legacy.width = 4000;
  legacy.height = 300;
  legacy.text = "Conce\xE7\xE3o";
  legacy.font = FontStyle{"DejaVu Sans", 12, false, false};
  const std::vector<std::pair<const char*, std::vector<PageItem>>> cases = {
      {"text that is not UTF-8", {legacy}},
      {"an image box of no width", {ImageOf(4, 2, 0, 500)}},
      {"an image box of no height", {ImageOf(4, 2, 500, 0)}},
  };
  TempFolder dir;
  for (const auto& [name, extra] : cases) {
    SCOPED_TRACE(name);
    const Document doc = ThreePages(extra);
    EXPECT_EQ(PdfPages(dir, RenderPdf(doc)), "3");
    const std::string text = Shell("pdftotext " + Quote(dir / "p.pdf") + " -");
    for (const char* customer : {"Ana Silva", "Rui Costa", "Eva Lopes"})
      EXPECT_NE(text.find(customer), std::string::npos) << text;
    EXPECT_NO_THROW(RenderPng(doc, 1, 96));
  }
}

}  // namespace
}  // namespace tarvonel::engine
