// The report runtime's objects, shared by the files that implement them:
// the database, tables, parameters, areas and export options a report
// exposes, and the report itself. The application and the entry points are in
// runtime.cpp, the rows and the layout of a run in build.cpp, the exports in
// export.cpp.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/runtime/runtime.h"
#include "engine/template/template.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/regional.h"
#include "core/text.h"

namespace tarvonel::engine {

// A named namespace, not an anonymous one: the Qt windows' module lays out
// reports that the host's runtime made, and a class of an anonymous namespace
// has a type identity of its own in each library, so LayOut's cast would fail.
namespace runtime_objects {

// Source name attached to every error these objects raise, whether through Fail or through the
// direct Raise calls.
constexpr char kSource[] = "Tarvonel.Report";

// Raises `number` with the given description and kSource. It never returns, so callers need no
// return or fallback after a call.
[[noreturn]] inline void Fail(int32_t number, const std::string& description) {
  Raise(number, description, kSource);
}

// Looks up a collection item by a 1-based index. With three items, index 1 gives items[0] and 3
// gives items[2]. An index of 0, 4 or below 0 raises subscript out of range before the vector is
// touched.
template <class T>
std::shared_ptr<T> At(const std::vector<std::shared_ptr<T>>& items, int32_t index) {
  if (index < 1 || index > static_cast<int32_t>(items.size())) Raise(tarvonel::err::kSubscriptOutOfRange, kSource);
  return items[static_cast<size_t>(index - 1)];
}

class ReportImpl;

// ---- database -------------------------------------------------------------

class ConnectionPropertyImpl : public CrConnectionProperty {
 public:
  // `slot` points into a Logon field that the table owns and is not owned here. When it is null,
  // the value lives in other_ instead.
  ConnectionPropertyImpl(std::string name, std::string* slot) : name_(std::move(name)), slot_(slot) {}
  std::string Name() override { return name_; }
  // The password is write-only: reading it back answers empty text.
  Variant Value() override {
    // The test is by name, not by slot, and ignores case. So even a password stored through
    // SetLogOnInfo reads back as empty text.
    if (text::EqualsIgnoreCase(name_, "Password")) return std::string();
    return slot_ ? *slot_ : other_;
  }
  void Value(const Variant& v) override {
    // Non-text values become text with the fixed Portuguese regional settings, not the services'
    // Regional. The stored text therefore does not follow the host's settings.
    const std::string s = v.IsString() ? v.AsString() : CStr(v, Regional::Portuguese());
    (slot_ ? *slot_ : other_) = s;
  }

 private:
  std::string name_;
  std::string* slot_;
  std::string other_;  // properties the runtime keeps but does not use
};

class TableImpl;

// Name-keyed view over one table's Logon. Five fixed properties write straight into the Logon
// fields that TableImpl passes to the connector. Any other name becomes an extra property that is
// held only here.
class ConnectionPropertiesImpl : public CrConnectionProperties {
 public:
  // Holds a reference, not a copy, so every property write changes the table's own logon_.
  explicit ConnectionPropertiesImpl(Logon& logon) : logon_(logon) {}
  int32_t Count() override { return static_cast<int32_t>(Entries().size()); }
  // Searches the fixed properties, then the extras, ignoring case; the first match wins. Asking
  // again for an unknown name finds the extra made by the earlier call, so no duplicate is added.
  std::shared_ptr<CrConnectionProperty> Item(const std::string& name) override {
    for (auto& e : Entries())
      if (text::EqualsIgnoreCase(e->Name(), name)) return e;
    // Unknown names are kept, as OLE DB providers accept extra properties.
    extra_.push_back(std::make_shared<ConnectionPropertyImpl>(name, nullptr));
    return extra_.back();
  }

