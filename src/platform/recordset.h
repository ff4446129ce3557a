// A forward-reading recordset in the manner of ADO: typed fields, a current
// row, end of data, close.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/object.h"
#include "core/variant.h"

namespace tarvonel {

// The classic recordset field type codes.
namespace adtype {
inline constexpr int32_t kEmpty = 0;
inline constexpr int32_t kSmallInt = 2;
inline constexpr int32_t kInteger = 3;
inline constexpr int32_t kSingle = 4;
inline constexpr int32_t kDouble = 5;
inline constexpr int32_t kCurrency = 6;
inline constexpr int32_t kDate = 7;
inline constexpr int32_t kBoolean = 11;
inline constexpr int32_t kDecimal = 14;
inline constexpr int32_t kTinyInt = 16;
inline constexpr int32_t kBigInt = 20;
inline constexpr int32_t kBinary = 128;
inline constexpr int32_t kChar = 129;
inline constexpr int32_t kWChar = 130;
inline constexpr int32_t kNumeric = 131;
inline constexpr int32_t kDBDate = 133;
inline constexpr int32_t kDBTime = 134;
inline constexpr int32_t kDBTimeStamp = 135;
inline constexpr int32_t kVarChar = 200;
inline constexpr int32_t kLongVarChar = 201;
inline constexpr int32_t kVarWChar = 202;
inline constexpr int32_t kLongVarWChar = 203;
inline constexpr int32_t kVarBinary = 204;
inline constexpr int32_t kLongVarBinary = 205;
}  // namespace adtype

namespace err {
inline constexpr int32_t kNoCurrentRecord = 3021;
inline constexpr int32_t kItemNotFound = 3265;
inline constexpr int32_t kRecordsetClosed = 3704;
}  // namespace err

struct FieldInfo {
  std::string name;
  int32_t type = adtype::kVarWChar;
  int32_t definedSize = 0;
};

class Recordset : public Object {
 public:
  virtual bool IsOpen() const = 0;
  virtual int32_t FieldCount() const = 0;
  // Field definitions by 0-based index; error 9 outside the range.
  virtual const FieldInfo& Field(int32_t index) const = 0;
  // 0-based index of the field named `name` (letter case ignored), or -1.
  virtual int32_t FieldIndex(const std::string& name) const = 0;
  // Value of a field of the current row; Null for a database NULL. Raises
  // error 3021 when there is no current row.
  virtual Variant Value(int32_t index) const = 0;
  // True past the last row (and for an empty recordset).
  virtual bool IsEOF() const = 0;
  virtual void MoveFirst() = 0;
  virtual void MoveNext() = 0;
  virtual void Close() = 0;

  // Value by field name; error 3265 when no field has that name.
  Variant ValueByName(const std::string& name) const {
    const int32_t index = FieldIndex(name);
    if (index < 0) Raise(err::kItemNotFound, "O item não foi encontrado na colecção: " + name, "");
    return Value(index);
  }
};

using RecordsetPtr = std::shared_ptr<Recordset>;


}  // namespace tarvonel
