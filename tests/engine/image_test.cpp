// Images in reports: decoding PNG, JPEG and SVG, image objects in templates
// (from a file beside the template or from a column), their place on the page,
// and the painted result read back from PNG pages and PDF files.
#include "engine/paint/image.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "engine/layout/layout.h"
#include "engine/paint/render.h"
#include "engine/template/template_loader.h"
#include "core/error.h"
#include "report_fixture.h"

namespace tarvonel::engine {
namespace {

using namespace testing_support;

// ---------------------------------------------------------------- fixtures
// Images are made here, so that every pixel is known.

// `width` x `height` of one colour (0xAARRGGBB, straight alpha) as PNG.
std::string Png(int width, int height, uint32_t argb) {
  // On a little-endian machine the bytes of each 0xAARRGGBB value lie in memory as B, G, R, A,
  // which is the layout PNG_FORMAT_BGRA reads.
  std::vector<uint32_t> px(static_cast<size_t>(width) * height, argb);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(width);
  img.height = static_cast<png_uint_32>(height);
  img.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only measures: it sets `size` to the bytes needed, and the second
  // call writes into a string of that size.
  png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr)) return {};
  // Trims the string to the size the second call actually wrote.
  out.resize(size);
  return out;
}

// `width` x `height` of one colour as JPEG.
std::string Jpeg(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // libjpeg allocates `mem` and grows it as it writes; the caller frees it with free() after
  // copying.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // jpeg_set_defaults must follow in_color_space, because the defaults it picks depend on it.
  // Quality 95 keeps decoded colours close to the input for Near's tolerance.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  // A single row of the colour serves every scanline.
  for (int x = 0; x < width; ++x) row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
  while (c.next_scanline < c.image_height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(mem), size);
  free(mem);
  return out;
}

// A progressive 16 x 16 JPEG: libjpeg's own script of scans (about ten, as
// encoders write), or, with `manyScans`, one scan per coefficient band and
// colour (190 scans).
std::string ProgressiveJpeg(bool manyScans) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = 16;
  c.image_height = 16;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  // Sets libjpeg's own progressive script; with manyScans the script below replaces it.
  jpeg_simple_progression(&c);
  std::vector<jpeg_scan_info> scans;
  if (manyScans) {
    // A jpeg_scan_info holds the component count, up to four component indexes, then Ss, Se, Ah
    // and Al. This first scan carries the DC coefficients of all three components.
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int band = 1; band < 64; ++band)
      for (int component = 0; component < 3; ++component) scans.push_back({1, {component}, band, band, 0, 0});
    // scan_info points into `scans`, which stays alive until compression finishes at the end of
    // this function.
    c.scan_info = scans.data();
    c.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(16 * 3);
  // Red rises by 16 per column (0 to 240), green stays 0 from the vector's zero fill, and blue is
  // 90.
  for (int x = 0; x < 16; ++x) row[x * 3] = static_cast<unsigned char>(x * 16), row[x * 3 + 2] = 90;
  while (c.next_scanline < c.image_height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(mem), size);
  free(mem);
  return out;
}

// A 200 x 100 SVG: a blue left half, a red right half.
const std::string kSvg =
    R"(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">
  <rect x="0" y="0" width="100" height="100" fill="#0000ff"/>
  <rect x="100" y="0" width="100" height="100" fill="#ff0000"/>
</svg>
)";

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFF; }