 private:
  // Builds the fixed list on first use, then returns a fresh copy of fixed plus extras. Count is 5
  // before any unknown name is asked for and 6 after one.
  std::vector<std::shared_ptr<CrConnectionProperty>> Entries() {
    if (fixed_.empty()) {
      fixed_ = {std::make_shared<ConnectionPropertyImpl>("Provider", &logon_.provider),
                std::make_shared<ConnectionPropertyImpl>("Data Source", &logon_.dataSource),
                std::make_shared<ConnectionPropertyImpl>("User ID", &logon_.user),
                std::make_shared<ConnectionPropertyImpl>("Password", &logon_.password),
                std::make_shared<ConnectionPropertyImpl>("Initial Catalog", &logon_.catalog)};
    }
    auto all = fixed_;
    all.insert(all.end(), extra_.begin(), extra_.end());
    return all;
  }
  Logon& logon_;
  std::vector<std::shared_ptr<CrConnectionProperty>> fixed_;
  std::vector<std::shared_ptr<CrConnectionProperty>> extra_;
};

// One table of the template. It starts from the template's connection settings, which carry no
// password, and takes overrides from SetLogOnInfo or ConnectionProperties. It can instead be given
// a recordset through SetPrivateData.
class TableImpl : public CrDatabaseTable {
 public:
  // `def` refers into *owner. Holding owner_ keeps that TableDef valid for as long as the table
  // lives.
  TableImpl(std::shared_ptr<const Template> owner, const TableDef& def,
            std::shared_ptr<RuntimeServices> services)
      : owner_(std::move(owner)), def_(def), services_(std::move(services)) {
    // The password is not copied from the template; only SetLogOnInfo or the "Password" property
    // sets it.
    logon_.provider = def.provider;
    logon_.dataSource = def.dataSource;
    logon_.catalog = def.catalog;
    logon_.user = def.user;
  }
  std::string Name() override { return def_.name; }
  // Replaces all four settings, empty strings included; the provider keeps its current value.
  void SetLogOnInfo(const std::string& server, const std::string& database, const std::string& user,
                    const std::string& password) override {
    logon_.dataSource = server;
    logon_.catalog = database;
    logon_.user = user;
    logon_.password = password;
  }
  std::shared_ptr<CrConnectionProperties> ConnectionProperties() override {
    // Made once and reused, so extra properties added through one call are still there on later
    // calls.
    if (!properties_) properties_ = std::make_shared<ConnectionPropertiesImpl>(logon_);
    return properties_;
  }
  bool TestConnectivity() override {
    // A given recordset wins, and its open state is the answer without any connection attempt. CSV
    // tables answer true without touching the file. Only otherwise is the connector asked, with
    // the current logon and the table name.
    if (privateData_) return privateData_->IsOpen();
    // A CSV file is read, and told of, with the rows.
    if (def_.csv) return true;
    return services_->connector->Test(logon_, def_.name);
  }
  void SetPrivateData(int16_t dataTag, const RecordsetPtr& data) override {
    // Only the recordset tag is accepted; another tag raises invalid call with the tag in the
    // text. A null recordset raises object not set. Either failure leaves any earlier recordset in
    // place.
    if (dataTag != kPrivateDataRecordset) Fail(tarvonel::err::kInvalidCall, "Tipo de dados privados não suportado: " + std::to_string(dataTag));
    if (!data) Raise(tarvonel::err::kObjectNotSet, kSource);
    privateData_ = data;
  }

  const Logon& LogonInfo() const { return logon_; }
  const RecordsetPtr& PrivateData() const { return privateData_; }

