/*
 * Builds the preview pane: a status line and page spin box above a scrolled page image, with a
 * fault list below that stays hidden until something fails. Each change restarts a single-shot
 * timer. When it fires, RefreshNow reparses the document's text into a template, passes it to the
 * layout callback and keeps the resulting document. Paint then renders the chosen page at the
 * pane's width. Parse, layout and paint errors go to Fault, which clears the page and lists the
 * message; ObjectAtFault maps a message's line back to an object so that a click can call select.
 */
#include "backends/qt/template_designer_preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "core/error.h"
#include "engine/expr/expression.h"
#include "engine/paint/render.h"
#include "engine/template/template_loader.h"

namespace tarvonel::qt {

using designer::ObjectRef;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Long enough to let a burst of keys or a drag end before the layout runs.
constexpr int kPauseMs = 300;

// True when the object's formula, suppress condition or any conditional format's condition has
// exactly the quoted text; a null expression never matches.
bool NamesExpression(const engine::ReportObject& o, const std::string& quoted) {
  auto same = [&](const engine::ExpressionPtr& e) { return e && e->Text() == quoted; };
  if (same(o.formula) || same(o.suppressIf)) return true;
  return std::any_of(o.formats.begin(), o.formats.end(),
                     [&](const engine::ConditionalFormat& f) { return same(f.condition); });
}

}  // namespace

DesignerPreview::DesignerPreview(designer::DesignDocument& doc, PreviewLayout layOut, QWidget* parent)
    : QWidget(parent), doc_(doc), layOut_(std::move(layOut)) {
  setObjectName("previa");
  auto* column = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  status_ = new QLabel(this);
  status_->setObjectName("estadoPrevia");
  top->addWidget(status_, 1);
  auto* pageLabel = new QLabel("&Página", this);
  pageNumber_ = new QSpinBox(this);
  pageNumber_->setObjectName("paginaPrevia");
  pageNumber_->setRange(1, 1);
  pageLabel->setBuddy(pageNumber_);
  top->addWidget(pageLabel);
  top->addWidget(pageNumber_);
  column->addLayout(top);
  auto* scroll = new QScrollArea(this);
  page_ = new QLabel(scroll);
  page_->setObjectName("imagemPrevia");
  page_->setAlignment(Qt::AlignCenter);
  scroll->setWidget(page_);
  scroll->setWidgetResizable(true);
  scroll->setBackgroundRole(QPalette::Dark);
  column->addWidget(scroll, 3);
  faults_ = new QListWidget(this);
  faults_->setObjectName("errosPrevia");
  faults_->setWordWrap(true);
  faults_->setToolTip("Erros do motor de relatórios; um clique seleciona o objeto em falta");
  faults_->hide();
  column->addWidget(faults_, 1);
  // Changing the page only repaints from the kept layout; it never lays out again.
  connect(pageNumber_, &QSpinBox::valueChanged, this, [this] { Paint(); });
  // The item data is the area, section and object list stored by Fault; items without it, or a
  // missing select callback, do nothing.
  auto pick = [this](QListWidgetItem* item) {
    const QVariant v = item->data(Qt::UserRole);
    if (!v.isValid() || !select) return;
    const QList<QVariant> r = v.toList();
    select(ObjectRef{r[0].toInt(), r[1].toInt(), r[2].toInt()});
  };
  connect(faults_, &QListWidget::itemClicked, this, pick);
  connect(faults_, &QListWidget::itemActivated, this, pick);
  // Being single-shot, each Schedule restarts the countdown, so five changes 100 ms apart give one
  // refresh 300 ms after the last.
  timer_.setSingleShot(true);
  timer_.setInterval(kPauseMs);
  connect(&timer_, &QTimer::timeout, this, [this] { RefreshNow(); });
  if (!layOut_) status_->setText("Sem ligação à empresa: não há pré-visualização");
}

void DesignerPreview::Schedule() {
  if (layOut_) timer_.start();
}