// Channels within `tolerance` (JPEG is lossy; edges are smoothed).
bool Near(uint32_t a, uint32_t b, int tolerance = 8) {
  // Compares the blue, green and red bytes (shifts 0, 8 and 16) and ignores alpha. Near(0x00A04E,
  // 0x00A050) holds, because the largest difference is 2.
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

// ---------------------------------------------------------------- decoding

TEST(Image, DecodesPngJpegAndSvgToPremultipliedPixelsOrTheirSize) {
  const auto png = DecodeImage(Png(3, 2, 0x80FF0000));  // half-transparent red
  EXPECT_EQ(png->format, ImageFormat::Png);
  EXPECT_EQ(png->width, 3);
  EXPECT_EQ(png->height, 2);
  ASSERT_EQ(png->pixels.size(), 6u);
  // Pixels are premultiplied: red 0xFF at alpha 0x80 becomes 0x80, giving 0x80800000.
  EXPECT_EQ(png->pixels[0], 0x80800000u) << std::hex << png->pixels[0];

  const auto jpg = DecodeImage(Jpeg(16, 8, 0, 160, 80));
  EXPECT_EQ(jpg->format, ImageFormat::Jpeg);
  EXPECT_EQ(jpg->width, 16);
  EXPECT_EQ(jpg->height, 8);
  EXPECT_EQ(jpg->pixels[0] >> 24, 0xFFu);
  // Index 40 is row 2, column 8 of the 16-wide image. 0x00A050 is the input's (0, 160, 80).
  EXPECT_TRUE(Near(jpg->pixels[40], 0x00A050)) << std::hex << jpg->pixels[40];

  const auto svg = DecodeImage(kSvg);
  EXPECT_EQ(svg->format, ImageFormat::Svg);
  EXPECT_EQ(svg->width, 200);
  EXPECT_EQ(svg->height, 100);
  // An SVG decodes to its size only, with no pixels; it is drawn through DrawSvg.
  EXPECT_TRUE(svg->pixels.empty());
  std::vector<uint32_t> drawn(40 * 20);
  // The stride of 160 bytes is 40 pixels × 4. ARGB32 pixels are native uint32 values, which is why
  // blue reads as 0xFF0000FF.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(drawn.data()),
                                                                 CAIRO_FORMAT_ARGB32, 40, 20, 160);
  cairo_t* cr = cairo_create(surface);
  DrawSvg(*svg, cr, 0, 0, 40, 20);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // The 40 × 20 target keeps the 2:1 ratio, so columns 0–19 are the blue half and columns 20–39
  // the red half.
  EXPECT_EQ(drawn[10 * 40 + 5], 0xFF0000FFu);   // left half blue
  EXPECT_EQ(drawn[10 * 40 + 35], 0xFFFF0000u);  // right half red

  // Only a viewBox: its proportions.
  const auto boxed = DecodeImage(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 30 60"/>)");
  EXPECT_EQ(boxed->width, 30);
  EXPECT_EQ(boxed->height, 60);
}

// Cairo painters draw an SVG as vectors: in a PDF it stays shapes, no picture.
TEST(Image, SvgDrawsAsVectorsOnACairoContext) {
  const auto svg = DecodeImage(kSvg);
  TempFolder dir;
  const std::string pdf = dir / "svg.pdf";
  // Sizes are in points. After pdftoppm at 72 dpi one pixel is one point, so x 150 falls in the
  // blue half (100–200), x 250 in the red half, and x 50 on the white page.
  cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 400, 300);
  cairo_t* cr = cairo_create(surface);
  DrawSvg(*svg, cr, 100, 100, 200, 100);
  cairo_destroy(cr);
  // Destroying the surface finishes writing the PDF, which must happen before pdfimages and
  // pdftoppm read it.
  cairo_surface_destroy(surface);
  const std::string list = Shell("pdfimages -list " + Quote(pdf));
  // pdfimages -list prints two heading lines, so any raster image in the PDF would add a third
  // line.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2) << "only the heading lines\n" << list;
  Shell("pdftoppm -r 72 -png " + Quote(pdf) + " " + Quote(dir / "p"));
  const auto page = DecodeImage(TempFolder::Read(dir / "p-1.png"));
  auto at = [&](int x, int y) { return Rgb(page->pixels.at(static_cast<size_t>(y) * page->width + x)); };
  EXPECT_EQ(at(150, 150), 0x0000FFu);
  EXPECT_EQ(at(250, 150), 0xFF0000u);
  EXPECT_EQ(at(50, 150), 0xFFFFFFu);
}

TEST(Image, RefusesWhatItCannotDecodeWithAReason) {
  const std::string png = Png(20, 20, 0xFF00FF00);
  const std::string jpg = Jpeg(64, 64, 10, 20, 30);
  struct Case {
    std::string name, bytes, reason;
  };
  const std::vector<Case> cases = {
      {"empty", "", "imagem vazia"},
      {"text", "Logotipo da empresa", "formato de imagem desconhecido (esperado: PNG, JPEG ou SVG)"},
      {"gif", "GIF89a\x01\x00\x01\x00", "formato de imagem desconhecido (esperado: PNG, JPEG ou SVG)"},
      {"cut png", png.substr(0, png.size() - 20), "imagem PNG inválida: "},
      {"png header only", png.substr(0, 8), "imagem PNG inválida: "},
      {"cut jpeg", jpg.substr(0, jpg.size() / 2), "imagem JPEG inválida: "},
      {"broken svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"><rect", "imagem SVG inválida"},
      {"svg without size", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
       "imagem SVG sem tamanho: indique width e height, ou viewBox, no elemento svg"},
  };
  for (const Case& c : cases) {
    try {
      DecodeImage(c.bytes);
      ADD_FAILURE() << c.name << " decoded";
    } catch (const ImageError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.reason.size()), c.reason) << c.name << ": " << e.what();
    }
  }
}

