// Grid export to a workbook: 100 000 records by 10 columns through the
// export and the real backend to .xlsx, against writing the same cells with
// libxlsxwriter directly (the floor); and to .xls at that format's limit.
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "backends/spreadsheet/application.h"
#include "backends/spreadsheet/memory_grid.h"
#include "backends/spreadsheet/workbook.h"
#include "core/class_registry.h"
#include "core/regional.h"
#include "gridexport/export_excel.h"
#include "support/fake_messages.h"

namespace tarvonel {
namespace {

// Every sheet here has ten columns. The items-processed counts multiply by this.
constexpr int kColumns = 10;

// Shared by the grid and the floor so both write the same strings. For example, Code(5) is
// ART100005.
std::string Code(int r) { return "ART" + std::to_string(100000 + r); }
std::string Name(int r) { return "Artigo de teste número " + std::to_string(r); }

// Columns: code, name, four amounts, two tax numbers (7 and 8: kept as text),
// a quantity and a remark.
std::shared_ptr<spreadsheet::MemoryGrid> MakeGrid(int records) {
  auto grid = std::make_shared<spreadsheet::MemoryGrid>();
  const char* captions[kColumns] = {"Código", "Descrição", "Preço", "Custo", "IVA", "Total",
                                    "NIF", "Conta", "Qtd", "Observações"};
  // The third argument cycles 0, 1, 2 over the columns.
  for (int c = 0; c < kColumns; ++c) grid->AddColumn(captions[c], true, c % 3);
  // For r = 7 the record is ART100007, its name, 8.75, 5.25, 1.61, 10.36, 500000007, "217", 7 and
  // "revisto". Only rows with r % 7 == 0 carry the remark; the others have an empty string.
  for (int r = 0; r < records; ++r)
    grid->AddRecord({Code(r), Name(r), r * 1.25, r * 0.75, r * 0.23, r * 1.48,
                     int32_t{500000000 + r}, "21" + std::to_string(r % 1000), int32_t{r % 50},
                     r % 7 ? "" : "revisto"});
  return grid;
}

// The process id keeps concurrent runs from sharing a file in the common temp folder.
std::string TempFile(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("tarvonel-bench-" + std::to_string(::getpid()) + "-" + name))
      .string();
}

void ReportFile(benchmark::State& state, const std::string& path) {
  // The size is read before the file is removed below. file_MB is decimal megabytes.
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is in KiB on Linux, so dividing by 1024 gives the process-wide peak in units of 1024
  // KiB.
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  std::filesystem::remove(path);
}

void ExportGrid(benchmark::State& state, const std::string& file) {
  // The grid is built before the loop, so its construction is not timed.
  const auto grid = MakeGrid(static_cast<int>(state.range(0)));
  ClassRegistry registry;
  spreadsheet::RegisterSpreadsheet(registry);
  testing::FakeMessageBoxes messages;
  const Regional regional = Regional::Portuguese();
  // Platform holds pointers to these locals, so they must outlive every export in the loop.
  Platform platform;
  platform.factory = &registry;
  platform.messages = &messages;
  platform.regional = &regional;
  const std::string path = TempFile(file);
  for (auto _ : state) {
    // A new exporter each iteration writes over the same path. Only the file name differs between
    // the two export benchmarks.
    cVwXtExportExcel(platform).ExportToExcel(grid, path, false, Variant(), nullptr);
    // Any message shown during an export counts as a failure, and its text becomes the skip
    // reason.
    if (!messages.shown.empty()) {
      state.SkipWithError(messages.shown.front().text.c_str());
      return;
    }
  }
  // Items are cells: 100 000 records times 10 gives one million per iteration, with the header row
  // not counted.
  state.SetItemsProcessed(state.iterations() * state.range(0) * kColumns);
  ReportFile(state, path);
}

void BM_ExportGridToXlsx(benchmark::State& state) { ExportGrid(state, "grid.xlsx"); }
void BM_ExportGridToXls(benchmark::State& state) { ExportGrid(state, "grid.xls"); }

// The same sheet written straight through libxlsxwriter with the same
// options: the cost of the file alone.
void BM_LibxlsxwriterFloor(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const auto grid = MakeGrid(records);  // same memory picture as the export
  const std::string path = TempFile("floor.xlsx");
  for (auto _ : state) {
    lxw_workbook_options options{};
    // constant_memory makes libxlsxwriter write each row out as the next one starts, so rows must
    // be written in ascending order, as the loop below does.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(book, "Folha1");
    lxw_format* text = workbook_add_format(book);
    format_set_num_format(text, "@");
    lxw_format* number = workbook_add_format(book);
    format_set_num_format(number, "#.00");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    // A fixed width of 14 for every column; the floor does no autofit.
    for (int c = 0; c < kColumns; ++c) worksheet_set_column(ws, c, c, 14, nullptr);
    const char* captions[kColumns] = {"Código", "Descrição", "Preço", "Custo", "IVA", "Total",
                                      "NIF", "Conta", "Qtd", "Observações"};
    for (int c = 0; c < kColumns; ++c) worksheet_write_string(ws, 0, c, captions[c], bold);
    char buf[32];
    for (int r = 0; r < records; ++r) {
      const lxw_row_t row = r + 1;
      worksheet_write_string(ws, row, 0, Code(r).c_str(), text);
      worksheet_write_string(ws, row, 1, Name(r).c_str(), text);
      worksheet_write_number(ws, row, 2, r * 1.25, number);
      worksheet_write_number(ws, row, 3, r * 0.75, number);
      worksheet_write_number(ws, row, 4, r * 0.23, number);
      worksheet_write_number(ws, row, 5, r * 1.48, number);
      // The tax number is written as a string in the "@" text format, not as a number.
      std::snprintf(buf, sizeof buf, "%d", 500000000 + r);
      worksheet_write_string(ws, row, 6, buf, text);
      worksheet_write_string(ws, row, 7, ("21" + std::to_string(r % 1000)).c_str(), text);
      worksheet_write_number(ws, row, 8, r % 50, number);
      // Rows without the remark still get a blank cell carrying the text format.
      if (r % 7)
        worksheet_write_blank(ws, row, 9, text);
      else
        worksheet_write_string(ws, row, 9, "revisto", text);
    }
    // workbook_close writes the file and frees the workbook. If it fails, the benchmark stops.
    if (workbook_close(book) != LXW_NO_ERROR) {
      state.SkipWithError("workbook_close failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * records * kColumns);
  ReportFile(state, path);
}

// The writers alone, from a model holding cells like the export's.
void SaveModel(benchmark::State& state, bool xlsx) {
  // The model is filled before the timed loop: a bold header, code and name as "@" text, and
  // columns 2 to 9 as r * 0.5 + c in "#.00".
  const int records = static_cast<int>(state.range(0));
  spreadsheet::Workbook model;
  spreadsheet::Worksheet& sheet = model.AddSheet("Folha1");
  for (int c = 0; c < kColumns; ++c) {
    sheet.SetText(0, c, "Coluna " + std::to_string(c));
    sheet.SetBold(0, c, true);
  }
  for (int r = 0; r < records; ++r) {
    sheet.SetText(r + 1, 0, Code(r));
    sheet.SetText(r + 1, 1, Name(r));
    sheet.SetNumberFormat(r + 1, 0, "@");
    sheet.SetNumberFormat(r + 1, 1, "@");
    for (int c = 2; c < kColumns; ++c) {
      sheet.SetNumber(r + 1, c, r * 0.5 + c);
      sheet.SetNumberFormat(r + 1, c, "#.00");
    }
  }
  // Columns are auto-fitted once, before timing.
  for (int c = 0; c < kColumns; ++c) sheet.AutoFitColumn(c);
  const std::string path = TempFile(xlsx ? "model.xlsx" : "model.xls");
  // Each iteration saves the same unchanged model to the same path.
  for (auto _ : state) xlsx ? model.SaveXlsx(path) : model.SaveXls(path);
  state.SetItemsProcessed(state.iterations() * records * kColumns);
  ReportFile(state, path);
}

void BM_SaveModelXlsx(benchmark::State& state) { SaveModel(state, true); }
void BM_SaveModelXls(benchmark::State& state) { SaveModel(state, false); }

// xlsx runs use 100 000 records, three iterations each.
BENCHMARK(BM_ExportGridToXlsx)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibxlsxwriterFloor)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
// The classic format holds 65536 rows: the header and 65535 records.
BENCHMARK(BM_ExportGridToXls)->Arg(65535)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveModelXlsx)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
// The xls save is held to the same 65535 records as the xls export.
BENCHMARK(BM_SaveModelXls)->Arg(65535)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tarvonel

BENCHMARK_MAIN();
