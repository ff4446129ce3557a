/*
 * Implements an in-memory grid as a tree of dispatch objects. The grid answers member ids with
 * three shared collections (columns, records and rows); the collections answer a count and an
 * index lookup; and records make an item view for each indexed read. AddRecord adds one row
 * alongside each record, so row and record indices match. Each record keeps captions and icons in
 * arrays that stay empty until one is set and are then grown to the value count. The records
 * collection also offers typed accessors that an exporter can read without going through dispatch.
 */
#include "backends/spreadsheet/memory_grid.h"

#include "core/error.h"

namespace tarvonel::spreadsheet {
namespace {

// Properties: Get answers, Put changes; methods take the same path as reads.
class Element : public Dispatch {
 public:
  // Calls are answered as reads, with the arguments viewed as const.
  Variant Call(const Member& member, std::span<Variant> args) override {
    return Get(member, std::span<const Variant>(args.data(), args.size()));
  }
};

// Only members given by id can match; a member given by name never does.
bool Has(const Member& m, int32_t id) { return m.IsId() && m.Id() == id; }

// Takes exactly one index argument. Integer and Long pass as they are, a Double is truncated
// toward zero (2.9 gives 2), and any other type is a type mismatch.
int32_t IndexArg(std::span<const Variant> args) {
  if (args.size() != 1) Raise(err::kInvalidCall);
  const Variant& v = args[0];
  switch (v.Type()) {
    case VarType::Integer: return v.AsInteger();
    case VarType::Long: return v.AsLong();
    case VarType::Double: return static_cast<int32_t>(v.AsDouble());
    default: Raise(err::kTypeMismatch);
  }
}

}  // namespace

// Items are made when read, as views on their record, so a large grid
// costs only its values.
class MemoryGrid::Record : public Element {
 public:
  std::vector<Variant> values;
  // While empty, items answer an empty caption; once grown, the size equals values.
  std::vector<std::string> captions;  // empty until one is set
  // While empty, items answer icon -1; Grow fills new slots with -1.
  std::vector<int32_t> icons;         // likewise
  bool visible = true;

  void CheckIndex(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(values.size())) Raise(err::kSubscriptOutOfRange);
  }
  // Sizes both arrays to the value count. It must run before any caption or icon is written by
  // index.
  void Grow() {
    captions.resize(values.size());
    icons.resize(values.size(), -1);
  }
  Variant Get(const Member& m, std::span<const Variant> args) override;
  // Only visibility can be written on a record; anything else is error 438.
  void Put(const Member& m, const Variant& v, std::span<const Variant>) override {
    if (!Has(m, grid::kRecordVisible)) Raise(err::kMemberNotSupported);
    visible = v.AsBool();
  }
};

class MemoryGrid::Item : public Element {
 public:
  // Holding the record shared keeps it alive for as long as the item exists.
  Item(std::shared_ptr<Record> record, int32_t index) : record_(std::move(record)), index_(index) {}

  // The index was checked against values when the item was made. An array that is still empty
  // answers the default, -1 or an empty caption, without being grown.
  Variant Get(const Member& m, std::span<const Variant>) override {
    if (Has(m, grid::kItemValue)) return record_->values[index_];
    if (Has(m, grid::kItemIcon)) return record_->icons.empty() ? -1 : record_->icons[index_];
    if (Has(m, grid::kItemCaption))
      return record_->captions.empty() ? std::string() : record_->captions[index_];
    Raise(err::kMemberNotSupported);
  }
  // Value writes go straight to the record. Any other member first grows the arrays, and this
  // happens even when the member then turns out to be unsupported.
  void Put(const Member& m, const Variant& v, std::span<const Variant>) override {
    if (Has(m, grid::kItemValue)) {
      record_->values[index_] = v;
      return;
    }
    record_->Grow();
    if (Has(m, grid::kItemIcon)) record_->icons[index_] = v.AsLong();
    else if (Has(m, grid::kItemCaption)) record_->captions[index_] = v.AsString();
    else Raise(err::kMemberNotSupported);
  }

 private:
  std::shared_ptr<Record> record_;
  int32_t index_;
};

// The default member with an index makes a fresh Item each time. shared_from_this answers the base
// pointer, which is cast back to Record; this requires the record to be owned by a shared_ptr, as
// AddRecord makes it.
Variant MemoryGrid::Record::Get(const Member& m, std::span<const Variant> args) {
  if (Has(m, grid::kRecordVisible)) return visible;
  if (Has(m, kDefaultMember)) {
    const int32_t index = IndexArg(args);
    CheckIndex(index);
    return std::make_shared<Item>(std::static_pointer_cast<Record>(shared_from_this()), index);
  }
  Raise(err::kMemberNotSupported);
}

class MemoryGrid::Column : public Element {
 public:
  std::string caption;
  bool visible = true;
  // Starts aligned left, the same default that AddColumn uses.
  int32_t alignment = grid::kAlignLeft;

  Variant Get(const Member& m, std::span<const Variant>) override {
    if (Has(m, grid::kColumnCaption)) return caption;
    if (Has(m, grid::kColumnVisible)) return visible;
    if (Has(m, grid::kColumnAlignment)) return alignment;
    Raise(err::kMemberNotSupported);
  }
  void Put(const Member& m, const Variant& v, std::span<const Variant>) override {
    if (Has(m, grid::kColumnCaption)) caption = v.AsString();
    else if (Has(m, grid::kColumnVisible)) visible = v.AsBool();
    else if (Has(m, grid::kColumnAlignment)) alignment = v.AsLong();
    else Raise(err::kMemberNotSupported);
  }
};