TEST(Image, RefusesAnImageTooLargeBeforeDecodingIt) {
  // A PNG header claiming 100000 x 100000 pixels.
  std::string png = Png(1, 1, 0xFF000000);
  // Bytes 16–23 of a PNG are the IHDR chunk's big-endian width and height, after the 8-byte
  // signature and the chunk's length and type. 0x000186A0 is 100000. The chunk's CRC no longer
  // matches the changed bytes, so either refusal is accepted.
  const unsigned char size[8] = {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0};
  png.replace(16, 8, reinterpret_cast<const char*>(size), 8);
  try {
    DecodeImage(png);
    FAIL();
  } catch (const ImageError& e) {
    const std::string what = e.what();
    EXPECT_TRUE(what.find("100000 x 100000") != std::string::npos || what.find("PNG inválida") != std::string::npos)
        << what;
  }
}

// Sides beyond what cairo paints would stop every later drawing of the
// document: PNG and JPEG pixels are refused, an SVG's own size (only its
// proportions matter) is scaled down.
TEST(Image, ExtremeSidesAreRefusedOrScaledDown) {
  // These messages are compared whole. 32768 pixels is refused and 32767 is accepted, as checked
  // below.
  const std::string tooWide = "demasiado comprida (32768 x 1 pontos; o máximo é 32767 pontos de lado)";
  const std::string tooTall = "demasiado comprida (1 x 40000 pontos; o máximo é 32767 pontos de lado)";
  const std::pair<std::string, std::string> refused[] = {
      {Png(32768, 1, 0xFF000000), "imagem PNG " + tooWide},
      {Jpeg(1, 40000, 0, 0, 0), "imagem JPEG " + tooTall},
  };
  for (const auto& [bytes, reason] : refused) {
    try {
      DecodeImage(bytes);
      ADD_FAILURE() << reason << ": decoded";
    } catch (const ImageError& e) {
      EXPECT_EQ(e.what(), reason);
    }
  }
  EXPECT_EQ(DecodeImage(Png(32767, 1, 0xFF000000))->width, 32767) << "the largest side accepted";

  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" ";
  // An SVG's size is scaled so its longer side is 32767, keeping the ratio rounded and at least 1.
  // For example, a viewBox of 1000000 × 250000 (4:1) gives 32767 × 8191.75, which rounds to 8192.
  const struct {
    std::string bytes;
    int width, height;
  } scaled[] = {
      {svg + "width=\"1e30\" height=\"10\"/>", 32767, 1},
      {svg + "viewBox=\"0 0 1000000 250000\"/>", 32767, 8192},
      {svg + "viewBox=\"0 0 20 9999999999999999999999999999930\"/>", 1, 32767},
  };
  for (const auto& c : scaled) {
    const auto image = DecodeImage(c.bytes);
    EXPECT_EQ(image->width, c.width) << c.bytes;
    EXPECT_EQ(image->height, c.height) << c.bytes;
  }
}

// A progressive JPEG is read over whole once per scan: hundreds of them in a
// small file would take seconds a picture.
TEST(Image, AProgressiveJpegOfTooManyScansIsRefused) {
  // libjpeg's default script stays under the 100-scan limit and decodes to 16 × 16 = 256 pixels.
  const auto usual = DecodeImage(ProgressiveJpeg(false));
  EXPECT_EQ(usual->width, 16);
  EXPECT_EQ(usual->pixels.size(), 256u);
  try {
    DecodeImage(ProgressiveJpeg(true));
    ADD_FAILURE() << "190 scans decoded";
  } catch (const ImageError& e) {
    EXPECT_EQ(std::string(e.what()), "imagem JPEG inválida: tem mais de 100 varrimentos (scans), o que levaria "
                                     "demasiado tempo a ler");
  }
}

// ---------------------------------------------------------------- templates