 private:
  std::shared_ptr<const Template> owner_;  // outlives the report that handed the table out
  const TableDef& def_;
  std::shared_ptr<RuntimeServices> services_;
  Logon logon_;
  std::shared_ptr<ConnectionPropertiesImpl> properties_;
  RecordsetPtr privateData_;
};

class TablesImpl : public CrDatabaseTables {
 public:
  // Filled directly by ReportImpl's constructor in template order; Item counts from 1 through At.
  std::vector<std::shared_ptr<TableImpl>> items;
  int32_t Count() override { return static_cast<int32_t>(items.size()); }
  std::shared_ptr<CrDatabaseTable> Item(int32_t index) override { return At(items, index); }
};

class DatabaseImpl : public CrDatabase {
 public:
  // Made with the database object and never replaced, so Tables() always returns the same
  // collection.
  std::shared_ptr<TablesImpl> tables = std::make_shared<TablesImpl>();
  std::shared_ptr<CrDatabaseTables> Tables() override { return tables; }
};

// ---- parameters -----------------------------------------------------------

class ParameterImpl : public CrParameterField {
 public:
  // `def` refers into *owner, which owner_ keeps alive. `regional` is held by reference to the
  // services' Regional, so that object must outlive the parameter.
  ParameterImpl(std::shared_ptr<const Template> owner, const ParameterDef& def, const Regional& regional)
      : owner_(std::move(owner)), def_(def), regional_(regional) {}
  std::string Prompt() override { return def_.prompt; }
  std::string ParameterFieldName() override { return def_.name; }
  int16_t ValueType() override { return def_.valueType; }
  bool EnableMultipleValues() override { return def_.multipleValues; }
  int16_t NumberOfDefaultValues() override { return static_cast<int16_t>(def_.defaults.size()); }
  // Counts from 1, with a 16-bit index. With two defaults, n = 2 returns defaults[1], and n = 0 or
  // 3 raises subscript out of range.
  Variant GetNthDefaultValue(int16_t n) override {
    if (n < 1 || n > static_cast<int16_t>(def_.defaults.size())) Raise(tarvonel::err::kSubscriptOutOfRange, kSource);
    return def_.defaults[static_cast<size_t>(n - 1)];
  }
  // Empties the current values. No range is stored in this object, so values_ is all that changes.
  void ClearCurrentValueAndRange() override { values_.clear(); }
  void AddCurrentValue(const Variant& value) override {
    // Conversion runs before anything is cleared. A value that fails to convert raises and leaves
    // the earlier values as they were. A multi-value parameter appends in call order and keeps
    // duplicates.
    Variant typed = Convert(value);
    // A single-value parameter holds the value given last.
    if (!def_.multipleValues) values_.clear();
    values_.push_back(std::move(typed));
  }

  const ParameterDef& Def() const { return def_; }
  const std::vector<Variant>& Values() const { return values_; }

 private:
  Variant Convert(const Variant& v) {
    // Objects, arrays and null are refused before any conversion, with type mismatch naming the
    // parameter. Every other value is converted with the services' regional settings.
    if (v.IsObject() || v.IsArray() || v.IsNull())
      Fail(tarvonel::err::kTypeMismatch, "Valor inválido para o parâmetro " + def_.name);
    switch (def_.valueType) {
      case valuetype::kBoolean: return CBool(v, regional_);
      case valuetype::kNumber:
      case valuetype::kCurrency: return CDbl(v, regional_);
      case valuetype::kDate: {
        // Splitting and rebuilding from year, month and day drops the time part. A value carrying
        // 14:30 becomes midnight of the same day.
        const DateParts p = SplitDate(CDate(v, regional_));
        return MakeDate(p.year, p.month, p.day);
      }
      case valuetype::kDateTime:
      case valuetype::kTime: return CDate(v, regional_);
      case valuetype::kString: return CStr(v, regional_);
      default:
        // Type codes with no case of their own are converted as numbers when from 1 to 6, and as
        // text otherwise.
        if (def_.valueType >= 1 && def_.valueType <= 6) return CDbl(v, regional_);
        return CStr(v, regional_);
    }
  }

