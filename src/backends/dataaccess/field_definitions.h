// The field-definition (TTX) file of a recordset: one line per field, the
// name, the report type and the length separated by tabs, in Windows-1252
// with CR LF line ends. Report types: String (length in characters), Memo
// (long text), Byte, Short, Long, Number, Currency, Boolean, Date, Time,
// Datetime, Blob (length in bytes).
#pragma once

#include "platform/report_runtime.h"

namespace tarvonel::dataaccess {

// The report type name of a recordset type code.
const char* ReportTypeName(int32_t adType, int32_t definedSize);

class FieldDefinitionFile : public ReportFieldDefinitions {
 public:
  // Answers 1 when the file was written whole; 0 when it exists and
  // `overwriteExisting` is false. Raises error 91 without a recordset, 3704
  // for a closed one, and 75 or 76 when the file cannot be written (an
  // existing file is then left as it was).
  int32_t CreateFieldDefFile(const RecordsetPtr& recordset, const std::string& path,
                             bool overwriteExisting) override;
};

}  // namespace tarvonel::dataaccess
