// A report-control grid built from plain data for tests: every object
// answers its member ids, collections their count and their elements by
// 0-based index, and any member can be scripted to fail.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/error.h"
#include "platform/grid.h"

namespace tarvonel::testing {

class FakeGridObject : public Dispatch {
 public:
  std::map<int32_t, Variant> props;
  std::vector<Variant> elements;          // the default member, by 0-based index
  std::map<int32_t, Error> failures;      // member id -> error raised on reading it

  Variant Get(const Member& m, std::span<const Variant> args = {}) override {
    if (!m.IsId()) Raise(err::kMemberNotSupported);
    if (const auto f = failures.find(m.Id()); f != failures.end()) throw f->second;
    if (m.Id() == kDefaultMember) {
      if (args.size() != 1) Raise(err::kInvalidCall);
      const int32_t i = args[0].AsLong();
      if (i < 0 || i >= static_cast<int32_t>(elements.size())) Raise(err::kSubscriptOutOfRange);
      return elements[i];
    }
    const auto it = props.find(m.Id());
    if (it == props.end()) Raise(err::kMemberNotSupported);
    return it->second;
  }
  void Put(const Member& m, const Variant& v, std::span<const Variant> = {}) override {
    props[m.Id()] = v;
  }
  Variant Call(const Member& m, std::span<Variant> args = {}) override {
    return Get(m, std::span<const Variant>(args.data(), args.size()));
  }

  // The element at `index` as a grid object.
  std::shared_ptr<FakeGridObject> At(int32_t index) const {
    return elements.at(index).As<FakeGridObject>();
  }
};

using FakeGridPtr = std::shared_ptr<FakeGridObject>;

struct FakeColumn {
  std::string caption;
  bool visible = true;
  int32_t alignment = 0;
};

struct FakeRecord {
  std::vector<Variant> values;  // one per column; missing ones are Empty
  bool visible = true;          // member 11
  bool selected = false;        // member 7 of the row with the same index
};

inline FakeGridPtr MakeCollection(std::vector<Variant> elements) {
  auto c = std::make_shared<FakeGridObject>();
  c->props[grid::kCount] = static_cast<int32_t>(elements.size());
  c->elements = std::move(elements);
  return c;
}

// Items have icon -1 and an empty caption unless a test changes them.
inline FakeGridPtr MakeFakeGrid(const std::vector<FakeColumn>& columns,
                                const std::vector<FakeRecord>& records) {
  std::vector<Variant> cols, recs, rows;
  for (const auto& c : columns) {
    auto o = std::make_shared<FakeGridObject>();
    o->props[grid::kColumnCaption] = c.caption;
    o->props[grid::kColumnVisible] = c.visible;
    o->props[grid::kColumnAlignment] = c.alignment;
    cols.emplace_back(o);
  }
  for (const auto& r : records) {
    auto rec = std::make_shared<FakeGridObject>();
    rec->props[grid::kRecordVisible] = r.visible;
    for (size_t c = 0; c < columns.size(); ++c) {
      auto item = std::make_shared<FakeGridObject>();
      item->props[grid::kItemValue] = c < r.values.size() ? r.values[c] : Variant();
      item->props[grid::kItemIcon] = int32_t{-1};
      item->props[grid::kItemCaption] = std::string();
      rec->elements.emplace_back(item);
    }
    recs.emplace_back(rec);
    auto row = std::make_shared<FakeGridObject>();
    row->props[grid::kRowSelected] = r.selected;
    rows.emplace_back(row);
  }
  auto g = std::make_shared<FakeGridObject>();
  g->props[grid::kColumns] = MakeCollection(std::move(cols));
  g->props[grid::kRecords] = MakeCollection(std::move(recs));
  g->props[grid::kRows] = MakeCollection(std::move(rows));
  return g;
}

// The record item in `column` (0-based) of record `record` (0-based).
inline FakeGridPtr FakeItem(const FakeGridPtr& grid, int32_t record, int32_t column) {
  return grid->props.at(grid::kRecords).As<FakeGridObject>()->At(record)->At(column);
}

}  // namespace tarvonel::testing
