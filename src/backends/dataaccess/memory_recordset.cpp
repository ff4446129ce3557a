/*
 * Holds a recordset in memory as a field list, rows and a current-row index. Fields are appended
 * while the recordset is closed, Open clears the rows and opens it, and AddRow appends a row and
 * moves to it. Navigation and value reads check that it is open through NeedOpen and raise the
 * recordset errors for a bad index or at EOF. Close frees the rows but keeps the fields, so Open
 * can be called again.
 */
#include "backends/dataaccess/memory_recordset.h"

#include "core/text.h"

namespace tarvonel::dataaccess {
namespace {
constexpr int32_t kNotAllowedInContext = 3219;
constexpr char kSource[] = "Recordset";
}  // namespace

void MemoryRecordset::AppendField(std::string name, int32_t type, int32_t definedSize) {
  if (open_)
    Raise(kNotAllowedInContext, "A operação não é permitida neste contexto.", kSource);
  fields_.push_back({std::move(name), type, definedSize});
}

void MemoryRecordset::Open() {
  if (open_)
    Raise(kNotAllowedInContext, "A operação não é permitida quando o objecto está aberto.",
          kSource);
  rows_.clear();
  // A current_ of 0 with no rows is already EOF.
  current_ = 0;
  open_ = true;
}

void MemoryRecordset::AddRow(std::vector<Variant> values) {
  NeedOpen();
  if (values.size() != fields_.size())
    Raise(err::kItemNotFound,
          "A linha tem " + std::to_string(values.size()) + " valores para " +
              std::to_string(fields_.size()) + " campos.",
          kSource);
  rows_.push_back(std::move(values));
  // Each AddRow leaves the current row on the last one, so a caller that fills and then reads
  // calls MoveFirst, as the ODBC session does.
  current_ = rows_.size() - 1;
}

void MemoryRecordset::SetFieldInfo(int32_t index, int32_t type, int32_t definedSize) {
  Field(index);  // range check
  fields_[static_cast<size_t>(index)].type = type;
  fields_[static_cast<size_t>(index)].definedSize = definedSize;
}

const FieldInfo& MemoryRecordset::Field(int32_t index) const {
  if (index < 0 || index >= FieldCount()) Raise(err::kSubscriptOutOfRange, kSource);
  return fields_[static_cast<size_t>(index)];
}

// The first match wins and letter case is ignored. An unknown name gives -1, not an error.
int32_t MemoryRecordset::FieldIndex(const std::string& name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (text::EqualsIgnoreCase(fields_[i].name, name)) return static_cast<int32_t>(i);
  return -1;
}

Variant MemoryRecordset::Value(int32_t index) const {
  NeedOpen();
  if (index < 0 || index >= FieldCount())
    Raise(err::kItemNotFound,
          "O item não foi encontrado na colecção: " + std::to_string(index), kSource);
  // A current_ equal to rows_.size() is EOF, which includes an open recordset with no rows.
  if (current_ >= rows_.size())
    Raise(err::kNoCurrentRecord,
          "BOF ou EOF é verdadeiro, ou o registo actual foi eliminado.", kSource);
  return rows_[current_][static_cast<size_t>(index)];
}

bool MemoryRecordset::IsEOF() const {
  NeedOpen();
  return current_ >= rows_.size();
}

void MemoryRecordset::MoveFirst() {
  NeedOpen();
  // On an empty recordset this leaves current_ at 0, which is already EOF.
  current_ = 0;
}

void MemoryRecordset::MoveNext() {
  NeedOpen();
  // Moving past EOF is refused; from the last row, one MoveNext reaches EOF.
  if (current_ >= rows_.size())
    Raise(err::kNoCurrentRecord,
          "BOF ou EOF é verdadeiro, ou o registo actual foi eliminado.", kSource);
  ++current_;
}

void MemoryRecordset::Close() {
  NeedOpen();
  rows_.clear();
  // shrink_to_fit releases the rows' memory, not only their count.
  rows_.shrink_to_fit();
  current_ = 0;
  open_ = false;
}

void MemoryRecordset::NeedOpen() const {
  if (!open_)
    Raise(err::kRecordsetClosed, "A operação não é permitida quando o objecto está fechado.",
          kSource);
}

}  // namespace tarvonel::dataaccess
