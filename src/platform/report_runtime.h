// The report runtime: an application object created by its registered class
// name, which opens report templates; the report with its database, tables,
// areas, sections, report objects, subreports, parameter fields, page setup,
// printer and export members; and the field-definition function.
//
// Every member that fails raises an Error; the report job reports it by its
// own convention. Collections are 1-based and walked in the runtime's order;
// an index outside 1..Count raises error 9. Read/write properties are a pair
// of overloads: `X()` reads, `X(value)` writes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/object.h"
#include "core/variant.h"
#include "platform/recordset.h"

namespace tarvonel {

// Registered class names of the two runtime generations.
inline constexpr char kCrystalApplication10[] = "CrystalRuntime.Application.10";
inline constexpr char kCrystalApplication85[] = "CrystalRuntime.Application.8.5";

// Parameter value type codes (`CrParameterField::ValueType`).
namespace crvalue {
inline constexpr int16_t kNumber = 7;
inline constexpr int16_t kCurrency = 8;
inline constexpr int16_t kBoolean = 9;
inline constexpr int16_t kDate = 10;
inline constexpr int16_t kTime = 11;
inline constexpr int16_t kString = 12;
inline constexpr int16_t kDateTime = 16;
}  // namespace crvalue

// Report object kinds (`CrReportObject::Kind`).
namespace crkind {
inline constexpr int32_t kField = 1;
inline constexpr int32_t kText = 2;
inline constexpr int32_t kLine = 3;
inline constexpr int32_t kBox = 4;
inline constexpr int32_t kSubreport = 5;
inline constexpr int32_t kPicture = 6;
}  // namespace crkind

// Export codes (`CrExportOptions`).
namespace crexport {
inline constexpr int16_t kFormatExcel85 = 29;  // runtime 8.5
inline constexpr int16_t kFormatPdf = 31;
inline constexpr int16_t kFormatExcel10 = 36;  // runtime 10
inline constexpr int16_t kDestinationDisk = 1;
inline constexpr int16_t kDestinationMail = 2;
inline constexpr int16_t kExcelAreaWholeReport = 4;
}  // namespace crexport

// `SetPrivateData` kind for an ADO recordset.
inline constexpr int16_t kPrivateDataRecordset = 3;

class CrReport;
class CrDatabase;

// A named connection property of a table (version 10 logon).
class CrConnectionProperty : public Object {
 public:
  virtual std::string Name() = 0;
  virtual Variant Value() = 0;
  virtual void Value(const Variant& value) = 0;
};

class CrConnectionProperties : public Object {
 public:
  virtual int32_t Count() = 0;
  // The entry of that name (letter case ignored). Whether a name the
  // connection lacks is added or refused (error 9) is the runtime's choice.
  virtual std::shared_ptr<CrConnectionProperty> Item(const std::string& name) = 0;
};

class CrDatabaseTable : public Object {
 public:
  virtual std::string Name() = 0;
  // Version 8.5 logon: four values in one call.
  virtual void SetLogOnInfo(const std::string& server, const std::string& database,
                            const std::string& user, const std::string& password) = 0;
  // Version 10 logon: named properties ("Provider", "Data Source", "User ID",
  // "Password", "Initial Catalog").
  virtual std::shared_ptr<CrConnectionProperties> ConnectionProperties() = 0;
  // Whether the table's logon works; contacts the database and blocks.
  virtual bool TestConnectivity() = 0;
  // Binds the table to caller-supplied data; kind kPrivateDataRecordset with
  // a recordset is the only use.
  virtual void SetPrivateData(int16_t dataTag, const RecordsetPtr& data) = 0;
};

class CrDatabaseTables : public Object {
 public:
  virtual int32_t Count() = 0;
  virtual std::shared_ptr<CrDatabaseTable> Item(int32_t index) = 0;
};

class CrDatabase : public Object {
 public:
  virtual std::shared_ptr<CrDatabaseTables> Tables() = 0;
};

class CrReportObject : public Object {
 public:
  virtual std::string Name() = 0;
  virtual int32_t Kind() = 0;
  // The subreport's report; raises error 438 on an object of another kind.
  virtual std::shared_ptr<CrReport> OpenSubreport() = 0;
};

class CrReportObjects : public Object {
 public:
  virtual int32_t Count() = 0;
  virtual std::shared_ptr<CrReportObject> Item(int32_t index) = 0;
};

class CrSection : public Object {
 public:
  virtual std::string Name() = 0;
  virtual std::shared_ptr<CrReportObjects> ReportObjects() = 0;
};

class CrSections : public Object {
 public:
  virtual int32_t Count() = 0;
  virtual std::shared_ptr<CrSection> Item(int32_t index) = 0;
};

class CrArea : public Object {
 public:
  virtual std::string Name() = 0;
  virtual std::shared_ptr<CrSections> Sections() = 0;
};

class CrAreas : public Object {
 public:
  virtual int32_t Count() = 0;
  virtual std::shared_ptr<CrArea> Item(int32_t index) = 0;
};

class CrParameterField : public Object {
 public:
  // The prompt text; its first two characters are the job's ordering key.
  virtual std::string Prompt() = 0;
  // The parameter's name in the template; empty where the runtime has none.
  virtual std::string ParameterFieldName() { return std::string(); }
  virtual int16_t ValueType() = 0;
  virtual bool EnableMultipleValues() = 0;
  virtual int16_t NumberOfDefaultValues() = 0;
  // Default value n, from 1; error 9 outside 1..NumberOfDefaultValues.
  virtual Variant GetNthDefaultValue(int16_t n) = 0;
  virtual void ClearCurrentValueAndRange() = 0;
  // Adds a current value: a Boolean, a number (Double or Integer), a Date or
  // a String; the runtime converts it to the parameter's type or raises.
  virtual void AddCurrentValue(const Variant& value) = 0;
};

class CrParameterFields : public Object {
 public:
  virtual int32_t Count() = 0;
  virtual std::shared_ptr<CrParameterField> Item(int32_t index) = 0;
};

class CrExportOptions : public Object {
 public:
  virtual int16_t FormatType() = 0;
  virtual void FormatType(int16_t value) = 0;
  virtual int16_t DestinationType() = 0;
  virtual void DestinationType(int16_t value) = 0;
  virtual std::string DiskFileName() = 0;
  virtual void DiskFileName(const std::string& value) = 0;
  virtual bool PDFExportAllPages() = 0;
  virtual void PDFExportAllPages(bool value) = 0;
  // Recipients separated by ";".
  virtual std::string MailToList() = 0;
  virtual void MailToList(const std::string& value) = 0;
  virtual std::string MailSubject() = 0;
  virtual void MailSubject(const std::string& value) = 0;
  virtual std::string MailMessage() = 0;
  virtual void MailMessage(const std::string& value) = 0;
  // Copy recipients separated by ";". A runtime without a copy list keeps
  // these: reading answers empty text, writing raises error 438.
  virtual std::string MailCcList() { return std::string(); }
  virtual void MailCcList(const std::string&) {
    Raise(err::kMemberNotSupported, StandardDescription(err::kMemberNotSupported) + ": MailCcList",
          "CrExportOptions");
  }
  virtual int16_t ExcelAreaType() = 0;
  virtual void ExcelAreaType(int16_t value) = 0;
  virtual bool ExcelUseTabularFormat() = 0;
  virtual void ExcelUseTabularFormat(bool value) = 0;
  virtual bool ExcelUseWorksheetFunctions() = 0;
  virtual void ExcelUseWorksheetFunctions(bool value) = 0;
  virtual bool ExcelUseConstantColumnWidth() = 0;
  virtual void ExcelUseConstantColumnWidth(bool value) = 0;
  virtual bool ExcelMaintainColumnAlignment() = 0;
  virtual void ExcelMaintainColumnAlignment(bool value) = 0;
  virtual bool ExcelShowGridlines() = 0;
  virtual void ExcelShowGridlines(bool value) = 0;
  virtual bool ExcelMaintainRelativeObjectPosition() = 0;
  virtual void ExcelMaintainRelativeObjectPosition(bool value) = 0;
};

// An open template, or a subreport of one. It stays usable after the
// application that opened it has been released (a preview keeps showing it).
class CrReport : public Object {
 public:
  virtual std::shared_ptr<CrDatabase> Database() = 0;
  virtual std::shared_ptr<CrAreas> Areas() = 0;
  virtual std::shared_ptr<CrParameterFields> ParameterFields() = 0;
  virtual std::string ReportTitle() = 0;

