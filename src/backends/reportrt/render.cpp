#include "backends/reportrt/render.h"
#include "core/system_reason.h"

#include <fcntl.h>
#include <cups/cups.h>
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
#include <map>
#include <unordered_map>

#include "backends/system/file_replacement.h"
#include "core/error.h"

namespace tarvonel::reportrt {

namespace {
constexpr char kSource[] = "Tarvonel.Report";
}

void EnsureQtGui() {
  if (QCoreApplication::instance()) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      Raise(tarvonel::err::kCannotCreateObject,
            "O relatório precisa de uma aplicação Qt com interface gráfica", kSource);
    return;
  }
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt keeps the arguments for the application's lifetime, which is the process's.
  static int argc = 1;
  static char name[] = "tarvonel";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

namespace {

QFont MakeFont(const FontStyle& f) {
  QFont font(QString::fromStdString(f.family));
  // Pixels here are twips: the painter works in twips on every device.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.size * 20))));
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(true);
  return font;
}

std::string Key(const FontStyle& f) {
  return f.family + "|" + std::to_string(f.size) + (f.bold ? "b" : "") + (f.italic ? "i" : "");
}

// The image as Qt sees it, kept while it lives so that a PDF embeds an image
// printed on many pages once (Qt's PDF writer shares images by cache key).
// SVG images are drawn at the device's resolution, at most 300 dpi.
const QImage& QtImage(QPainter& p, const ImageItem& item) {
  struct Entry {
    std::weak_ptr<const Image> owner;
    int width, height;
    std::vector<uint32_t> pixels;  // an SVG drawn at that size
    QImage image;
  };
  thread_local std::map<const Image*, Entry> cache;
  for (auto it = cache.begin(); it != cache.end();)
    it = it->second.owner.expired() ? cache.erase(it) : std::next(it);
  const Image& image = *item.image;
  int width = image.width, height = image.height;
  if (image.format == ImageFormat::Svg) {
    const QTransform& t = p.deviceTransform();
    const double dpi = std::min(300.0, 1440.0 * std::hypot(t.m11(), t.m12()));
    width = std::max(1, static_cast<int>(std::lround(item.width / 1440.0 * dpi)));
    height = std::max(1, static_cast<int>(std::lround(item.height / 1440.0 * dpi)));
  }
  Entry& e = cache[&image];
  if (e.owner.lock() != item.image || e.width != width || e.height != height || e.image.isNull()) {
    e.owner = item.image;
    e.width = width;
    e.height = height;
    const uint32_t* data = image.pixels.data();
    if (image.format == ImageFormat::Svg) {
      try {
        e.pixels = RenderSvg(image, width, height).data;
      } catch (const ImageError& error) {
        cache.erase(&image);
        Raise(err::kInvalidImage, error.what(), kSource);
      }
      data = e.pixels.data();
    }
    e.image = QImage(reinterpret_cast<const uchar*>(data), width, height, width * 4,
                     QImage::Format_ARGB32_Premultiplied);
  }
  return e.image;
}

}  // namespace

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
      for (const Rect& r : c->bars)
        p.fillRect(QRectF(c->x + r.x, c->y + r.y, r.width, r.height), Qt::black);
    } else if (const auto* im = std::get_if<ImageItem>(&item)) {
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.drawImage(QRectF(im->x, im->y, im->width, im->height), QtImage(p, *im));
    }
  }
}

namespace {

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
  std::vector<size_t> order;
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

struct QtFontMetrics::Cache {
  std::unordered_map<std::string, std::unique_ptr<QFontMetricsF>> metrics;
  QFontMetricsF& For(const FontStyle& f) {
    auto& slot = metrics[Key(f)];
    if (!slot) slot = std::make_unique<QFontMetricsF>(MakeFont(f));
    return *slot;
  }
};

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
    QPdfWriter writer(&buffer);
    writer.setResolution(1440);
    writer.setTitle(QString::fromStdString(doc.title));
    writer.setCreator(QStringLiteral("Tarvonel"));
    writer.setPageLayout(LayoutFor(doc));
    QPainter painter;
    if (!painter.begin(&writer)) Raise(tarvonel::err::kPathFileAccess, "Não foi possível gerar o PDF", kSource);
    const std::vector<size_t> order = PageOrder(doc.pages.size(), copies, collate);
    for (size_t i = 0; i < order.size(); ++i) {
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
  const double scale = dpi / 1440.0;
  QImage image(std::max(1, static_cast<int>(std::lround(doc.size.width * scale))),
               std::max(1, static_cast<int>(std::lround(doc.size.height * scale))), QImage::Format_RGB32);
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

int PrintOnCups(const Document& doc, const std::string& queue, int copies, bool collate) {
  // The job goes to CUPS as the same PDF the export writes (fonts embedded),
  // with the page size, copies and collation as job options.
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  const bool known = cupsGetDest(queue.c_str(), nullptr, count, dests) != nullptr;
  cupsFreeDests(count, dests);
  if (!known) Raise(tarvonel::err::kInvalidPropertyValue, "A impressora \"" + queue + "\" não existe", kSource);

  char tmp[] = "/tmp/tarvonel-print-XXXXXX";
  const int fd = ::mkstemp(tmp);
  if (fd < 0) Raise(tarvonel::err::kPathFileAccess, "Não foi possível preparar o trabalho de impressão", kSource);
  ::close(fd);
  struct Remove {
    const char* path;
    ~Remove() { ::unlink(path); }
  } remove{tmp};
  WriteFileAtomically(tmp, RenderPdf(doc));

  cups_option_t* options = nullptr;
  int n = 0;
  n = cupsAddOption("copies", std::to_string(std::max(1, copies)).c_str(), n, &options);
  n = cupsAddOption("Collate", collate ? "True" : "False", n, &options);
  n = cupsAddOption("multiple-document-handling",
                    collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies", n, &options);
  const std::string media = "Custom." + std::to_string(static_cast<int>(std::lround(doc.size.width / 20.0))) + "x" +
                            std::to_string(static_cast<int>(std::lround(doc.size.height / 20.0)));
  n = cupsAddOption("media", media.c_str(), n, &options);
  const std::string title = doc.title.empty() ? "Tarvonel" : doc.title;
  const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), tmp, title.c_str(), n, options);
  cupsFreeOptions(n, options);
  if (job == 0)
    Raise(tarvonel::err::kPathFileAccess,
          "A impressora \"" + queue + "\" recusou o trabalho: " + cupsLastErrorString(), kSource);
  return job;
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  try {
    system::ReplaceFile(path, bytes);
  } catch (const system::ReplaceError& e) {
    Raise(tarvonel::err::kPathFileAccess, "Não foi possível escrever " + path + ": " + e.what(), kSource);
  }
}

}  // namespace tarvonel::reportrt