  std::shared_ptr<const Template> owner_;
  const ParameterDef& def_;
  const Regional& regional_;
  std::vector<Variant> values_;
};

class ParametersImpl : public CrParameterFields {
 public:
  // Filled by ReportImpl's constructor in template order; Item counts from 1 through At.
  std::vector<std::shared_ptr<ParameterImpl>> items;
  int32_t Count() override { return static_cast<int32_t>(items.size()); }
  std::shared_ptr<CrParameterField> Item(int32_t index) override { return At(items, index); }
};

// ---- areas, sections, objects ---------------------------------------------

class ObjectImpl : public CrReportObject {
 public:
  // `o` lives inside a template that `root` shares ownership of, so the reference stays valid
  // while this object exists.
  ObjectImpl(const ReportObject& o, std::shared_ptr<const Template> root,
             std::shared_ptr<RuntimeServices> services)
      : o_(o), root_(std::move(root)), services_(std::move(services)) {}
  std::string Name() override { return o_.name; }
  int32_t Kind() override { return o_.kind; }
  std::shared_ptr<CrReport> OpenSubreport() override;
  const ReportObject& Def() const { return o_; }
  // Defined in runtime.cpp; made on first call and cached in sub_.
  std::shared_ptr<ReportImpl> Subreport();

 private:
  const ReportObject& o_;
  std::shared_ptr<const Template> root_;  // keeps the object's template alive
  std::shared_ptr<RuntimeServices> services_;
  // Cached subreport, so every call returns the same report and keeps changes made to it.
  std::shared_ptr<ReportImpl> sub_;
};

class ObjectsImpl : public CrReportObjects {
 public:
  std::vector<std::shared_ptr<ObjectImpl>> items;
  int32_t Count() override { return static_cast<int32_t>(items.size()); }
  std::shared_ptr<CrReportObject> Item(int32_t index) override { return At(items, index); }
};

class SectionImpl : public CrSection {
 public:
  std::string name;
  // Filled by ReportImpl's constructor with the section's objects in template order.
  std::shared_ptr<ObjectsImpl> objects = std::make_shared<ObjectsImpl>();
  std::string Name() override { return name; }
  std::shared_ptr<CrReportObjects> ReportObjects() override { return objects; }
};

class SectionsImpl : public CrSections {
 public:
  std::vector<std::shared_ptr<SectionImpl>> items;
  int32_t Count() override { return static_cast<int32_t>(items.size()); }
  std::shared_ptr<CrSection> Item(int32_t index) override { return At(items, index); }
};

class AreaImpl : public CrArea {
 public:
  std::string name;
  // Filled by ReportImpl's constructor with the area's sections in template order.
  std::shared_ptr<SectionsImpl> sections = std::make_shared<SectionsImpl>();
  std::string Name() override { return name; }
  std::shared_ptr<CrSections> Sections() override { return sections; }
};

class AreasImpl : public CrAreas {
 public:
  // One entry per template area, in template order; Item counts from 1.
  std::vector<std::shared_ptr<AreaImpl>> items;
  int32_t Count() override { return static_cast<int32_t>(items.size()); }
  std::shared_ptr<CrArea> Item(int32_t index) override { return At(items, index); }
};

// ---- export options -------------------------------------------------------

class ExportOptionsImpl : public CrExportOptions {
 public:
  // Format, destination and file name start from the template's export defaults. Every other
  // option starts from the fixed values below, not from the template.
  explicit ExportOptionsImpl(const ExportDefaults& d)
      : format_(d.formatType), destination_(d.destinationType), file_(d.diskFileName) {}
  int16_t FormatType() override { return format_; }
  void FormatType(int16_t v) override { format_ = v; }
  int16_t DestinationType() override { return destination_; }
  void DestinationType(int16_t v) override { destination_ = v; }
  std::string DiskFileName() override { return file_; }
  void DiskFileName(const std::string& v) override { file_ = v; }
  bool PDFExportAllPages() override { return allPages_; }
  void PDFExportAllPages(bool v) override { allPages_ = v; }
  std::string MailToList() override { return to_; }
  void MailToList(const std::string& v) override { to_ = v; }
  std::string MailCcList() override { return cc_; }
  void MailCcList(const std::string& v) override { cc_ = v; }
  std::string MailSubject() override { return subject_; }
  void MailSubject(const std::string& v) override { subject_ = v; }
  std::string MailMessage() override { return message_; }
  void MailMessage(const std::string& v) override { message_ = v; }
  int16_t ExcelAreaType() override { return area_; }
  void ExcelAreaType(int16_t v) override { area_ = v; }
  bool ExcelUseTabularFormat() override { return tabular_; }
  void ExcelUseTabularFormat(bool v) override { tabular_ = v; }
  bool ExcelUseWorksheetFunctions() override { return functions_; }
  void ExcelUseWorksheetFunctions(bool v) override { functions_ = v; }
  bool ExcelUseConstantColumnWidth() override { return constantWidth_; }
  void ExcelUseConstantColumnWidth(bool v) override { constantWidth_ = v; }
  bool ExcelMaintainColumnAlignment() override { return alignment_; }
  void ExcelMaintainColumnAlignment(bool v) override { alignment_ = v; }
  bool ExcelShowGridlines() override { return gridlines_; }
  void ExcelShowGridlines(bool v) override { gridlines_ = v; }
  bool ExcelMaintainRelativeObjectPosition() override { return relative_; }
  void ExcelMaintainRelativeObjectPosition(bool v) override { relative_ = v; }