class ImageTemplate : public ::testing::Test {
 protected:
  // Templates are written into mapas/, so "logo.png" resolves beside them and "../comum/marca.svg"
  // reaches the sibling folder. Files: a green 40 × 20 PNG, the blue/red SVG and a red 30 × 30
  // JPEG.
  void SetUp() override {
    std::filesystem::create_directories(dir / "mapas");
    std::filesystem::create_directories(dir / "comum");
    TempFolder::Write(dir / "mapas/logo.png", Png(40, 20, 0xFF008000));
    TempFolder::Write(dir / "comum/marca.svg", kSvg);
    TempFolder::Write(dir / "mapas/foto.jpg", Jpeg(30, 30, 200, 0, 0));
  }
  // A template in mapas/ whose details section holds `objects`.
  Template Load(const std::string& objects, const std::string& name = "Teste.rpt") {
    const std::string path = dir / ("mapas/" + name);
    TempFolder::Write(path, "tarvonel-template 1\ntable T\narea details {\n  section {\n    height 2000\n" +
                                objects + "  }\n}\n");
    return LoadTemplate(path);
  }
  TempFolder dir;
};

// Four ways to give an image: relative to the template's folder, through "..", by absolute path,
// and from a column. A column image is not loaded with the template, and its column counts among
// the used columns. Alignment defaults to centre.
TEST_F(ImageTemplate, FilesAreFoundFromTheTemplatesFolderOrByTheirPath) {
  const Template t = Load("    image 0 0 800 400 \"logo.png\"\n"
                          "    image 0 0 800 400 \"../comum/marca.svg\"\n"
                          "    image 0 0 800 400 \"" + (dir / "mapas/foto.jpg") + "\" {\n"
                          "      align right\n      name \"Foto\"\n    }\n"
                          "    image 0 0 800 400 T.Foto\n");
  const auto& objects = t.areas.at(0).sections.at(0).objects;
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_EQ(objects[0].kind, objectkind::kImage);
  ASSERT_TRUE(objects[0].image);
  EXPECT_EQ(objects[0].image->format, ImageFormat::Png);
  EXPECT_EQ(objects[0].imageFile, "logo.png");
  EXPECT_EQ(objects[0].align, Align::Center);
  ASSERT_TRUE(objects[1].image);
  EXPECT_EQ(objects[1].image->format, ImageFormat::Svg);
  ASSERT_TRUE(objects[2].image);
  EXPECT_EQ(objects[2].image->format, ImageFormat::Jpeg);
  EXPECT_EQ(objects[2].align, Align::Right);
  EXPECT_EQ(objects[2].name, "Foto");
  EXPECT_FALSE(objects[3].image);
  EXPECT_EQ(objects[3].column.Text(), "T.Foto");
  EXPECT_EQ(UsedColumns(t), (std::vector<ColumnRef>{{"T", "Foto"}}));
}