class MemoryGrid::Row : public Element {
 public:
  bool selected = false;

  Variant Get(const Member& m, std::span<const Variant>) override {
    if (Has(m, grid::kRowSelected)) return selected;
    Raise(err::kMemberNotSupported);
  }
  void Put(const Member& m, const Variant& v, std::span<const Variant>) override {
    if (!Has(m, grid::kRowSelected)) Raise(err::kMemberNotSupported);
    selected = v.AsBool();
  }
};

// A read-only list through dispatch: kCount and indexed reads work, and every Put is error 438.
template <class T>
class MemoryGrid::Collection : public Element {
 public:
  std::vector<std::shared_ptr<T>> elements;

  Variant Get(const Member& m, std::span<const Variant> args) override {
    if (Has(m, grid::kCount)) return static_cast<int32_t>(elements.size());
    if (Has(m, kDefaultMember)) return At(IndexArg(args));
    Raise(err::kMemberNotSupported);
  }
  void Put(const Member&, const Variant&, std::span<const Variant>) override {
    Raise(err::kMemberNotSupported);
  }
  // Out-of-range indices, negative ones included, raise subscript out of range.
  std::shared_ptr<T> At(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(elements.size())) Raise(err::kSubscriptOutOfRange);
    return elements[index];
  }
};

// The records also hand their items over typed, for the export.
class MemoryGrid::Records : public Collection<Record>, public grid::TypedRecords {
 public:
  // The typed accessors check no indices, so callers keep them within RecordCount and ColumnCount.
  // Empty caption and icon arrays answer the same defaults as items do.
  bool RecordVisible(int32_t record) const override { return elements[record]->visible; }
  const Variant& ItemValue(int32_t record, int32_t column) const override {
    return elements[record]->values[column];
  }
  int32_t ItemIcon(int32_t record, int32_t column) const override {
    const auto& icons = elements[record]->icons;
    return icons.empty() ? -1 : icons[column];
  }
  std::string ItemCaption(int32_t record, int32_t column) const override {
    const auto& captions = elements[record]->captions;
    return captions.empty() ? std::string() : captions[column];
  }

};

MemoryGrid::MemoryGrid()
    : columns_(std::make_shared<Collection<Column>>()),
      records_(std::make_shared<Records>()),
      rows_(std::make_shared<Collection<Row>>()) {}

// Answers the new index, e.g. 2 for a third column. Every record gets an Empty value for the
// column, and the caption and icon arrays grow only where they are already in use, so unused ones
// stay empty.
int32_t MemoryGrid::AddColumn(std::string caption, bool visible, int32_t alignment) {
  auto column = std::make_shared<Column>();
  column->caption = std::move(caption);
  column->visible = visible;
  column->alignment = alignment;
  columns_->elements.push_back(std::move(column));
  // Records keep one item per column.
  for (auto& record : records_->elements) {
    record->values.emplace_back();
    if (!record->captions.empty()) record->Grow();
  }
  return ColumnCount() - 1;
}

// More values than columns is an error. Fewer are padded with default Variants, e.g. with 3
// columns, {a} becomes {a, Empty, Empty}.
int32_t MemoryGrid::AddRecord(std::vector<Variant> values, bool visible) {
  if (values.size() > columns_->elements.size()) Raise(err::kSubscriptOutOfRange);
  auto record = std::make_shared<Record>();
  record->visible = visible;
  values.resize(columns_->elements.size());
  record->values = std::move(values);
  records_->elements.push_back(std::move(record));
  // A row is added for each record, so SetSelected(i) refers to the row of record i.
  rows_->elements.push_back(std::make_shared<Row>());
  return RecordCount() - 1;
}

void MemoryGrid::SetSelected(int32_t row, bool selected) { rows_->At(row)->selected = selected; }

// At checks the record index and CheckIndex the column; the caption and the icon are set together,
// and the icon defaults to 0.
void MemoryGrid::SetItemCaption(int32_t record, int32_t column, std::string caption, int32_t icon) {
  auto r = records_->At(record);
  r->CheckIndex(column);
  r->Grow();
  r->captions[column] = std::move(caption);
  r->icons[column] = icon;
}

int32_t MemoryGrid::ColumnCount() const { return static_cast<int32_t>(columns_->elements.size()); }
int32_t MemoryGrid::RecordCount() const { return static_cast<int32_t>(records_->elements.size()); }

// Answers the shared collections themselves, so changes made through them change this grid.
Variant MemoryGrid::Get(const Member& m, std::span<const Variant>) {
  if (Has(m, grid::kColumns)) return columns_;
  if (Has(m, grid::kRecords)) return records_;
  if (Has(m, grid::kRows)) return rows_;
  Raise(err::kMemberNotSupported);
}

void MemoryGrid::Put(const Member&, const Variant&, std::span<const Variant>) {
  Raise(err::kMemberNotSupported);
}

Variant MemoryGrid::Call(const Member& m, std::span<Variant> args) {
  return Get(m, std::span<const Variant>(args.data(), args.size()));
}

}  // namespace tarvonel::spreadsheet
