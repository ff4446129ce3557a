/*
 * Keeps a report template under edit as a live model next to a snapshot of what was last read or
 * saved, and turns every edit into an undoable command that holds whole copies of the template
 * before and after. Change and the Begin/Commit/Cancel pair both go through Record, which drops
 * any redo tail and ignores edits that leave the model equal; Undo and Redo copy those snapshots
 * back. Objects are addressed by area, section and object index, so after each model change
 * KeepSelectionValid drops selected references that no longer resolve, and Changed notifies the
 * owner through onChanged.
 */
#include "ui/designer/document.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "core/error.h"
#include "core/file_replacement.h"
#include "engine/layout/label_sheet.h"
#include "engine/template/template_loader.h"
#include "engine/template/template_writer.h"

namespace tarvonel::designer {

namespace {

// Parsed as the starting model of a new document: one details area holding a single section named
// Detalhe, 1440 high, with no objects.
const char kEmptyReport[] =
    "tarvonel-template 1\n"
    "\n"
    "area details {\n"
    "  section Detalhe {\n"
    "    height 1440\n"
    "  }\n"
    "}\n";

}  // namespace

DesignDocument::DesignDocument() {
  model_ = engine::ParseTemplate(kEmptyReport, "");
  // With saved_ equal to the model, a fresh document is not Modified; savedText_ stays empty, so
  // Text runs the writer instead of returning this constant.
  saved_ = model_;
}

DesignDocument DesignDocument::FromText(const std::string& text, const std::string& path) {
  DesignDocument d;
  d.model_ = engine::ParseTemplate(text, path);
  d.model_.fileName = path;
  // Model and text are snapshotted together, so Text hands back this exact text for as long as the
  // model still equals saved_.
  d.saved_ = d.model_;
  d.savedText_ = text;
  d.path_ = path;
  return d;
}

DesignDocument DesignDocument::Open(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Raise(err::kFileNotFound, "Não foi possível ler o mapa " + path, "Tarvonel.Designer");
  // Read in binary mode, so the bytes Text later returns for an unchanged model, line endings
  // included, are the file's own.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return FromText(text, path);
}

std::string DesignDocument::Text() const {
  // An empty savedText_, as in a new document, always goes through the writer, even when nothing
  // has changed.
  if (!savedText_.empty() && engine::SameTemplate(model_, saved_)) return savedText_;
  return engine::WriteTemplate(model_);
}

bool DesignDocument::Modified() const { return !engine::SameTemplate(model_, saved_); }

void DesignDocument::Save(const std::string& path) {
  const std::string text = Text();
  // The loader is the judge: a model it refuses is not written, so a file
  // that printed before never stops printing because of a save.
  engine::Template check = engine::ParseTemplate(text, path);
  try {
    // A write failure becomes kPathFileAccess with its cause appended; path, snapshot and text are
    // updated only after a successful write, so a failed save leaves Modified as it was.
    system::ReplaceFile(path, text);
  } catch (const system::ReplaceError& e) {
    Raise(err::kPathFileAccess, "Não foi possível guardar o mapa " + path + ": " + e.what(), "Tarvonel.Designer");
  }
  path_ = path;
  model_.fileName = path;
  saved_ = model_;
  savedText_ = text;
  Changed();
}

void DesignDocument::Record(const std::string& name, engine::Template before) {
  // Example: with 5 commands and done_ 3 after two undos, a real change cuts the list to 3,
  // appends, and sets done_ to 4, so the two undone commands are gone; a no-op edit keeps them.
  if (engine::SameTemplate(before, model_)) return;
  commands_.resize(done_);
  commands_.push_back({name, std::move(before), model_});
  done_ = commands_.size();
}

void DesignDocument::Change(const std::string& name, const std::function<void(engine::Template&)>& edit) {
  engine::Template before = model_;
  // If the edit throws, the model is put back and the exception passes on, so neither history nor
  // selection changes and onChanged is not called.
  try {
    edit(model_);
  } catch (...) {
    model_ = std::move(before);
    throw;
  }
  Record(name, std::move(before));
  // Record comes first because a command stores only the model; the selection is not part of undo
  // and is merely trimmed to what still exists.
  KeepSelectionValid();
  Changed();
}

void DesignDocument::Begin() {
  // Edits made through Live() reach model_ with nothing recorded; only Commit turns start_ and the
  // final model into one command. A second Begin takes the current model as the new start.
  start_ = model_;
  begun_ = true;
}

void DesignDocument::Commit(const std::string& name) {
  if (!begun_) return;
  begun_ = false;
  // A drag that ends where it began is dropped by Record, but Changed still fires.
  Record(name, std::move(start_));
  KeepSelectionValid();
  Changed();
}

void DesignDocument::Cancel() {
  if (!begun_) return;
  begun_ = false;
  // Restores the start without touching the history.
  model_ = std::move(start_);
  KeepSelectionValid();
  Changed();
}

std::string DesignDocument::UndoName() const { return CanUndo() ? commands_[done_ - 1].name : std::string(); }
std::string DesignDocument::RedoName() const { return CanRedo() ? commands_[done_].name : std::string(); }

void DesignDocument::Undo() {
  if (!CanUndo()) return;
  // Example: with done_ 2, done_ becomes 1 and command 1's before is restored; Redo then reapplies
  // command 1's after and sets done_ back to 2.
  model_ = commands_[--done_].before;
  KeepSelectionValid();
  Changed();
}

void DesignDocument::Redo() {
  if (!CanRedo()) return;
  model_ = commands_[done_++].after;
  KeepSelectionValid();
  Changed();
}

std::vector<SectionRef> DesignDocument::Sections() const {
  std::vector<SectionRef> out;
  // Every section, empty ones included, in area order and then section order.
  for (size_t a = 0; a < model_.areas.size(); ++a)
    for (size_t s = 0; s < model_.areas[a].sections.size(); ++s) out.push_back({int(a), int(s)});
  return out;
}

const engine::SectionDef* DesignDocument::Section(SectionRef s) const {
  // Any out-of-range index, including the -1 defaults, gives null rather than failing.
  if (s.area < 0 || size_t(s.area) >= model_.areas.size()) return nullptr;
  const auto& sections = model_.areas[size_t(s.area)].sections;
  if (s.section < 0 || size_t(s.section) >= sections.size()) return nullptr;
  return &sections[size_t(s.section)];
}

std::vector<ObjectRef> DesignDocument::Objects(SectionRef s) const {
  std::vector<ObjectRef> out;
  if (const engine::SectionDef* sec = Section(s))
    for (size_t o = 0; o < sec->objects.size(); ++o) out.push_back({s.area, s.section, int(o)});
  return out;
}

std::vector<ObjectRef> DesignDocument::AllObjects() const {
  std::vector<ObjectRef> out;
  for (SectionRef s : Sections())
    for (ObjectRef r : Objects(s)) out.push_back(r);
  return out;
}

const engine::ReportObject* DesignDocument::Object(ObjectRef r) const {
  const engine::SectionDef* sec = Section(r.Section());
  // Goes through Section, so a stale reference anywhere in its three indexes reads as null.
  if (sec == nullptr || r.object < 0 || size_t(r.object) >= sec->objects.size()) return nullptr;
  return &sec->objects[size_t(r.object)];
}

Rect DesignDocument::Bounds(const engine::ReportObject& o) { return {o.x, o.y, o.width, o.height}; }

void DesignDocument::Select(std::vector<ObjectRef> refs) {
  selection_.clear();
  // Drops references that do not resolve and repeats, keeping the first occurrence in the order
  // given.
  for (ObjectRef r : refs)
    if (Object(r) != nullptr && !IsSelected(r)) selection_.push_back(r);
  Changed();
}

void DesignDocument::ToggleSelected(ObjectRef r) {
  const auto it = std::find(selection_.begin(), selection_.end(), r);
  // A selected reference is removed even if it no longer resolves; one is added only when it does.
  if (it != selection_.end()) selection_.erase(it);
  else if (Object(r) != nullptr) selection_.push_back(r);
  Changed();
}

bool DesignDocument::IsSelected(ObjectRef r) const {
  return std::find(selection_.begin(), selection_.end(), r) != selection_.end();
}

void DesignDocument::KeepSelectionValid() {
  std::erase_if(selection_, [this](ObjectRef r) { return Object(r) == nullptr; });
}

void DesignDocument::Changed() {
  if (onChanged) onChanged();
}

namespace {
// No bounds checks: callers pass references from the selection, kept valid after each change, or
// ones they have already checked.
engine::ReportObject& At(engine::Template& t, ObjectRef r) {
  return t.areas[size_t(r.area)].sections[size_t(r.section)].objects[size_t(r.object)];
}
}  // namespace

ObjectRef DesignDocument::Insert(SectionRef s, engine::ReportObject o, const std::string& name) {
  if (Section(s) == nullptr) Raise(err::kInvalidCall, "Tarvonel.Designer");
  // The new object's index is the current count, because the edit appends it; the selection is
  // then replaced by it and Changed fires a second time.
  ObjectRef r{s.area, s.section, int(Section(s)->objects.size())};
  Change(name, [&](engine::Template& t) { t.areas[size_t(s.area)].sections[size_t(s.section)].objects.push_back(o); });
  selection_ = {r};
  Changed();
  return r;
}

void DesignDocument::MoveSelection(int32_t dx, int32_t dy, const std::string& name) {
  // Each object is clamped on its own, so a group pushed past the edge loses its spacing: objects
  // at x 100 and 300 moved by -200 end at 0 and 100.
  Change(name, [&](engine::Template& t) {
    for (ObjectRef r : selection_) {
      engine::ReportObject& o = At(t, r);
      // Never before the section's top-left corner.
      o.x = std::max(0, o.x + dx);
      o.y = std::max(0, o.y + dy);
    }
  });
}

void DesignDocument::ResizeSelection(int32_t dw, int32_t dh, const std::string& name) {
  Change(name, [&](engine::Template& t) {
    for (ObjectRef r : selection_) {
      engine::ReportObject& o = At(t, r);
      // A line may be flat; anything else keeps a twip to be picked by.
      const int32_t least = o.kind == engine::objectkind::kLine ? 0 : 1;
      // Example: a width of 50 shrunk by 80 becomes 1 for a box and 0 for a line.
      o.width = std::max(least, o.width + dw);
      o.height = std::max(least, o.height + dh);
    }
  });
}

void DesignDocument::SetBounds(ObjectRef r, Rect b, const std::string& name) {
  // An unresolved reference is ignored; the new bounds are taken as given, with no clamping.
  if (Object(r) == nullptr) return;
  Change(name, [&](engine::Template& t) {
    engine::ReportObject& o = At(t, r);
    o.x = b.x;
    o.y = b.y;
    o.width = b.width;
    o.height = b.height;
  });
}

void DesignDocument::DeleteSelection() {
  if (selection_.empty()) return;
  std::vector<ObjectRef> doomed = selection_;
  // From the last, so the places of the others still hold.
  std::sort(doomed.rbegin(), doomed.rend());
  // Cleared first because, after erasing, the same indexes would name other objects, and
  // KeepSelectionValid could not tell.
  selection_.clear();
  Change("Eliminar", [&](engine::Template& t) {
    for (ObjectRef r : doomed) {
      auto& objects = t.areas[size_t(r.area)].sections[size_t(r.section)].objects;
      // Example: objects 2 and 5 of one section are erased as 5 and then 2; in the other order the
      // second erase would hit what had been object 6.
      objects.erase(objects.begin() + r.object);
    }
  });
}

std::vector<engine::ReportObject> DesignDocument::CopySelection() const {
  std::vector<engine::ReportObject> out;
  // Copies in selection order and skips references that no longer resolve.
  for (ObjectRef r : selection_)
    if (const engine::ReportObject* o = Object(r)) out.push_back(*o);
  return out;
}

void DesignDocument::Paste(SectionRef s, const std::vector<engine::ReportObject>& objects, int32_t offset) {
  if (Section(s) == nullptr || objects.empty()) return;
  // The pasted objects take indexes first to first+n-1: two pasted into a section of 4 become 4
  // and 5 and are selected.
  const int first = int(Section(s)->objects.size());
  Change("Colar", [&](engine::Template& t) {
    auto& into = t.areas[size_t(s.area)].sections[size_t(s.section)].objects;
    for (engine::ReportObject o : objects) {
      // The offset is added to both coordinates with no clamping.
      o.x += offset;
      o.y += offset;
      o.name.clear();  // a name is the original's alone
      into.push_back(std::move(o));
    }
  });
  selection_.clear();
  for (int i = 0; i < int(objects.size()); ++i) selection_.push_back({s.area, s.section, first + i});
  Changed();
}

void DesignDocument::SetSectionHeight(SectionRef s, int32_t height) {
  if (Section(s) == nullptr) return;
  Change("Altura da secção", [&](engine::Template& t) {
    // A negative height is stored as 0.
    t.areas[size_t(s.area)].sections[size_t(s.section)].height = std::max(0, height);
  });
}

void SetLabelSheet(engine::Template& t, const std::string& stock, int32_t first, int32_t copies) {
  // An empty name removes the label sheet and resets the page to A4 portrait with no custom size.
  if (stock.empty()) {
    t.labels.reset();
    t.page.paperSize = engine::paper::kA4;
    t.page.orientation = engine::paper::kPortrait;
    t.page.customWidth = t.page.customHeight = 0;
    return;
  }
  const engine::StockSheet* s = engine::FindStockSheet(stock);
  if (s == nullptr) Raise(err::kInvalidPropertyValue, "Folha de etiquetas desconhecida: " + stock, "Tarvonel.Designer");
  // What the template says beyond the sheet (parameters, order, outline) stays.
  engine::LabelSheetDef l = t.labels.value_or(engine::LabelSheetDef{});
  l.stock = s->name;
  l.columns = s->columns;
  l.rows = s->rows;
  l.labelWidth = s->labelWidth;
  l.labelHeight = s->labelHeight;
  l.leftMargin = s->leftMargin;
  l.topMargin = s->topMargin;
  l.horizontalPitch = s->horizontalPitch;
  l.verticalPitch = s->verticalPitch;
  // The first position and the number of copies are stored as given.
  l.firstPosition = first;
  l.copies = copies;
  t.labels = l;
  t.page.paperSize = s->paper.paperSize;
  t.page.orientation = s->paper.orientation;
  t.page.customWidth = s->paper.customWidth;
  t.page.customHeight = s->paper.customHeight;
}

std::string AreaTitle(const engine::Template& t, const engine::AreaDef& area) {
  // A group index out of range leaves the name empty, so the title ends in "grupo ".
  const std::string group =
      area.group >= 0 && size_t(area.group) < t.groups.size() ? t.groups[size_t(area.group)].name : std::string();
  switch (area.kind) {
    case engine::AreaKind::ReportHeader: return "Cabeçalho do mapa";
    case engine::AreaKind::PageHeader: return "Cabeçalho de página";
    case engine::AreaKind::Details: return "Detalhe";
    case engine::AreaKind::PageFooter: return "Rodapé de página";
    case engine::AreaKind::ReportFooter: return "Rodapé do mapa";
    case engine::AreaKind::GroupHeader: return "Cabeçalho do grupo " + group;
    case engine::AreaKind::GroupFooter: return "Rodapé do grupo " + group;
    case engine::AreaKind::LastPageFooter: return "Rodapé da última página";
    case engine::AreaKind::NoData: return "Sem dados";
  }
  // Reached only for kind values outside the listed cases.
  return area.name;
}

}  // namespace tarvonel::designer