TEST_F(ImageTemplate, BrokenImageObjectsNameLineAndColumn) {
  TempFolder::Write(dir / "mapas/texto.png", "isto não é uma imagem");
  TempFolder::Write(dir / "mapas/cortada.png", Png(50, 50, 0xFF123456).substr(0, 60));
  TempFolder::Write(dir / "mapas/cortada.jpg", Jpeg(50, 50, 1, 2, 3).substr(0, 300));
  TempFolder::Write(dir / "mapas/vazia.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g>");
  struct Case {
    std::string object;
    // "    image 0 0 800 400 " is 22 characters, so the file argument starts at column 23; when it
    // is missing, column 22 is the end of the line.
    std::string where;    // "linha L, coluna C"
    std::string message;  // its start
  };
  // Not-found messages join this folder to the name exactly as written, "../" included.
  const std::string folder = dir / "mapas/";
  const std::vector<Case> cases = {
      {"    image 0 0 800 400 \"falta.png\"", "linha 6, coluna 23",
       "ficheiro de imagem não encontrado: " + folder + "falta.png"},
      {"    image 0 0 800 400 \"../comum/falta.svg\"", "linha 6, coluna 23",
       "ficheiro de imagem não encontrado: " + folder + "../comum/falta.svg"},
      {"    image 0 0 800 400 \"texto.png\"", "linha 6, coluna 23",
       "formato de imagem desconhecido (esperado: PNG, JPEG ou SVG)"},
      {"    image 0 0 800 400 \"cortada.png\"", "linha 6, coluna 23", "imagem PNG inválida: "},
      {"    image 0 0 800 400 \"cortada.jpg\"", "linha 6, coluna 23", "imagem JPEG inválida: "},
      {"    image 0 0 800 400 \"vazia.svg\"", "linha 6, coluna 23", "imagem SVG inválida"},
      {"    image 0 0 800 400 \".\"", "linha 6, coluna 23", "a imagem " + folder + ". não é um ficheiro"},
      {"    image 0 0 800 400 \"\"", "linha 6, coluna 23",
       "esperado: o nome do ficheiro da imagem, encontrado \"\""},
      {"    image 0 0 800 400 42", "linha 6, coluna 23",
       "esperado: o ficheiro da imagem entre aspas ou a coluna (Tabela.Coluna), encontrado \"42\""},
      {"    image 0 0 800 400", "linha 6, coluna 22",
       "esperado: o ficheiro da imagem entre aspas ou a coluna (Tabela.Coluna) em \"image\", encontrado o fim "
       "da linha"},
      {"    image 0 0 800 400 X.Foto", "linha 6, coluna 23",
       "esperado: uma tabela declarada com \"table\", encontrado \"X\""},
      {"    image 0 0 800 400 \"logo.png\" {\n      font \"DejaVu Sans\" 9\n    }", "linha 7, coluna 7",
       "esperado: uma das instruções \"align\", \"name\" ou \"suppress-if\" em \"image\", encontrado \"font\""},
  };
  for (const Case& c : cases) {
    const std::string path = dir / "mapas/Teste.rpt";
    try {
      Load(c.object + "\n");
      ADD_FAILURE() << c.object << " loaded";
    } catch (const Error& e) {
      // Every case must fail as an invalid template whose description starts "Modelo inválido
      // <path>, linha L, coluna C: <message>"; only that prefix is compared.
      EXPECT_EQ(e.Number(), err::kInvalidTemplate);
      const std::string expected = "Modelo inválido " + path + ", " + c.where + ": " + c.message;
      EXPECT_EQ(e.Description().substr(0, expected.size()), expected) << c.object;
    }
  }
}

// ---------------------------------------------------------------- layout

struct Laid {
  Document doc;
  // Returns a page's image items in the order the layout added them; pages.at throws when the page
  // does not exist.
  std::vector<const ImageItem*> Images(size_t page = 0) const {
    std::vector<const ImageItem*> out;
    for (const auto& item : doc.pages.at(page).items)
      if (const auto* i = std::get_if<ImageItem>(&item)) out.push_back(i);
    return out;
  }
};

Laid Lay(const Template& t, const DataSet& data) {
  // The context holds pointers, and the statics outlive every call that uses them.
  static FixedFontMetrics metrics;
  static const Regional regional = Regional::Portuguese();
  LayoutContext ctx;
  ctx.metrics = &metrics;
  ctx.regional = &regional;
  return {LayoutReport(t, data, {}, ctx)};
}

TEST_F(ImageTemplate, ImagesFitTheirBoxKeepingTheirProportions) {
  // logo.png is 40 x 20 (2:1), marca.svg 200 x 100 (2:1), foto.jpg 30 x 30.
  const Template t = Load("    image 100 50 1000 1000 \"logo.png\"\n"              // width-bound, centred
                          "    image 0 0 4000 1000 \"../comum/marca.svg\"\n"       // height-bound, centred
                          "    image 0 0 4000 1000 \"foto.jpg\" {\n      align left\n    }\n"
                          "    image 0 0 4000 1000 \"foto.jpg\" {\n      align right\n    }\n");
  // No columns and one empty row, so the details section prints once.
  const Laid l = Lay(t, DataSet{{}, {{}}});
  const auto images = l.Images();
  ASSERT_EQ(images.size(), 4u);
  const double top = 360, left = 360;  // default margins
  auto expect = [](const ImageItem* i, double x, double y, double w, double h) {
    EXPECT_DOUBLE_EQ(i->x, x);
    EXPECT_DOUBLE_EQ(i->y, y);
    EXPECT_DOUBLE_EQ(i->width, w);
    EXPECT_DOUBLE_EQ(i->height, h);
  };
  // The 2:1 logo in a 1000 × 1000 box is bound by width: 1000 × 500, centred down by (1000 − 500)
  // / 2 = 250. The 2:1 SVG in 4000 × 1000 is bound by height: 2000 × 1000, centred across by 1000.
  // The square JPEG is 1000 × 1000, at the left or at 4000 − 1000 = 3000.
  expect(images[0], left + 100, top + 50 + 250, 1000, 500);
  expect(images[1], left + 1000, top, 2000, 1000);
  expect(images[2], left, top, 1000, 1000);
  expect(images[3], left + 3000, top, 1000, 1000);
}