 private:
  // No initialisers here, because the constructor always sets these three.
  int16_t format_, destination_;
  std::string file_;
  // Defaults when the template gives none: all PDF pages, whole-report Excel area, constant column
  // width, column alignment and gridlines on, tabular format, worksheet functions and relative
  // positions off.
  bool allPages_ = true;
  std::string to_, cc_, subject_, message_;
  int16_t area_ = crexport::kExcelAreaWholeReport;
  bool tabular_ = false, functions_ = false, constantWidth_ = true, alignment_ = true,
       gridlines_ = true, relative_ = false;
};

// ---- report ---------------------------------------------------------------

class ReportImpl : public CrReport {
 public:
  // Copies the page setup and printer from the template, so the setters change only this report.
  // Builds the object tree once, in template order: tables, parameters, then areas with their
  // sections and objects. Each object shares t_ so that the definitions it refers to stay alive.
  // Dereferences services_->regional, which MakeApplication requires to be set.
  ReportImpl(std::shared_ptr<const Template> t, std::shared_ptr<RuntimeServices> services)
      : t_(std::move(t)), services_(std::move(services)), page_(t_->page), printer_(t_->printer),
        exportOptions_(std::make_shared<ExportOptionsImpl>(t_->exportDefaults)) {
    for (const TableDef& def : t_->tables)
      database_->tables->items.push_back(std::make_shared<TableImpl>(t_, def, services_));
    for (const ParameterDef& def : t_->parameters)
      parameters_->items.push_back(std::make_shared<ParameterImpl>(t_, def, *services_->regional));
    for (const AreaDef& a : t_->areas) {
      auto area = std::make_shared<AreaImpl>();
      area->name = a.name;
      for (const SectionDef& s : a.sections) {
        auto section = std::make_shared<SectionImpl>();
        section->name = s.name;
        for (const ReportObject& o : s.objects)
          section->objects->items.push_back(std::make_shared<ObjectImpl>(o, t_, services_));
        area->sections->items.push_back(section);
      }
      areas_->items.push_back(area);
    }
  }

  std::shared_ptr<CrDatabase> Database() override { return database_; }
  std::shared_ptr<CrAreas> Areas() override { return areas_; }
  std::shared_ptr<CrParameterFields> ParameterFields() override { return parameters_; }
  std::string ReportTitle() override { return t_->title; }

