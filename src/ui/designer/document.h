// A template open in the designer: the model, the file it came from, the
// selection, and every change as one command that can be undone and redone.
//
// Saving: while the model is the one last read or saved (SameTemplate), the
// file's own text is written back as it was, so opening and saving changes
// no byte; a changed model is written by the template writer in the
// canonical layout, comments kept, after checking that it reads back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/template/template.h"
#include "ui/designer/units.h"

namespace tarvonel::designer {

// A section by its place: Template::areas[area].sections[section].
struct SectionRef {
  int area = -1, section = -1;
  bool operator==(const SectionRef&) const = default;
  auto operator<=>(const SectionRef&) const = default;
};

// An object by its place in its section.
struct ObjectRef {
  int area = -1, section = -1, object = -1;
  SectionRef Section() const { return {area, section}; }
  bool operator==(const ObjectRef&) const = default;
  auto operator<=>(const ObjectRef&) const = default;
};

class DesignDocument {
 public:
  // A new report: one details section, nothing in it.
  DesignDocument();
  // Reads `path`; raises the loader's errors (53, kInvalidTemplate).
  static DesignDocument Open(const std::string& path);
  // From template text, `path` the file it is to be saved to (may be empty).
  static DesignDocument FromText(const std::string& text, const std::string& path);

  const engine::Template& Model() const { return model_; }
  const std::string& Path() const { return path_; }
  // The text Save writes.
  std::string Text() const;
  // Whether the model differs from the one last read or saved.
  bool Modified() const;
  // Writes Text() to `path` whole (temporary file and rename) after checking
  // that it reads back; from then on the document is that file. Raises
  // kInvalidTemplate (nothing written) for a model the loader refuses, and
  // error 75 when the file cannot be written.
  void Save(const std::string& path);

  // One command: `edit` changes the model; nothing is recorded when it
  // leaves the model as it was. Later commands to redo are dropped.
  void Change(const std::string& name, const std::function<void(engine::Template&)>& edit);
  // A change made in steps (a drag): Begin, then edits of Live() shown as
  // they happen, then Commit as one command (or Cancel back to the start).
  void Begin();
  engine::Template& Live() { return model_; }
  void Commit(const std::string& name);
  void Cancel();
  bool Dragging() const { return begun_; }

  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < commands_.size(); }
  std::string UndoName() const;
  std::string RedoName() const;
  void Undo();
  void Redo();

  // Objects and sections.
  std::vector<SectionRef> Sections() const;
  std::vector<ObjectRef> Objects(SectionRef s) const;
  std::vector<ObjectRef> AllObjects() const;
  const engine::ReportObject* Object(ObjectRef r) const;
  const engine::SectionDef* Section(SectionRef s) const;
  static Rect Bounds(const engine::ReportObject& o);

  // The selection, in the order picked.
  const std::vector<ObjectRef>& Selection() const { return selection_; }
  void Select(std::vector<ObjectRef> refs);
  void ToggleSelected(ObjectRef r);
  bool IsSelected(ObjectRef r) const;

  // Editing commands on the selection or a section; each is one command.
  ObjectRef Insert(SectionRef s, engine::ReportObject o, const std::string& name);
  void MoveSelection(int32_t dx, int32_t dy, const std::string& name);
  void ResizeSelection(int32_t dw, int32_t dh, const std::string& name);
  void SetBounds(ObjectRef r, Rect bounds, const std::string& name);
  void DeleteSelection();
  std::vector<engine::ReportObject> CopySelection() const;
  // Copies into `s`, each shifted by `offset` twips, and selects them.
  void Paste(SectionRef s, const std::vector<engine::ReportObject>& objects, int32_t offset);
  void SetSectionHeight(SectionRef s, int32_t height);

  // Called after every change of the model or the selection.
  std::function<void()> onChanged;

 private:
  struct Command {
    std::string name;
    engine::Template before, after;
  };
  void Record(const std::string& name, engine::Template before);
  void KeepSelectionValid();
  void Changed();

  engine::Template model_;
  engine::Template saved_;    // as last read or saved
  std::string savedText_;     // that file's text
  std::string path_;
  std::vector<Command> commands_;
  size_t done_ = 0;           // commands applied; those after it can be redone
  engine::Template start_;    // of a change made in steps
  bool begun_ = false;
  std::vector<ObjectRef> selection_;
};

// Puts the labels of `t` on the stock sheet named `stock` (its paper, grid,
// sizes and margins; the margins inside the label stay), from position
// `first`, `copies` of each; an empty name makes it a report on A4 again.
// Raises error 380 for an unknown sheet.
void SetLabelSheet(engine::Template& t, const std::string& stock, int32_t first, int32_t copies);

// The Portuguese name of an area, as the designer labels its bands:
// "Cabeçalho de página", "Detalhe", "Cabeçalho do grupo Cliente"...
std::string AreaTitle(const engine::Template& t, const engine::AreaDef& area);

}  // namespace tarvonel::designer
