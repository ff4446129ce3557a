// A recordset held in memory: filled by a query of the connection, or built
// in code by a caller (append fields, open, add rows) for reports whose data
// does not come from a database logon.
#pragma once

#include <string>
#include <vector>

#include "platform/recordset.h"

namespace tarvonel::dataaccess {

class MemoryRecordset : public Recordset {
 public:
  // A new recordset is closed and has no fields.
  MemoryRecordset() = default;

  // Adds a field definition; only while closed (error 3219 otherwise).
  void AppendField(std::string name, int32_t type, int32_t definedSize = 0);
  // Opens with the fields appended so far and no rows.
  void Open();
  // Adds a row after the last one and makes it current. One value per field
  // (error 3265 otherwise); Null stands for a database NULL.
  void AddRow(std::vector<Variant> values);
  // Changes a field's type or size after the rows are in, for callers that
  // learn a column's type from its values.
  void SetFieldInfo(int32_t index, int32_t type, int32_t definedSize);
  int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }

  bool IsOpen() const override { return open_; }
  int32_t FieldCount() const override { return static_cast<int32_t>(fields_.size()); }
  const FieldInfo& Field(int32_t index) const override;
  int32_t FieldIndex(const std::string& name) const override;
  Variant Value(int32_t index) const override;
  bool IsEOF() const override;
  void MoveFirst() override;
  void MoveNext() override;
  // Drops the rows; the field definitions stay, so the recordset can be
  // opened again.
  void Close() override;

 private:
  void NeedOpen() const;

  std::vector<FieldInfo> fields_;
  std::vector<std::vector<Variant>> rows_;
  size_t current_ = 0;
  bool open_ = false;
};

}  // namespace tarvonel::dataaccess
