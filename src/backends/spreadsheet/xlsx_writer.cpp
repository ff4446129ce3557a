// The .xlsx file through libxlsxwriter.
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "backends/spreadsheet/atomic_file.h"
#include "backends/spreadsheet/number_format.h"
#include "backends/spreadsheet/workbook.h"
#include "core/system_reason.h"

namespace tarvonel::spreadsheet {
namespace {

struct BookCloser {
  void operator()(lxw_workbook* book) const {
    if (book != nullptr) workbook_close(book);
  }
};

uint8_t LxwAlign(Align align) {
  switch (align) {
    case Align::Left: return LXW_ALIGN_LEFT;
    case Align::Center: return LXW_ALIGN_CENTER;
    case Align::Right: return LXW_ALIGN_RIGHT;
    default: return LXW_ALIGN_NONE;
  }
}

// One libxlsxwriter format per style in use, made on first need.
class Formats {
 public:
  Formats(lxw_workbook* book, const Workbook& model)
      : book_(book), model_(model), made_(model.StyleCount(), nullptr), done_(model.StyleCount()) {}

  lxw_format* For(uint16_t index) {
    if (done_[index]) return made_[index];
    done_[index] = true;
    const CellStyle& style = model_.StyleAt(index);
    if (style == CellStyle{}) return nullptr;
    lxw_format* format = workbook_add_format(book_);
    const int builtin = BuiltinFormatId(style.numberFormat);
    // Built-in ids keep the user's own date order in the reader.
    if (builtin > 0)
      format_set_num_format_index(format, static_cast<uint8_t>(builtin));
    else if (builtin < 0)
      format_set_num_format(format, style.numberFormat.c_str());
    if (style.bold) format_set_bold(format);
    if (style.align != Align::General) format_set_align(format, LxwAlign(style.align));
    made_[index] = format;
    return format;
  }

 private:
  lxw_workbook* book_;
  const Workbook& model_;
  std::vector<lxw_format*> made_;
  std::vector<bool> done_;
};

// The library's reasons in the language of the message around them; the
// file operations carry the system's own reason.
std::string Reason(lxw_error result, int savedErrno) {
  switch (result) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return "memória insuficiente";
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      return savedErrno != 0 ? SystemReason(savedErrno) : "não foi possível escrever o ficheiro comprimido";
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
      return "erro interno ao comprimir o livro";
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
    case LXW_ERROR_SHEETNAME_ALREADY_USED:
      return "nome de folha recusado";
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: return "texto comprido demais para uma célula";
    default: return "erro " + std::to_string(static_cast<int>(result)) + " da biblioteca xlsx";
  }
}

void Check(lxw_error result, const std::string& path) {
  if (result != LXW_NO_ERROR) RaiseSaveError(path, Reason(result, errno));
}

// libxlsxwriter writes its own lines on standard error; the error it answers
// is reported in the system's message instead.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(::dup(STDERR_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDERR_FILENO);
      ::close(null);
    }
  }
  ~QuietStandardError() {
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

}  // namespace

void Workbook::SaveXlsx(const std::string& path) const {
  // libxlsxwriter would cut a longer format without a word.
  for (const CellStyle& style : styles_)
    if (style.numberFormat.size() >= LXW_FORMAT_FIELD_LEN && BuiltinFormatId(style.numberFormat) < 0)
      RaiseSaveError(path, "um formato de número tem mais de " + std::to_string(LXW_FORMAT_FIELD_LEN - 1) +
                               " bytes, o máximo de um livro .xlsx");
  AtomicFile file(path);
  const QuietStandardError quiet;
  lxw_workbook_options options{};
  // Rows go out in order, so each can be flushed as soon as it is written.
  options.constant_memory = LXW_TRUE;
  std::unique_ptr<lxw_workbook, BookCloser> book(workbook_new_opt(file.TempPath().c_str(), &options));
  if (!book) RaiseSaveError(path, "não foi possível criar o livro");
  Formats formats(book.get(), *this);

  for (const auto& sheetPtr : sheets_) {
    const Worksheet& sheet = *sheetPtr;
    lxw_worksheet* ws = workbook_add_worksheet(book.get(), sheet.Name().c_str());
    if (ws == nullptr) RaiseSaveError(path, "nome de folha recusado: " + sheet.Name());
    const auto& columns = sheet.Columns();
    for (size_t c = 0; c < columns.size(); ++c) {
      lxw_format* format = formats.For(columns[c].style);
      if (!columns[c].width && format == nullptr) continue;
      const auto col = static_cast<lxw_col_t>(c);
      Check(worksheet_set_column(ws, col, col, columns[c].width.value_or(LXW_DEF_COL_WIDTH), format),
            path);
    }
    for (int32_t r = 0; r < sheet.RowCount(); ++r) {
      const auto& cells = sheet.RowCells(r);
      const auto row = static_cast<lxw_row_t>(r);
      for (size_t c = 0; c < cells.size(); ++c) {
        const Worksheet::Cell& cell = cells[c];
        const auto col = static_cast<lxw_col_t>(c);
        lxw_format* format = cell.kind == Worksheet::Kind::Absent ? nullptr : formats.For(cell.style);
        switch (cell.kind) {
          case Worksheet::Kind::Number:
            Check(worksheet_write_number(ws, row, col, cell.number, format), path);
            break;
          case Worksheet::Kind::Text:
            Check(worksheet_write_string(ws, row, col, TextAt(cell.text).c_str(), format), path);
            break;
          case Worksheet::Kind::Boolean:
            Check(worksheet_write_boolean(ws, row, col, cell.number != 0, format), path);
            break;
          case Worksheet::Kind::Blank:
            if (format != nullptr) Check(worksheet_write_blank(ws, row, col, format), path);
            break;
          case Worksheet::Kind::Absent:
            break;
        }
      }
    }
    const auto [selRow, selCol] = sheet.Selection();
    worksheet_set_selection(ws, static_cast<lxw_row_t>(selRow), static_cast<lxw_col_t>(selCol),
                            static_cast<lxw_row_t>(selRow), static_cast<lxw_col_t>(selCol));
  }
  errno = 0;
  const lxw_error closed = workbook_close(book.release());
  Check(closed, path);
  file.Commit();
}

}  // namespace tarvonel::spreadsheet
