// The report-control grid, read late-bound by member id: the control holds
// collections of columns, records and rows; every collection answers its
// count and its elements by 0-based index through the default member.
#pragma once

#include <cstdint>
#include <string>

#include "core/dispatch.h"
#include "core/variant.h"

namespace tarvonel::grid {

// The control.
inline constexpr int32_t kColumns = 13;
inline constexpr int32_t kRecords = 14;
inline constexpr int32_t kRows = 18;
// Any collection; its elements through kDefaultMember with a 0-based index.
inline constexpr int32_t kCount = 1;
// A column.
inline constexpr int32_t kColumnCaption = 1;
inline constexpr int32_t kColumnVisible = 2;
inline constexpr int32_t kColumnAlignment = 3;  // 1 centre, 2 right, else left
// A record; its items through kDefaultMember with a 0-based column index.
inline constexpr int32_t kRecordVisible = 11;
// A record item.
inline constexpr int32_t kItemValue = 3;
inline constexpr int32_t kItemIcon = 9;      // icon index; negative for none
inline constexpr int32_t kItemCaption = 20;  // text shown in place of the value
// A row.
inline constexpr int32_t kRowSelected = 7;

// Column alignment codes.
inline constexpr int32_t kAlignLeft = 0;
inline constexpr int32_t kAlignCenter = 1;
inline constexpr int32_t kAlignRight = 2;

// Offered by a grid's records collection where the grid holds its values
// itself: the records' items read straight, without an object per item.
// Indexes are 0-based and must be in range (the count above); the grid and
// its columns do not change while an export reads it.
class TypedRecords {
 public:
  virtual ~TypedRecords() = default;
  virtual bool RecordVisible(int32_t record) const = 0;
  virtual const Variant& ItemValue(int32_t record, int32_t column) const = 0;
  virtual int32_t ItemIcon(int32_t record, int32_t column) const = 0;
  virtual std::string ItemCaption(int32_t record, int32_t column) const = 0;
};

}  // namespace tarvonel::grid