void DesignerPreview::RefreshNow() {
  timer_.stop();
  // The timer is already stopped here, so a refresh skipped during a drag waits for a later
  // Schedule or RefreshNow.
  if (!layOut_ || doc_.Dragging()) return;
  std::string text;
  try {
    text = doc_.Text();
  } catch (const Error& e) {
    // A text that cannot be produced is treated as empty, then compared and parsed like any other.
    text.clear();
  }
  // The same text as the last attempt is not laid out again, even if that attempt failed; the
  // first call always proceeds.
  if (laidOut_ && text == text_) return;
  laidOut_ = true;
  text_ = text;
  // Counts every attempt, including ones that end in a fault.
  ++layouts_;
  faults_->clear();
  // The model read back from its own text: what a saved file would print,
  // with every object and expression at its line, which faults name.
  std::shared_ptr<engine::Template> t;
  try {
    t = std::make_shared<engine::Template>(engine::ParseTemplate(text, doc_.Path()));
    t->fileName = doc_.Path().empty() ? std::string("(novo mapa)") : doc_.Path();
  } catch (const Error& e) {
    // A parse failure has no template, so its fault links to no object.
    Fault(e.Description(), nullptr);
    return;
  }
  try {
    shown_ = std::make_shared<const engine::Document>(layOut_(t));
  } catch (const Error& e) {
    // Engine errors get the template so their line can be traced to an object; other exceptions do
    // not.
    Fault(e.Description(), t.get());
    return;
  } catch (const std::exception& e) {
    Fault(e.what(), nullptr);
    return;
  }
  const int pages = static_cast<int>(shown_->pages.size());
  // Blocked so that clamping the value does not fire valueChanged and paint early; Paint runs
  // once, below.
  pageNumber_->blockSignals(true);
  pageNumber_->setRange(1, std::max(1, pages));
  pageNumber_->blockSignals(false);
  Paint();
}

void DesignerPreview::Fault(const std::string& message, const engine::Template* t) {
  shown_.reset();
  image_ = QImage();
  page_->setPixmap(QPixmap());
  page_->setText("Sem pré-visualização");
  status_->setText("O mapa não se imprime assim:");
  auto* item = new QListWidgetItem(Q(message), faults_);
  if (t != nullptr)
    if (const auto r = ObjectAtFault(*t, message)) {
      item->setData(Qt::UserRole, QList<QVariant>{r->area, r->section, r->object});
      item->setToolTip("Clique para selecionar o objeto");
    }
  faults_->show();
}

void DesignerPreview::Paint() {
  if (!shown_) return;
  const size_t pages = shown_->pages.size();
  if (pages == 0) {
    image_ = QImage();
    page_->setPixmap(QPixmap());
    page_->setText("Nenhum registo: nada a imprimir");
    status_->setText("0 páginas");
    faults_->hide();
    return;
  }
  // Zero-based page index: with 3 pages and a spin value of 5 this gives 2.
  const size_t n = std::min(pages, static_cast<size_t>(pageNumber_->value())) - 1;
  const engine::PageSize size = shown_->size;
  // The page's width fills the pane.
  const int room = std::max(120, width() - 40);
  const double scale = size.width > 0 ? double(room) / size.width : 0.05;
  const int w = std::max(1, int(size.width * scale)), h = std::max(1, int(size.height * scale));
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  try {
    engine::PaintPageImage(*shown_, n, scale, image.bits(), w, h, int(image.bytesPerLine()));
  } catch (const Error& e) {
    // Cleared first so the paint failure is the only fault listed.
    faults_->clear();
    Fault(e.Description(), nullptr);
    return;
  }
  image_ = image;
  page_->setPixmap(QPixmap::fromImage(image_));
  status_->setText(QString("%1 %2 com os dados da empresa").arg(pages).arg(pages == 1 ? "página" : "páginas"));
  faults_->hide();
}

void DesignerPreview::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Repaints at the new width from the kept layout, without laying out again.
  Paint();
}

std::optional<ObjectRef> DesignerPreview::ObjectAtFault(const engine::Template& t, const std::string& message) {
  // These patterns match the engine's Portuguese messages.
  static const QRegularExpression line("linha (\\d+)");
  static const QRegularExpression expression("^Erro na expressão \"(.*)\" \\(");
  const QString m = Q(message);
  const auto at = line.match(m);
  if (!at.hasMatch()) return std::nullopt;
  const int n = at.captured(1).toInt();
  const auto quoted = expression.match(m);
  // The object whose statement is the last to start at or before the line,
  // when the line is its own, or the fault is in one of its expressions or
  // inside a subreport it holds.
  std::optional<ObjectRef> best;
  int bestLine = 0, nextLine = 0;
  for (size_t a = 0; a < t.areas.size(); ++a)
    for (size_t s = 0; s < t.areas[a].sections.size(); ++s)
      for (size_t o = 0; o < t.areas[a].sections[s].objects.size(); ++o) {
        const int l = t.areas[a].sections[s].objects[o].pos.line;
        if (l <= n && l > bestLine) {
          bestLine = l;
          best = ObjectRef{int(a), int(s), int(o)};
        } else if (l > n && (nextLine == 0 || l < nextLine)) {
          nextLine = l;
        }
      }
  if (!best) return std::nullopt;
  const engine::ReportObject& o =
      t.areas[size_t(best->area)].sections[size_t(best->section)].objects[size_t(best->object)];
  if (bestLine == n || (o.kind == engine::objectkind::kSubreport && (nextLine == 0 || n < nextLine))) return best;
  if (quoted.hasMatch() && NamesExpression(o, quoted.captured(1).toStdString())) return best;
  return std::nullopt;
}

}  // namespace tarvonel::qt
