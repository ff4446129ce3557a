// Shared pieces of the report runtime's tests: a demo company database in a
// temporary folder, the runtime wired to it, and the PDF readers.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/runtime/runtime.h"
#include "core/class_registry.h"
#include "core/clock.h"
#include "core/regional.h"
#include "support/temp_folder.h"

namespace tarvonel::engine::testing_support {

inline std::string Demo() { return REPORTRT_DEMO; }

// Output of a shell command (stdout), for the poppler tools.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

inline std::string Quote(const std::string& path) { return "'" + path + "'"; }

using tarvonel::testing::TempFolder;

inline void Exec(sqlite3* db, const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string m = msg ? msg : "?";
    sqlite3_free(msg);
    throw std::runtime_error(m + " in " + sql);
  }
}

// The demo listing's customers, every code of the demo companies (C0001 to
// C1000): a selection on a list left empty is refused.
template <class Field>
void GiveEveryCustomer(Field& clientes) {
  for (int i = 1; i <= 1000; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "C%04d", i);
    clientes.AddCurrentValue(std::string(code));
  }
}

// The demo schema with a few customers and sales, one of them with a quote
// in its code.
inline void MakeDemoDatabase(const std::string& path, int extraSales = 0) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::ifstream schema(Demo() + "/schema.sql");
  std::stringstream s;
  s << schema.rdbuf();
  Exec(db, s.str());
  Exec(db, R"(INSERT INTO Clientes VALUES
    ('C0001', 'Álvaro Conceição Gonçalves', 'Rua da Estação, 12', '4700-123', 'Braga', 'Portugal'),
    ('C0002', 'Maria João Magalhães', 'Avenida da Liberdade 200', '1250-096', 'Lisboa', 'Portugal'),
    ('O''BRIEN', 'Seán O''Brien', 'Main Street 1', 'D02', 'Dublin', 'Irlanda'))");
  Exec(db, R"(INSERT INTO Vendas VALUES
    ('FA 2024/1', '2024-03-01', 'C0001', 123.5, 0),
    ('FA 2024/2', '2024-03-05', 'C0002', 80, 0),
    ('FA 2024/3', '2024-04-10', 'C0001', 10, 1);
    INSERT INTO LinhasVendas VALUES
    ('FA 2024/1', 1, 'A001', 'Parafusos inox', 10, 2.5),
    ('FA 2024/1', 2, 'A002', 'Porcas', 97, 1),
    ('FA 2024/2', 1, 'A003', 'Anilhas', 80, 1))");
  if (extraSales > 0) {
    Exec(db, "BEGIN");
    for (int i = 0; i < extraSales; ++i) {
      const std::string doc = "FX 2024/" + std::to_string(i + 1);
      Exec(db, "INSERT INTO Vendas VALUES ('" + doc + "', '2024-05-" + (i % 28 < 9 ? "0" : "") +
                   std::to_string(i % 28 + 1) + "', 'C0002', " + std::to_string(i) + ".25, 0)");
      Exec(db, "INSERT INTO LinhasVendas VALUES ('" + doc + "', 1, 'A001', 'Artigo " + std::to_string(i) +
                   "', 1, " + std::to_string(i) + ".25)");
    }
    Exec(db, "COMMIT");
  }
  sqlite3_close(db);
}

// The runtime registered in a class registry, with the virtual printer
// writing into `pdfFolder` and CUPS left out unless asked for.
struct RuntimeHarness {
  explicit RuntimeHarness(const std::string& pdfFolder, bool useCups = false)
      : regional(Regional::Portuguese()), clock(MakeDate(2024, 5, 17, 10, 30, 0)) {
    services = std::make_shared<RuntimeServices>();
    services->connector = MakeDataConnector(nullptr, "");
    services->printers = std::make_shared<SystemPrinters>(pdfFolder, useCups);
    services->regional = &regional;
    services->clock = &clock;
    RegisterReportRuntime(registry, services);
  }
  std::shared_ptr<CrReport> Open(const std::string& path, const char* className = kCrystalApplication10) {
    auto app = std::dynamic_pointer_cast<CrApplication>(registry.CreateObject(className));
    return app->OpenReport(path);
  }
  Regional regional;
  FixedClock clock;
  std::shared_ptr<RuntimeServices> services;
  ClassRegistry registry;
};

}  // namespace tarvonel::engine::testing_support