  // Page setup in the runtime's own codes and unit (margins in twips).
  virtual int32_t PaperOrientation() = 0;
  virtual void PaperOrientation(int32_t value) = 0;
  virtual int32_t PaperSize() = 0;
  virtual void PaperSize(int32_t value) = 0;
  virtual int32_t PaperSource() = 0;
  virtual void PaperSource(int32_t value) = 0;
  virtual int32_t BottomMargin() = 0;
  virtual void BottomMargin(int32_t value) = 0;
  virtual int32_t LeftMargin() = 0;
  virtual void LeftMargin(int32_t value) = 0;
  virtual int32_t RightMargin() = 0;
  virtual void RightMargin(int32_t value) = 0;
  virtual int32_t TopMargin() = 0;
  virtual void TopMargin(int32_t value) = 0;

  // The runtime's printer-setup dialog, owned by `ownerWindow` (a window
  // handle) or by none.
  virtual void PrinterSetup(std::optional<int64_t> ownerWindow = std::nullopt) = 0;
  // Moves the report onto a printer.
  virtual void SelectPrinter(const std::string& driverName, const std::string& printerName,
                             const std::string& portName) = 0;
  // Driver of the report's current printer; "DISPLAY" when it has none.
  virtual std::string DriverName() = 0;
  // Prints; with `promptUser` the runtime's print dialog decides copies and
  // pages. Omitted copies print one, omitted collation collates.
  virtual void PrintOut(bool promptUser, std::optional<int16_t> copies = std::nullopt,
                        std::optional<bool> collated = std::nullopt) = 0;

  virtual std::shared_ptr<CrExportOptions> ExportOptions() = 0;
  virtual void DisplayProgressDialog(bool value) = 0;
  virtual void EnableParameterPrompting(bool value) = 0;
  // Exports by the current export options; `promptUser` lets the runtime ask.
  // A file target is replaced whole or not at all: the export writes a
  // temporary file in the target's folder and renames it over the target
  // on success, so a failed export leaves an existing file as it was.
  virtual void Export(bool promptUser) = 0;
};

// The runtime's application object, created through the platform factory by
// one of the class names above.
class CrApplication : public Object {
 public:
  // Opens the template file; raises when it cannot be read or parsed.
  virtual std::shared_ptr<CrReport> OpenReport(const std::string& path) = 0;
};

// The runtime's field-definition library.
class ReportFieldDefinitions {
 public:
  virtual ~ReportFieldDefinitions() = default;
  // Writes a field definition (TTX) file describing the recordset's fields.
  // `path` is in the system's file-name encoding. Answers 1 for success.
  virtual int32_t CreateFieldDefFile(const RecordsetPtr& recordset, const std::string& path,
                                     bool overwriteExisting) = 0;
};

}  // namespace tarvonel
