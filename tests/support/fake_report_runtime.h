// A recording report runtime: application, reports, tables, subreports,
// parameter fields and export options that log every call and every write
// to a CallLog, in order, with their arguments; reads are logged too when
// `logReads` is set on the runtime. Members can be scripted to fail.
//
// Log format: "<who>.<Member>(<args>)" for calls, "<who>.<Member>=<value>"
// for writes, "<who>.<Member>" for reads. <who> is "App", "Report[<name>]",
// "Table[<name>]" or "Param[<prompt>]".
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/class_registry.h"
#include "core/date.h"
#include "core/error.h"
#include "platform/report_runtime.h"
#include "support/call_log.h"

namespace tarvonel::testing {

// A value as the logs show it: "Boolean:True", "Integer:0", "Long:3",
// "Double:1.5", "Date:2024-05-01 10:30:00", "String:abc", "Empty", "Null", "Object".
inline std::string Describe(const Variant& v) {
  // Each value type gets its own label; any type not listed here, such as an object, falls through
  // to "Object".
  switch (v.Type()) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Boolean: return std::string("Boolean:") + (v.AsBool() ? "True" : "False");
    case VarType::Integer: return "Integer:" + std::to_string(v.AsInteger());
    case VarType::Long: return "Long:" + std::to_string(v.AsLong());
    case VarType::Double: {
      // std::to_string prints six decimals, so 1.5 becomes "1.500000"; the loop strips the
      // trailing zeros to "1.5", and 3.0 goes "3.000000" to "3." to "3" once the next line drops
      // the bare point.
      std::string s = std::to_string(v.AsDouble());
      while (s.size() > 1 && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
      return "Double:" + s;
    }
    case VarType::Date: {
      // The date is split into parts and printed zero-padded to a fixed width, so 1 May 2024 10:30
      // shows as "2024-05-01 10:30:00".
      const DateParts p = SplitDate(v.AsDate());
      char buf[40];
      std::snprintf(buf, sizeof buf, "Date:%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                    p.hour, p.minute, p.second);
      return buf;
    }
    case VarType::String: return "String:" + v.AsString();
    default: return "Object";
  }
}

// Shared by all objects of one fake runtime.
struct FakeRuntimeContext {
  // Must point at a CallLog before any object logs, because both Call and Read write through it;
  // FakeReportRuntime's constructor sets it.
  CallLog* log = nullptr;
  // Only reads depend on this flag; calls and writes go through Call and are always logged.
  bool logReads = false;
  void Call(const std::string& entry) const { log->Add(entry); }
  void Read(const std::string& entry) const {
    if (logReads) log->Add(entry);
  }
};

// Members scripted to fail: the member's name and the error it raises.
class FakeFailures {
 public:
  // Scripting the same member again replaces its earlier error. With no description the error
  // carries only the number and the source.
  void Fail(const std::string& member, int32_t number, std::string description = {}) {
    errors_.insert_or_assign(member, description.empty() ? Error(number, "FakeRuntime")
                                                         : Error(number, description, "FakeRuntime"));
  }
  // After Heal, later Checks of that member pass again.
  void Heal(const std::string& member) { errors_.erase(member); }
  // The error stays scripted after it is thrown, so every later call of the member fails the same
  // way until Heal.
  void Check(const std::string& member) const {
    auto it = errors_.find(member);
    if (it != errors_.end()) throw it->second;
  }

 private:
  std::map<std::string, Error> errors_;
};

class FakeCrConnectionProperty : public CrConnectionProperty {
 public:
  FakeCrConnectionProperty(FakeRuntimeContext ctx, std::string owner, std::string name)
      : ctx_(ctx), owner_(std::move(owner)), name_(std::move(name)) {}
  std::string Name() override { return name_; }
  // The read is logged only when logReads is set on the shared context.
  Variant Value() override {
    ctx_.Read(owner_ + ".ConnectionProperties(" + name_ + ").Value");
    return value;
  }
  void Value(const Variant& v) override {
    // The write is logged before the failure check, so a scripted failure still shows in the log
    // but leaves `value` unchanged.
    ctx_.Call(owner_ + ".ConnectionProperties(" + name_ + ").Value=" + Describe(v));
    failures.Check("Value");
    value = v;
  }
  Variant value;
  FakeFailures failures;

 private:
  FakeRuntimeContext ctx_;
  std::string owner_, name_;
};

class FakeCrConnectionProperties : public CrConnectionProperties {
 public:
  FakeCrConnectionProperties(FakeRuntimeContext ctx, std::string owner)
      : ctx_(ctx), owner_(std::move(owner)) {}
  int32_t Count() override { return static_cast<int32_t>(items.size()); }
  // Names the table's connection lacks are added, unless `refuseUnknown`.
  std::shared_ptr<CrConnectionProperty> Item(const std::string& name) override {
    // The first property with a matching name is returned, so each name appears at most once and
    // Count grows by one per new name asked for.
    for (auto& p : items)
      if (p->Name() == name) return p;
    // With refuseUnknown set, an unknown name raises instead of being added, and Count stays the
    // same.
    if (refuseUnknown) Raise(err::kSubscriptOutOfRange, "FakeRuntime");
    items.push_back(std::make_shared<FakeCrConnectionProperty>(ctx_, owner_, name));
    return items.back();
  }
  std::vector<std::shared_ptr<FakeCrConnectionProperty>> items;
  bool refuseUnknown = false;

 private:
  FakeRuntimeContext ctx_;
  std::string owner_;
};

class FakeCrTable : public CrDatabaseTable {
 public:
  // Members are built in declaration order: ctx_, name_, who_, then properties (declared last), so
  // who_ is already set when the property collection takes it as its owner.
  FakeCrTable(FakeRuntimeContext ctx, std::string name)
      : ctx_(ctx), name_(std::move(name)), who_("Table[" + name_ + "]"),
        properties(std::make_shared<FakeCrConnectionProperties>(ctx, who_)) {}
  std::string Name() override {
    ctx_.Read(who_ + ".Name");
    return name_;
  }
  void SetLogOnInfo(const std::string& server, const std::string& database, const std::string& user,
                    const std::string& password) override {
    // The password is logged as given, so tests can assert on the full log-on arguments.
    ctx_.Call(who_ + ".SetLogOnInfo(" + server + "," + database + "," + user + "," + password + ")");
    failures.Check("SetLogOnInfo");
  }
  std::shared_ptr<CrConnectionProperties> ConnectionProperties() override {
    ctx_.Read(who_ + ".ConnectionProperties");
    // The read is logged before the failure check, so a failing access still leaves its entry in
    // the log.
    failures.Check("ConnectionProperties");
    return properties;
  }
  bool TestConnectivity() override {
    ctx_.Call(who_ + ".TestConnectivity()");
    failures.Check("TestConnectivity");
    // Answers `connects` unless a failure is scripted for TestConnectivity.
    return connects;
  }
  void SetPrivateData(int16_t dataTag, const RecordsetPtr& data) override {
    // A null recordset logs as "none". The recordset is stored only when the check passes.
    ctx_.Call(who_ + ".SetPrivateData(" + std::to_string(dataTag) + "," +
              (data ? "recordset" : "none") + ")");
    failures.Check("SetPrivateData");
    privateData = data;
  }
  // The connection property value as written, or Empty.
  Variant Property(const std::string& name) {
    // Searches only properties already created through Item; a name never asked for yields Empty.
    for (auto& p : properties->items)
      if (p->Name() == name) return p->value;
    return Variant();
  }

  bool connects = true;
  RecordsetPtr privateData;
  FakeFailures failures;

 private:
  FakeRuntimeContext ctx_;
  std::string name_, who_;

 public:
  std::shared_ptr<FakeCrConnectionProperties> properties;
};

// Items are 1-based: with three items Item(3) answers items[2], and Item(0) or Item(4) raises
// subscript out of range.
template <class Base, class T>
class FakeCollection : public Base {
 public:
  int32_t Count() override { return static_cast<int32_t>(items.size()); }
  std::shared_ptr<T> Item(int32_t index) override {
    if (index < 1 || index > Count()) Raise(err::kSubscriptOutOfRange, "FakeRuntime");
    return items[static_cast<size_t>(index - 1)];
  }
  std::vector<std::shared_ptr<T>> items;
};

class FakeCrTables : public FakeCollection<CrDatabaseTables, CrDatabaseTable> {};

class FakeCrDatabase : public CrDatabase {
 public:
  // The failure check comes first, so a scripted failure stops the tables from being reached.
  std::shared_ptr<CrDatabaseTables> Tables() override {
    failures.Check("Tables");
    return tables;
  }
  // The same collection AddTable appends to, so tables added to the template are the ones Tables
  // answers.
  std::shared_ptr<FakeCrTables> tables = std::make_shared<FakeCrTables>();
  FakeFailures failures;
};

class FakeCrReportObject : public CrReportObject {
 public:
  FakeCrReportObject(FakeRuntimeContext ctx, std::string name, int32_t kind,
                     std::shared_ptr<CrReport> subreport = nullptr)
      : ctx_(ctx), name_(std::move(name)), kind_(kind), subreport_(std::move(subreport)) {}
  std::string Name() override { return name_; }
  int32_t Kind() override { return kind_; }
  // The call is logged and the scripted failure checked first; only then does an object built
  // without a subreport raise member not supported.
  std::shared_ptr<CrReport> OpenSubreport() override {
    ctx_.Call("Object[" + name_ + "].OpenSubreport()");
    failures.Check("OpenSubreport");
    if (subreport_ == nullptr) Raise(err::kMemberNotSupported, "FakeRuntime");
    return subreport_;
  }
  FakeFailures failures;

 private:
  FakeRuntimeContext ctx_;
  std::string name_;
  int32_t kind_;
  std::shared_ptr<CrReport> subreport_;
};

class FakeCrReportObjects : public FakeCollection<CrReportObjects, CrReportObject> {};

class FakeCrSection : public CrSection {
 public:
  std::string Name() override { return "Section"; }
  // Answers the same collection that AddObject appends to.
  std::shared_ptr<CrReportObjects> ReportObjects() override { return objects; }
  std::shared_ptr<FakeCrReportObjects> objects = std::make_shared<FakeCrReportObjects>();
};

class FakeCrSections : public FakeCollection<CrSections, CrSection> {};

class FakeCrArea : public CrArea {
 public:
  std::string Name() override { return "Area"; }
  // Answers the same collection that AddObject grows as needed.
  std::shared_ptr<CrSections> Sections() override { return sections; }
  std::shared_ptr<FakeCrSections> sections = std::make_shared<FakeCrSections>();
};

class FakeCrAreas : public FakeCollection<CrAreas, CrArea> {};

class FakeCrParameterField : public CrParameterField {
 public:
  FakeCrParameterField(FakeRuntimeContext ctx, std::string prompt, int16_t valueType)
      : ctx_(ctx), prompt_(std::move(prompt)), who_("Param[" + prompt_ + "]"),
        valueType_(valueType) {}
  std::string Prompt() override {
    ctx_.Read(who_ + ".Prompt");
    return prompt_;
  }
  int16_t ValueType() override {
    ctx_.Read(who_ + ".ValueType");
    return valueType_;
  }
  // Unlike Prompt and ValueType, these two getters are never logged, even with logReads set.
  bool EnableMultipleValues() override { return multipleValues; }
  int16_t NumberOfDefaultValues() override { return static_cast<int16_t>(defaults.size()); }
  Variant GetNthDefaultValue(int16_t n) override {
    // Logged before the range check, so an out-of-range request still shows in the log. The index
    // is 1-based: n of 1 answers defaults[0].
    ctx_.Call(who_ + ".GetNthDefaultValue(" + std::to_string(n) + ")");
    if (n < 1 || n > NumberOfDefaultValues()) Raise(err::kSubscriptOutOfRange, "FakeRuntime");
    return defaults[static_cast<size_t>(n - 1)];
  }
  void ClearCurrentValueAndRange() override {
    ctx_.Call(who_ + ".ClearCurrentValueAndRange()");
    failures.Check("ClearCurrentValueAndRange");
    // The current values are cleared only when no failure is scripted; a failing call keeps them.
    current.clear();
  }
  void AddCurrentValue(const Variant& value) override {
    ctx_.Call(who_ + ".AddCurrentValue(" + Describe(value) + ")");
    failures.Check("AddCurrentValue");
    // The value is appended only after the check passes, so `current` lists just the values the
    // runtime accepted, in order.
    current.push_back(value);
  }

  bool multipleValues = false;
  std::vector<Variant> defaults;
  std::vector<Variant> current;  // the values added, as the runtime holds them
  FakeFailures failures;

 private:
  FakeRuntimeContext ctx_;
  std::string prompt_, who_;
  int16_t valueType_;
};

class FakeCrParameterFields : public FakeCollection<CrParameterFields, CrParameterField> {};

// Strings are taken by const reference and other types by value, so the setters the macro writes
// match the overridden signatures.
template <class T>
using Param = std::conditional_t<std::is_same_v<T, std::string>, const std::string&, T>;

class FakeCrExportOptions : public CrExportOptions {
 public:
  // Entries read like "Report[Main].ExportOptions.DiskFileName=String:out.pdf".
  FakeCrExportOptions(FakeRuntimeContext ctx, std::string owner)
      : ctx_(ctx), who_(std::move(owner) + ".ExportOptions") {}
// Each option gets an unlogged getter, a setter that logs the value through Describe and stores
// it, and a backing field with the given initial value. These setters never check failures, so
// they always succeed.
#define TARVONEL_FAKE_OPTION(Type, Name, Init)                             \
  Type Name() override { return Name##_; }                                 \
  void Name(Param<Type> value) override {                                  \
    ctx_.Call(who_ + "." #Name "=" + Describe(Variant(value)));            \
    Name##_ = value;                                                       \
  }                                                                        \
  Type Name##_ = Init;
  TARVONEL_FAKE_OPTION(int16_t, FormatType, 0)
  TARVONEL_FAKE_OPTION(int16_t, DestinationType, 0)
  TARVONEL_FAKE_OPTION(std::string, DiskFileName, {})
  TARVONEL_FAKE_OPTION(bool, PDFExportAllPages, false)
  TARVONEL_FAKE_OPTION(std::string, MailToList, {})
  TARVONEL_FAKE_OPTION(std::string, MailSubject, {})
  TARVONEL_FAKE_OPTION(std::string, MailMessage, {})
  TARVONEL_FAKE_OPTION(int16_t, ExcelAreaType, 0)
  TARVONEL_FAKE_OPTION(bool, ExcelUseTabularFormat, false)
  TARVONEL_FAKE_OPTION(bool, ExcelUseWorksheetFunctions, false)
  TARVONEL_FAKE_OPTION(bool, ExcelUseConstantColumnWidth, false)
  TARVONEL_FAKE_OPTION(bool, ExcelMaintainColumnAlignment, false)
  TARVONEL_FAKE_OPTION(bool, ExcelShowGridlines, false)
  TARVONEL_FAKE_OPTION(bool, ExcelMaintainRelativeObjectPosition, false)
#undef TARVONEL_FAKE_OPTION

 private:
  FakeRuntimeContext ctx_;
  std::string who_;
};

class FakeCrReport : public CrReport {
 public:
  // who_ is built before exportOptions, which is declared last, so the options log under this
  // report's name.
  FakeCrReport(FakeRuntimeContext ctx, std::string name)
      : ctx_(ctx), name_(std::move(name)), who_("Report[" + name_ + "]"),
        exportOptions(std::make_shared<FakeCrExportOptions>(ctx, who_)) {}

  // --- building the template ---
  std::shared_ptr<FakeCrTable> AddTable(const std::string& tableName) {
    // Building the template is not logged; the table shares the report's context, so its own calls
    // are.
    auto t = std::make_shared<FakeCrTable>(ctx_, tableName);
    database->tables->items.push_back(t);
    return t;
  }
  std::shared_ptr<FakeCrParameterField> AddParameter(const std::string& prompt, int16_t valueType) {
    // Parameters are answered by ParameterFields in the order added, from index 1.
    auto p = std::make_shared<FakeCrParameterField>(ctx_, prompt, valueType);
    parameters->items.push_back(p);
    return p;
  }
  // A report object in section `section` of area `area` (both from 1,
  // created as needed); a subreport object when `subreport` is given.
  void AddObject(int32_t area, int32_t section, const std::string& objectName, int32_t kind,
                 std::shared_ptr<CrReport> subreport = nullptr) {
    while (areas->Count() < area) areas->items.push_back(std::make_shared<FakeCrArea>());
    // Areas up to `area` are created first; asking for area 2 on an empty report creates two areas
    // and uses the second. The index is 1-based.
    auto a = std::static_pointer_cast<FakeCrArea>(areas->items[area - 1]);
    while (a->sections->Count() < section)
      a->sections->items.push_back(std::make_shared<FakeCrSection>());
    // Sections are filled in the same way inside the chosen area, and the object is appended after
    // any already there.
    auto s = std::static_pointer_cast<FakeCrSection>(a->sections->items[section - 1]);
    s->objects->items.push_back(
        std::make_shared<FakeCrReportObject>(ctx_, objectName, kind, std::move(subreport)));
  }
  std::shared_ptr<FakeCrReport> AddSubreport(const std::string& subName, int32_t area = 1,
                                             int32_t section = 1) {
    // The subreport shares this report's context, so its calls land in the same log, and the
    // object carrying it takes the subreport's name.
    auto sub = std::make_shared<FakeCrReport>(ctx_, subName);
    AddObject(area, section, subName, crkind::kSubreport, sub);
    return sub;
  }

  // --- CrReport ---
  std::shared_ptr<CrDatabase> Database() override {
    // Logged as a read, so it shows only with logReads; a scripted failure then raises.
    ctx_.Read(who_ + ".Database");
    failures.Check("Database");
    return database;
  }
  std::shared_ptr<CrAreas> Areas() override {
    ctx_.Read(who_ + ".Areas");
    failures.Check("Areas");
    return areas;
  }
  std::shared_ptr<CrParameterFields> ParameterFields() override {
    ctx_.Read(who_ + ".ParameterFields");
    failures.Check("ParameterFields");
    return parameters;
  }
  std::string ReportTitle() override {
    ctx_.Read(who_ + ".ReportTitle");
    return reportTitle;
  }
// Each page-setup value gets a getter logged as a read and a setter that logs "=value" and then
// checks a failure named after the property; the value is stored only if that check passes.
#define TARVONEL_FAKE_SETUP(Name, Init)                                 \
  int32_t Name() override {                                             \
    ctx_.Read(who_ + "." #Name);                                        \
    return Name##_;                                                     \
  }                                                                     \
  void Name(int32_t value) override {                                   \
    ctx_.Call(who_ + "." #Name "=" + std::to_string(value));            \
    failures.Check(#Name);                                              \
    Name##_ = value;                                                    \
  }                                                                     \
  int32_t Name##_ = Init;
  // Initial page-setup values, as the template starts out before any writes.
  TARVONEL_FAKE_SETUP(PaperOrientation, 1)
  TARVONEL_FAKE_SETUP(PaperSize, 9)
  TARVONEL_FAKE_SETUP(PaperSource, 7)
  TARVONEL_FAKE_SETUP(BottomMargin, 360)
  TARVONEL_FAKE_SETUP(LeftMargin, 360)
  TARVONEL_FAKE_SETUP(RightMargin, 360)
  TARVONEL_FAKE_SETUP(TopMargin, 360)
#undef TARVONEL_FAKE_SETUP
  void PrinterSetup(std::optional<int64_t> ownerWindow) override {
    // Without an owner window the entry is "PrinterSetup()".
    ctx_.Call(who_ + ".PrinterSetup(" + (ownerWindow ? std::to_string(*ownerWindow) : "") + ")");
    failures.Check("PrinterSetup");
  }
  void SelectPrinter(const std::string& driverName, const std::string& printerName,
                     const std::string& portName) override {
    ctx_.Call(who_ + ".SelectPrinter(" + driverName + "," + printerName + "," + portName + ")");
    failures.Check("SelectPrinter");
    // Only the driver and printer names are kept; the port is logged but not stored.
    driver = driverName;
    printer = printerName;
  }
  std::string PrinterName() override {
    ctx_.Read(who_ + ".PrinterName");
    return printer;
  }
  std::string DriverName() override {
    ctx_.Read(who_ + ".DriverName");
    return driver;
  }
  void PrintOut(bool promptUser, std::optional<int16_t> copies,
                std::optional<bool> collated) override {
    // Optional arguments appear only when given: PrintOut(false, 2, nullopt) logs
    // "PrintOut(False,2)", and PrintOut(true, nullopt, true) logs "PrintOut(True,True)".
    std::string args = promptUser ? "True" : "False";
    if (copies) args += "," + std::to_string(*copies);
    if (collated) args += std::string(",") + (*collated ? "True" : "False");
    ctx_.Call(who_ + ".PrintOut(" + args + ")");
    failures.Check("PrintOut");
  }
  std::shared_ptr<CrExportOptions> ExportOptions() override {
    ctx_.Read(who_ + ".ExportOptions");
    // Answers the same options object each time, so settings written through it persist and can be
    // read back.
    return exportOptions;
  }
  void DisplayProgressDialog(bool value) override {
    // These two setters only log; they store nothing and never fail.
    ctx_.Call(who_ + ".DisplayProgressDialog=" + (value ? "True" : "False"));
  }
  void EnableParameterPrompting(bool value) override {
    ctx_.Call(who_ + ".EnableParameterPrompting=" + (value ? "True" : "False"));
  }
  void Export(bool promptUser) override {
    ctx_.Call(who_ + ".Export(" + (promptUser ? "True" : "False") + ")");
    failures.Check("Export");
  }

  std::shared_ptr<FakeCrDatabase> database = std::make_shared<FakeCrDatabase>();
  std::shared_ptr<FakeCrAreas> areas = std::make_shared<FakeCrAreas>();
  std::shared_ptr<FakeCrParameterFields> parameters = std::make_shared<FakeCrParameterFields>();
  std::string reportTitle;
  // Reported by DriverName until SelectPrinter changes it.
  std::string driver = "winspool";
  std::string printer;
  FakeFailures failures;

 private:
  FakeRuntimeContext ctx_;
  std::string name_, who_;

 public:
  std::shared_ptr<FakeCrExportOptions> exportOptions;
};

class FakeCrApplication : public CrApplication {
 public:
  FakeCrApplication(FakeRuntimeContext ctx, std::string className,
                    std::shared_ptr<FakeCrReport> report)
      : className(std::move(className)), ctx_(ctx), report_(std::move(report)) {}
  // Logged when the last shared reference goes, so a test can see where the code under test
  // releases the application.
  ~FakeCrApplication() override { ctx_.Call("App.Release(" + className + ")"); }
  std::shared_ptr<CrReport> OpenReport(const std::string& path) override {
    ctx_.Call("App.OpenReport(" + path + ")");
    failures.Check("OpenReport");
    // The same report is answered whatever the path, after the call is logged and the failure
    // check passes; if `report` is null, null is answered.
    return report_;
  }
  std::string className;
  FakeFailures failures;

 private:
  FakeRuntimeContext ctx_;
  std::shared_ptr<FakeCrReport> report_;
};

// The runtime as a whole: registers both application classes on a
// ClassRegistry. Each creation logs "Create(<class>)"; the application opens
// `report` whatever the path.
class FakeReportRuntime {
 public:
  explicit FakeReportRuntime(CallLog& log) { ctx.log = &log; }

  void Register(ClassRegistry& registry) {
    // Both class names get the same factory, and each entry captures this, so the runtime has to
    // outlive any use of the registry.
    for (const char* name : {kCrystalApplication10, kCrystalApplication85}) {
      registry.Register(name, [this, name]() -> ObjectPtr {
        ctx.Call(std::string("Create(") + name + ")");
        // "Create(...)" is logged before the refusal, so a refused creation still shows in the
        // log.
        if (refuseCreate) Raise(err::kCannotCreateObject, "FakeRuntime");
        auto app = std::make_shared<FakeCrApplication>(ctx, name, report);
        // The failures are copied, so changing applicationFailures later affects only applications
        // created after that.
        app->failures = applicationFailures;
        // Held weakly so the fake never keeps the application alive and its release entry still
        // appears.
        lastApplication = app;
        // Counts only successful creations; a refused one does not add to it.
        ++created;
        return app;
      });
    }
  }
  std::shared_ptr<FakeCrReport> NewReport(const std::string& name) {
    // A report sharing this runtime's log, used to build `report` or subreports; creating it logs
    // nothing.
    return std::make_shared<FakeCrReport>(ctx, name);
  }

  FakeRuntimeContext ctx;
  std::shared_ptr<FakeCrReport> report;  // what OpenReport answers
  bool refuseCreate = false;
  FakeFailures applicationFailures;      // given to each new application
  std::weak_ptr<FakeCrApplication> lastApplication;
  int created = 0;
};

// The field-definition library: logs the call and answers `answer`.
class FakeFieldDefinitions : public ReportFieldDefinitions {
 public:
  explicit FakeFieldDefinitions(CallLog& log) : log_(log) {}
  int32_t CreateFieldDefFile(const RecordsetPtr& recordset, const std::string& path,
                             bool overwriteExisting) override {
    // A null recordset logs as "none"; the call is logged before the failure check, so a failing
    // call also shows.
    log_.Add(std::string("CreateFieldDefFile(") + (recordset ? "recordset" : "none") + "," + path +
             "," + (overwriteExisting ? "True" : "False") + ")");
    failures.Check("CreateFieldDefFile");
    return answer;
  }
  int32_t answer = 1;
  FakeFailures failures;

 private:
  CallLog& log_;
};

}  // namespace tarvonel::testing
