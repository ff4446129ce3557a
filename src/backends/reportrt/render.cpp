/*
 * Draws laid-out pages with Qt's QPainter in twips, and makes a PDF of the whole document or a PNG
 * of one page from them. It also measures text with the same fonts, so layout and painting agree.
 * Every entry point first makes sure a QGuiApplication exists. Fonts are built one way for both
 * measuring and painting, and QtFontMetrics caches one metrics object per distinct font style.
 */
#include "backends/reportrt/render.h"
#include "core/system_reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "backends/system/file_replacement.h"
#include "core/error.h"

namespace tarvonel::reportrt {

namespace {
constexpr char kSource[] = "Tarvonel.Report";
}

// A Qt application that is not a QGuiApplication cannot be replaced, so the check raises instead.
void EnsureQtGui() {
  if (QCoreApplication::instance()) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      Raise(tarvonel::err::kCannotCreateObject,
            "O relatório precisa de uma aplicação Qt com interface gráfica", kSource);
    return;
  }
  // With no display at all, the offscreen platform lets Qt start headless. A QT_QPA_PLATFORM
  // chosen by the user is left alone.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt keeps the arguments for the application's lifetime, which is the process's.
  static int argc = 1;
  static char name[] = "tarvonel";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

namespace {

// Size is in points. Multiplying by 20 gives twips used as pixels, so 10 pt becomes 200. The size
// is at least 1.
QFont MakeFont(const FontStyle& f) {
  QFont font(QString::fromStdString(f.family));
  // Pixels here are twips: the painter works in twips on every device.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.size * 20))));
  font.setBold(f.bold);
  font.setItalic(f.italic);
  // Hinting off keeps the measured widths free of rounding to the device grid, so measured and
  // painted text match.
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(true);
  return font;
}

// The cache key, for example "Arial|10.000000b" for bold 10 pt Arial. Any change in size, even a
// small one, gives a separate entry.
std::string Key(const FontStyle& f) {
  return f.family + "|" + std::to_string(f.size) + (f.bold ? "b" : "") + (f.italic ? "i" : "");
}

}  // namespace

// Items are drawn in list order, so later items paint over earlier ones. Text is placed by its
// baseline, not its top.
void PaintPage(QPainter& p, const Page& page) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  for (const PageItem& item : page.items) {
    if (const auto* t = std::get_if<TextItem>(&item)) {
      p.setFont(MakeFont(t->font));
      p.setPen(Qt::black);
      p.drawText(QPointF(t->x, t->baseline), QString::fromUtf8(t->text.data(), static_cast<qsizetype>(t->text.size())));
    } else if (const auto* l = std::get_if<LineItem>(&item)) {
      p.setPen(QPen(Qt::black, l->width));
      p.drawLine(QPointF(l->x1, l->y1), QPointF(l->x2, l->y2));
    } else if (const auto* b = std::get_if<BoxItem>(&item)) {
      p.setPen(QPen(Qt::black, b->lineWidth));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(b->x, b->y, b->width, b->height));
    } else if (const auto* c = std::get_if<BarcodeItem>(&item)) {
      // Bar rectangles are relative to the barcode's origin (x, y).
      for (const Rect& r : c->bars)
        p.fillRect(QRectF(c->x + r.x, c->y + r.y, r.width, r.height), Qt::black);
    }
  }
}