  int32_t PaperOrientation() override { return page_.orientation; }
  void PaperOrientation(int32_t v) override {
    // Only portrait or landscape are accepted. Any other value raises and leaves the orientation
    // unchanged.
    if (v != paper::kPortrait && v != paper::kLandscape)
      Fail(tarvonel::err::kInvalidPropertyValue, "Orientação do papel inválida: " + std::to_string(v));
    page_.orientation = static_cast<int16_t>(v);
  }
  int32_t PaperSize() override { return page_.paperSize; }
  void PaperSize(int32_t v) override {
    // A custom size is accepted only when the page already has a positive custom width and height.
    // With customWidth 0, PaperSize(paper::kCustom) raises and the size stays as it was.
    if (!IsKnownPaperSize(v) || (v == paper::kCustom && (page_.customWidth <= 0 || page_.customHeight <= 0)))
      Fail(tarvonel::err::kInvalidPropertyValue, "Tamanho de papel não suportado: " + std::to_string(v));
    page_.paperSize = static_cast<int16_t>(v);
  }
  int32_t PaperSource() override { return page_.paperSource; }
  // Stored without any check.
  void PaperSource(int32_t v) override { page_.paperSource = static_cast<int16_t>(v); }
  int32_t BottomMargin() override { return page_.bottomMargin; }
  // Margin rejects only negative values; there is no upper bound against the page size.
  void BottomMargin(int32_t v) override { page_.bottomMargin = Margin(v); }
  int32_t LeftMargin() override { return page_.leftMargin; }
  void LeftMargin(int32_t v) override { page_.leftMargin = Margin(v); }
  int32_t RightMargin() override { return page_.rightMargin; }
  void RightMargin(int32_t v) override { page_.rightMargin = Margin(v); }
  int32_t TopMargin() override { return page_.topMargin; }
  void TopMargin(int32_t v) override { page_.topMargin = Margin(v); }

  void PrinterSetup(std::optional<int64_t> owner) override {
    // Without a dialog service this call does nothing.
    if (!services_->dialogs) return;
    PrinterSetupChoice choice;
    // CurrentPrinter can raise here, before any dialog is shown, if a selected printer is not
    // installed.
    choice.printer = CurrentPrinter();
    choice.paperSize = page_.paperSize;
    choice.orientation = page_.orientation;
    if (!services_->dialogs->ShowPrinterSetup(choice, owner)) return;
    // Selecting by name marks the printer as selected, so later output raises if it is not
    // installed. Paper size is applied only when positive, and orientation always. Both go through
    // the checking setters, which can raise after the printer has already been replaced.
    SelectPrinter(choice.printer.driverName, choice.printer.deviceName, choice.printer.port);
    if (choice.paperSize > 0) PaperSize(choice.paperSize);
    PaperOrientation(choice.orientation);
  }
  void SelectPrinter(const std::string& driver, const std::string& device, const std::string& port) override {
    // Nothing is checked here; CurrentPrinter checks the device when output runs.
    printer_ = {driver, device, port};
    printerSelected_ = true;
  }
  std::string DriverName() override { return printer_.driver; }
  std::string PrinterName() override {
    // The trimmed driver is compared with "DISPLAY" case-sensitively. A display report answers
    // empty text whatever device is stored.
    return text::Trim(printer_.driver) == "DISPLAY" ? std::string() : printer_.device;
  }