TEST_F(ImageTemplate, ColumnImagesPrintPerRowNothingForNullAndAnErrorNamingTheFieldForBadData) {
  const Template t = Load("    image 0 0 1000 500 T.Foto\n");
  DataSet d;
  d.columns = {{"T", "Foto"}};
  const std::string png = Png(2, 1, 0xFF0000FF);
  // Of the four rows, the null one and the empty-string one print no image, which leaves two.
  d.rows = {{Variant(png)}, {Variant(Null{})}, {Variant(std::string())}, {Variant(png)}};
  const Laid l = Lay(t, d);
  std::vector<const ImageItem*> images;
  // Rows are gathered from every page, since the 2000-twip details sections may not all fit on one
  // page.
  for (size_t p = 0; p < l.doc.pages.size(); ++p)
    for (const ImageItem* i : l.Images(p)) images.push_back(i);
  ASSERT_EQ(images.size(), 2u);
  // The pointers are equal, so both rows share one decoded image.
  EXPECT_EQ(images[0]->image, images[1]->image) << "the same bytes decoded once";
  EXPECT_DOUBLE_EQ(images[0]->height, 500);

  struct Case {
    Variant value;
    std::string message;
  };
  const std::vector<Case> cases = {
      {Variant(std::string("texto")),
       "Imagem inválida no campo T.Foto: formato de imagem desconhecido (esperado: PNG, JPEG ou SVG)"},
      {Variant(png.substr(0, 40)), "Imagem inválida no campo T.Foto: imagem PNG inválida: "},
      {Variant(int32_t{7}), "Imagem inválida no campo T.Foto: a coluna não guarda uma imagem (PNG, JPEG ou SVG)"},
  };
  // Each bad value is laid out alone and must fail as an invalid image whose message names the
  // field T.Foto.
  for (const Case& c : cases) {
    d.rows = {{c.value}};
    try {
      Lay(t, d);
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), err::kInvalidImage);
      EXPECT_EQ(e.Description().substr(0, c.message.size()), c.message);
    }
  }
}

// ---------------------------------------------------------------- painting

// The pixel at twips (x, y) of a page rendered at `dpi`, as 0xRRGGBB.
uint32_t PixelAt(const Image& page, int dpi, double x, double y) {
  // There are 1440 twips in an inch. At 72 dpi, x = 1360 twips gives pixel 68, truncated.
  const int px = static_cast<int>(x * dpi / 1440), py = static_cast<int>(y * dpi / 1440);
  return Rgb(page.pixels.at(static_cast<size_t>(py) * page.width + px));
}

TEST_F(ImageTemplate, PaintedImagesShowTheirPixelsInTheirBox) {
  const Template t = Load("    image 0 0 2000 1000 \"logo.png\"\n"
                          "    image 0 1200 2000 1000 \"../comum/marca.svg\"\n"
                          "    image 2500 0 1000 1000 \"foto.jpg\"\n");
  const Laid l = Lay(t, DataSet{{}, {{}}});
  const int dpi = 72;
  const auto page = DecodeImage(RenderPng(l.doc, 0, dpi));
  const double m = 360;
  // Points are box centres measured from the 360 margin. The logo box 2000 × 1000 has its centre
  // at (1000, 500). The SVG box starts 1200 lower, so x 500 is on its blue half and x 1500 on its
  // red half. The JPEG box at x 2500 has its centre at x 3000, and its 200 red is 0xC8.
  EXPECT_EQ(PixelAt(*page, dpi, m + 1000, m + 500), 0x008000u) << "PNG logo";
  EXPECT_EQ(PixelAt(*page, dpi, m + 500, m + 1200 + 500), 0x0000FFu) << "SVG, blue half";
  EXPECT_EQ(PixelAt(*page, dpi, m + 1500, m + 1200 + 500), 0xFF0000u) << "SVG, red half";
  EXPECT_TRUE(Near(PixelAt(*page, dpi, m + 3000, m + 500), 0xC80000)) << "JPEG";
  // x 2250 lies between the logo's box (ending at 2000) and the JPEG's (starting at 2500); y 1100
  // lies between the logo (ending at 1000) and the SVG (starting at 1200).
  EXPECT_EQ(PixelAt(*page, dpi, m + 2250, m + 500), 0xFFFFFFu) << "between the boxes";
  EXPECT_EQ(PixelAt(*page, dpi, m + 1000, m + 1100), 0xFFFFFFu) << "below the logo";
}