namespace {

// Sizes are converted from twips to points. For example 16838 x 11906 twips is landscape with a
// 595.3 x 841.9 pt portrait size.
QPageLayout LayoutFor(const Document& doc) {
  // Qt keeps page sizes as they stand in portrait and turns them by the
  // orientation.
  const bool landscape = doc.size.width > doc.size.height;
  const double shortSide = std::min(doc.size.width, doc.size.height) / 20.0;
  const double longSide = std::max(doc.size.width, doc.size.height) / 20.0;
  const QPageSize size(QSizeF(shortSide, longSide), QPageSize::Point, QString(), QPageSize::ExactMatch);
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// Page order of `copies` copies.
std::vector<size_t> PageOrder(size_t pages, int copies, bool collate) {
  // Lists the page indexes to paint, in order. For 2 pages and 2 copies, collated gives 0,1,0,1
  // and uncollated gives 0,0,1,1.
  std::vector<size_t> order;
  // A count of zero or below still gives one copy.
  copies = std::max(1, copies);
  if (collate) {
    for (int c = 0; c < copies; ++c)
      for (size_t p = 0; p < pages; ++p) order.push_back(p);
  } else {
    for (size_t p = 0; p < pages; ++p)
      for (int c = 0; c < copies; ++c) order.push_back(p);
  }
  return order;
}

}  // namespace

// Holds one QFontMetricsF per Key. The map owns them, and references handed out stay valid as long
// as the cache lives.
struct QtFontMetrics::Cache {
  std::unordered_map<std::string, std::unique_ptr<QFontMetricsF>> metrics;
  QFontMetricsF& For(const FontStyle& f) {
    auto& slot = metrics[Key(f)];
    if (!slot) slot = std::make_unique<QFontMetricsF>(MakeFont(f));
    return *slot;
  }
};

// The Qt GUI must exist before any QFont or QFontMetricsF is built.
QtFontMetrics::QtFontMetrics() : cache_(std::make_unique<Cache>()) { EnsureQtGui(); }
QtFontMetrics::~QtFontMetrics() = default;

double QtFontMetrics::Width(const FontStyle& font, std::string_view text) {
  return cache_->For(font).horizontalAdvance(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}
double QtFontMetrics::Ascent(const FontStyle& font) { return cache_->For(font).ascent(); }
double QtFontMetrics::LineHeight(const FontStyle& font) { return cache_->For(font).lineSpacing(); }

std::string RenderPdf(const Document& doc, int copies, bool collate) {
  EnsureQtGui();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    // The writer and painter live in this block, so both are done with the buffer before its bytes
    // are read below.
    QPdfWriter writer(&buffer);
    // 1440 dots per inch makes one device unit one twip, matching the page coordinates.
    writer.setResolution(1440);
    writer.setTitle(QString::fromStdString(doc.title));
    writer.setCreator(QStringLiteral("Tarvonel"));
    writer.setPageLayout(LayoutFor(doc));
    QPainter painter;
    if (!painter.begin(&writer)) Raise(tarvonel::err::kPathFileAccess, "Não foi possível gerar o PDF", kSource);
    const std::vector<size_t> order = PageOrder(doc.pages.size(), copies, collate);
    for (size_t i = 0; i < order.size(); ++i) {
      // The writer starts on a page already, so a new page is added only before the second and
      // later pages.
      if (i) writer.newPage();
      PaintPage(painter, doc.pages[order[i]]);
    }
    painter.end();
  }
  const QByteArray& bytes = buffer.data();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::string RenderPng(const Document& doc, size_t page, int dpi) {
  EnsureQtGui();
  if (page >= doc.pages.size()) Raise(tarvonel::err::kSubscriptOutOfRange, kSource);
  // Twips to pixels: at 96 dpi the scale is 96/1440, so 11906 twips becomes 794 pixels.
  const double scale = dpi / 1440.0;
  QImage image(std::max(1, static_cast<int>(std::lround(doc.size.width * scale))),
               std::max(1, static_cast<int>(std::lround(doc.size.height * scale))), QImage::Format_RGB32);
  // Dots per metre is dpi divided by 0.0254. For 96 dpi that gives 3780, recorded so viewers know
  // the resolution.
  image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
  image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.scale(scale, scale);
    PaintPage(painter, doc.pages[page]);
  }
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::string(buffer.data().constData(), static_cast<size_t>(buffer.data().size()));
}

// A ReplaceError from the file replacement becomes error kPathFileAccess, with the path and reason
// in the message.
void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  try {
    system::ReplaceFile(path, bytes);
  } catch (const system::ReplaceError& e) {
    Raise(tarvonel::err::kPathFileAccess, "Não foi possível escrever " + path + ": " + e.what(), kSource);
  }
}

}  // namespace tarvonel::reportrt