  void PrintOut(bool promptUser, std::optional<int16_t> copies, std::optional<bool> collated) override {
    // The whole document is built first, so data and layout errors surface even if the user then
    // cancels the dialog.
    const Document doc = Build();
    PrintChoice choice;
    choice.printer = CurrentPrinter();
    // Fewer than one copy becomes one, so 0 or -3 print a single copy.
    choice.copies = std::max<int16_t>(1, copies.value_or(1));
    choice.collate = collated.value_or(true);
    // The dialog is shown only when asked for and available, with the built document's page count.
    // Cancelling returns without printing.
    if (promptUser && services_->dialogs &&
        !services_->dialogs->ShowPrint(choice, static_cast<int32_t>(doc.pages.size()), std::nullopt))
      return;
    Document part = doc;
    const int32_t count = static_cast<int32_t>(doc.pages.size());
    // With 10 pages and a choice of 3 to 5, from = 3 and to = 5, and pages[2..4] are kept.
    // fromPage 0 becomes 1; toPage 0 or below means the last page, and 20 becomes 10. If to is
    // below from, max leaves an empty range. With no pages, from is 1 and to is 0, and the empty
    // document is printed as is.
    const int32_t from = std::clamp(choice.fromPage, 1, std::max(1, count));
    const int32_t to = choice.toPage <= 0 ? count : std::min(choice.toPage, count);
    if (from > 1 || to < count)
      part.pages.assign(doc.pages.begin() + (from - 1), doc.pages.begin() + std::max(from - 1, to));
    services_->printers->Print(choice.printer, part, choice.copies, choice.collate);
  }

  std::shared_ptr<CrExportOptions> ExportOptions() override { return exportOptions_; }
  // Accepted and ignored; neither call changes any state.
  void DisplayProgressDialog(bool) override {}
  void EnableParameterPrompting(bool) override {}
  void Export(bool promptUser) override;

  Document Build(const LayoutProgress& progress = {});
  DataSet Fetch(const ParameterValues& values);
  const Template& Def() const { return *t_; }

 private:
  // Any value of 0 or more passes unchanged.
  static int32_t Margin(int32_t v) {
    if (v < 0) Fail(tarvonel::err::kInvalidPropertyValue, "Margem inválida: " + std::to_string(v));
    return v;
  }

  // The report's printer; a report without one ("DISPLAY"), or whose stored
  // printer is not installed on this machine, prints on the default printer
  // (the print dialog may choose another). A printer selected by name must
  // be installed.
  PrinterInfo CurrentPrinter() {
    auto& printers = *services_->printers;
    // The device is matched against the installed printers ignoring case, and the first match is
    // returned.
    if (text::Trim(printer_.driver) != "DISPLAY" && !printer_.device.empty()) {
      for (const PrinterInfo& p : printers.Installed())
        if (text::EqualsIgnoreCase(p.deviceName, printer_.device)) return p;
      // Only a printer set through SelectPrinter, PrinterSetup included, raises here. A missing
      // printer stored in the template falls back to the default printer without an error.
      if (printerSelected_)
        Fail(tarvonel::err::kInvalidPropertyValue, "A impressora \"" + printer_.device + "\" não está instalada");
    }
    return printers.Default();
  }

  ParameterValues Values() const {
    ParameterValues values;
    // Keys each parameter's current values by ParameterKey of its name. If two names give the same
    // key, the later parameter's values replace the earlier ones.
    for (const auto& p : parameters_->items) values[ParameterKey(p->Def().name)] = p->Values();
    return values;
  }

  void ExportPdf(const Document& doc);
  void ExportExcel(const DataSet& data);
  void ExportMail(const Document& doc);

  std::shared_ptr<const Template> t_;
  std::shared_ptr<RuntimeServices> services_;
  PageSetup page_;
  PrinterSetting printer_;
  bool printerSelected_ = false;  // printer_ chosen with SelectPrinter, not stored in the template
  std::shared_ptr<ExportOptionsImpl> exportOptions_;
  std::shared_ptr<DatabaseImpl> database_ = std::make_shared<DatabaseImpl>();
  std::shared_ptr<ParametersImpl> parameters_ = std::make_shared<ParametersImpl>();
  std::shared_ptr<AreasImpl> areas_ = std::make_shared<AreasImpl>();
  std::map<const ReportObject*, std::shared_ptr<ReportImpl>> subreports_;
  DataSet lastData_;

  friend class ObjectImpl;
};

}  // namespace runtime_objects
}  // namespace tarvonel::engine