TEST(ImagePdf, AColumnImageFromSqlitePrintsIntoThePdfAndALogoInManyObjectsIsStoredOnce) {
  TempFolder dir;
  {
    sqlite3* db = nullptr;
    sqlite3_open((dir / "fotos.db").c_str(), &db);
    Exec(db, "CREATE TABLE Artigos (Codigo TEXT, Foto BLOB)");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Artigos VALUES (?, ?)", -1, &st, nullptr);
    for (int i = 1; i <= 3; ++i) {
      // Row 2 is blue and rows 1 and 3 are orange, so page 2 can be told from the others.
      const std::string png = Png(10, 10, i == 2 ? 0xFF0000FF : 0xFFFF8000);  // PNG bytes hold zero bytes
      const std::string code = "A" + std::to_string(i);
      sqlite3_bind_text(st, 1, code.c_str(), -1, SQLITE_TRANSIENT);
      // The PNG is bound as a blob with its length, because its bytes include zeros;
      // SQLITE_TRANSIENT has SQLite copy them before `png` goes out of scope.
      sqlite3_bind_blob(st, 2, png.data(), static_cast<int>(png.size()), SQLITE_TRANSIENT);
      sqlite3_step(st);
      // Resetting lets the same prepared statement insert the next row.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  TempFolder::Write(dir / "logo.png", Png(40, 20, 0xFF008000));
  // The same picture in another object, and from a copy of the file.
  std::filesystem::create_directory(dir / "outra");
  // Same pixels, different file, to check that identical pictures share one PDF object.
  TempFolder::Write(dir / "outra/logo.png", Png(40, 20, 0xFF008000));
  TempFolder::Write(dir / "Artigos.rpt", R"(tarvonel-template 1
title "Artigos"
page {
  paper-size 256
  custom-size 4320 2880
  top-margin 0
  bottom-margin 0
  left-margin 0
  right-margin 0
}
table Artigos {
  data-source "fotos.db"
}
order Artigos.Codigo
area page-header {
  section {
    height 720
    image 0 0 1440 720 "logo.png"
    image 2880 0 1440 720 "logo.png"
  }
}
area details {
  section {
    height 1440
    field 0 0 1440 300 Artigos.Codigo
    image 0 300 1440 720 "outra/logo.png"
    image 1440 0 1440 1440 Artigos.Foto
    new-page-after
  }
}
)");
  RuntimeHarness rt(dir / "pdf");
  auto report = rt.Open(dir / "Artigos.rpt");
  // Tables are numbered from 1; this points the report's only table at the new database.
  report->Database()->Tables()->Item(1)->SetLogOnInfo(dir / "fotos.db", "", "", "");
  auto o = report->ExportOptions();
  o->FormatType(crexport::kFormatPdf);
  o->DestinationType(crexport::kDestinationDisk);
  o->DiskFileName(dir / "artigos.pdf");
  report->Export(false);

  const std::string text = Shell("pdftotext " + Quote(dir / "artigos.pdf") + " -");
  EXPECT_NE(text.find("A3"), std::string::npos) << text;
  // pdfimages: page num type width height color comp bpc enc interp object ID ...
  const std::string list = Shell("pdfimages -list " + Quote(dir / "artigos.pdf"));
  std::map<std::string, std::set<std::string>> logoPages;  // object of the 40x20 logo -> pages
  int photos = 0;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    // pdfimages -list gives "page num type width height ..." with the object number in the 11th
    // field. Requiring type "image" skips the heading lines and any other entry type.
    if (f.size() < 11 || f[2] != "image") continue;
    if (f[3] == "40" && f[4] == "20") logoPages[f[10]].insert(f[0]);
    if (f[3] == "10" && f[4] == "10") ++photos;
  }
  EXPECT_EQ(photos, 3) << list;
  // One object number for the 40 × 20 logo means all its placements, from both files, share one
  // stored image. With new-page-after on each of the 3 rows it appears on at least 3 pages.
  ASSERT_EQ(logoPages.size(), 1u) << "the logo stored once, from its three objects\n" << list;
  EXPECT_GE(logoPages.begin()->second.size(), 3u) << list;

  // Page 2 drawn back: its photo is blue, the logo green.
  Shell("pdftoppm -r 72 -f 2 -l 2 -png " + Quote(dir / "artigos.pdf") + " " + Quote(dir / "p"));
  std::string pagePng;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    if (e.path().filename().string().rfind("p-", 0) == 0) pagePng = TempFolder::Read(e.path());
  ASSERT_FALSE(pagePng.empty());
  const auto page = DecodeImage(pagePng);
  // Rows sort by Codigo, so page 2 holds A2 with the blue photo. Details start below the 720-twip
  // page header, so the photo box spans x 1440–2880 and y 720–2160. The header logo's centre is
  // (720, 360).
  EXPECT_TRUE(Near(PixelAt(*page, 72, 720, 360), 0x008000)) << std::hex << PixelAt(*page, 72, 720, 360);
  EXPECT_TRUE(Near(PixelAt(*page, 72, 2160, 720 + 720), 0x0000FF)) << std::hex << PixelAt(*page, 72, 2160, 1440);
}

// The demo listing's page header carries the company logo (logotipo.png,
// 400 x 200: a navy plate with an orange ring on its right).
TEST(ImagePdf, TheDemoListingPrintsTheCompanyLogoAtTheTopOfEveryPage) {
  const Template t = LoadTemplate(Demo() + "/Vendas.rpt");
  const ReportObject* logo = nullptr;
  // Keeps the last image object found in the page-header areas.
  for (const AreaDef& a : t.areas)
    if (a.kind == AreaKind::PageHeader)
      for (const SectionDef& s : a.sections)
        for (const ReportObject& o : s.objects)
          if (o.kind == objectkind::kImage) logo = &o;
  ASSERT_TRUE(logo);
  ASSERT_TRUE(logo->image);
  EXPECT_EQ(logo->imageFile, "logotipo.png");
  EXPECT_EQ(logo->image->width, 400);
  EXPECT_EQ(logo->image->height, 200);

  static FixedFontMetrics metrics;
  static const Regional regional = Regional::Portuguese();
  LayoutContext ctx;
  ctx.metrics = &metrics;
  ctx.regional = &regional;
  // Laid out with no data, page 1 still carries its page header and the logo.
  const Document doc = LayoutReport(t, DataSet{}, {}, ctx);
  const ImageItem* item = nullptr;
  for (const PageItem& i : doc.pages.at(0).items)
    if (const auto* im = std::get_if<ImageItem>(&i)) item = im;
  ASSERT_TRUE(item);
  // Logo pixels (px, py) of 400 x 200 as twips on the page.
  auto at = [&](double px, double py) { return std::pair{item->x + px / 400 * item->width, item->y + py / 200 * item->height}; };

  TempFolder dir;
  TempFolder::Write(dir / "vendas.pdf", RenderPdf(doc));
  // At 144 dpi a pixel is 10 twips.
  Shell("pdftoppm -r 144 -f 1 -l 1 -png " + Quote(dir / "vendas.pdf") + " " + Quote(dir / "p"));
  std::string pagePng;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    if (e.path().filename().string().rfind("p-", 0) == 0) pagePng = TempFolder::Read(e.path());
  ASSERT_FALSE(pagePng.empty());
  const auto page = DecodeImage(pagePng);
  // The expected colours below mark (20, 100) on the navy plate, (251, 100) on the orange ring,
  // (300, 100) inside the ring where the plate shows through, and (−30, 100) on the white page
  // left of the logo.
  const auto [navyX, navyY] = at(20, 100);
  const auto [ringX, ringY] = at(300 - 49, 100);
  const auto [holeX, holeY] = at(300, 100);
  const auto [outX, outY] = at(-30, 100);
  EXPECT_TRUE(Near(PixelAt(*page, 144, navyX, navyY), 0x1F3A68)) << std::hex << PixelAt(*page, 144, navyX, navyY);
  EXPECT_TRUE(Near(PixelAt(*page, 144, ringX, ringY), 0xF28C28)) << std::hex << PixelAt(*page, 144, ringX, ringY);
  EXPECT_TRUE(Near(PixelAt(*page, 144, holeX, holeY), 0x1F3A68)) << std::hex << PixelAt(*page, 144, holeX, holeY);
  EXPECT_EQ(PixelAt(*page, 144, outX, outY), 0xFFFFFFu);
  const std::string list = Shell("pdfimages -list " + Quote(dir / "vendas.pdf"));
  // An entry of 400 by 200 in pdfimages' columns shows the logo stored at its own pixel size.
  EXPECT_NE(list.find(" 400   200 "), std::string::npos) << list;
}

}  // namespace
}  // namespace tarvonel::engine
