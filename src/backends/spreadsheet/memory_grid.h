// A report-control grid held in memory, answering the control's member ids,
// so a host can export its own data with the grid export.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "platform/grid.h"

namespace tarvonel::spreadsheet {

class MemoryGrid : public Dispatch {
 public:
  MemoryGrid();

  // Adds a column at the end; answers its 0-based index.
  int32_t AddColumn(std::string caption, bool visible = true,
                    int32_t alignment = grid::kAlignLeft);
  // Adds a record (and its row) with one value per column; columns without
  // a value hold Empty. Answers its 0-based index.
  int32_t AddRecord(std::vector<Variant> values, bool visible = true);
  // Error 9 for an index outside the grid.
  void SetSelected(int32_t row, bool selected);
  void SetItemCaption(int32_t record, int32_t column, std::string caption, int32_t icon = 0);

  int32_t ColumnCount() const;
  int32_t RecordCount() const;

  // kColumns, kRecords, kRows; error 438 for other members.
  Variant Get(const Member& member, std::span<const Variant> args = {}) override;
  void Put(const Member& member, const Variant& value, std::span<const Variant> args = {}) override;
  Variant Call(const Member& member, std::span<Variant> args = {}) override;

  class Column;
  class Record;
  class Item;
  class Row;
  template <class T>
  class Collection;
  class Records;

 private:
  std::shared_ptr<Collection<Column>> columns_;
  std::shared_ptr<Records> records_;
  std::shared_ptr<Collection<Row>> rows_;
};

}  // namespace tarvonel::spreadsheet
