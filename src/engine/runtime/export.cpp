// Exporting a report: a PDF file, a PDF by mail, the rows as a workbook.
#include <filesystem>

#include "engine/runtime/report_objects.h"
#include "engine/expr/expression.h"
#include "engine/paint/render.h"
#include "core/class_registry.h"
#include "core/clock.h"
#include "core/exclusive_files.h"
#include "core/file_replacement.h"
#include "platform/mail.h"
#include "platform/spreadsheet.h"

namespace tarvonel::engine {
namespace runtime_objects {

void ReportImpl::Export(bool) {
  const int16_t format = exportOptions_->FormatType();
  const int16_t destination = exportOptions_->DestinationType();
  const bool excel = format == crexport::kFormatExcel10 || format == crexport::kFormatExcel85;
  if (format != crexport::kFormatPdf && !excel)
    Fail(tarvonel::err::kInvalidPropertyValue, "Formato de exportação não suportado: " + std::to_string(format));
  if (destination == crexport::kDestinationMail) {
    if (excel) Fail(tarvonel::err::kInvalidPropertyValue, "O envio por correio só leva o relatório em PDF");
    ExportMail(Build());
    return;
  }
  if (destination != crexport::kDestinationDisk)
    Fail(tarvonel::err::kInvalidPropertyValue, "Destino de exportação não suportado: " + std::to_string(destination));
  // No file: the user cancelled the save dialog (the job passes its empty
  // answer on). Nothing is written, and that is no failure.
  if (exportOptions_->DiskFileName().empty()) return;
  // A workbook holds the rows only: no layout, no subreports.
  if (excel) {
    const DataSet rows = Fetch(Values());
    if (services_->progress) services_->progress(RunStage::Rows, rows.rows.size());
    ExportExcel(rows);
  } else {
    ExportPdf(Build());
  }
}

void ReportImpl::ExportPdf(const Document& doc) {
  WriteFileAtomically(exportOptions_->DiskFileName(), RenderPdf(doc));
}

void ReportImpl::ExportMail(const Document& doc) {
  if (!services_->mail)
    Fail(err::kExportFailed, "O envio do relatório por correio electrónico não está disponível nesta instalação");
  // The user's file of the attachment's name is replaced only once the
  // message has gone: a failed send leaves it as it was. It is checked first,
  // so a file that cannot be written stops the send.
  const std::string file = exportOptions_->DiskFileName();
  if (!file.empty()) {
    try {
      system::CheckReplaceable(file);
    } catch (const system::ReplaceError& e) {
      Fail(tarvonel::err::kPathFileAccess, "Não foi possível escrever " + file + ": " + e.what());
    }
  }
  const std::string pdf = RenderPdf(doc);

  // The attachment goes from a private folder, under the name the
  // recipient sees.
  std::string name;
  if (file.empty()) {
    name = FileNameFromData(t_->title.empty() ? "Relatorio" : t_->title, 255 - 4) + ".pdf";
  } else {
    name = file.substr(file.rfind('/') + 1);
  }
  // Left by a killed process, such a folder is removed when the next is made.
  std::unique_ptr<system::ScratchFolder> scratch;
  try {
    std::error_code ec;
    const auto temp = std::filesystem::temp_directory_path(ec);
    scratch = std::make_unique<system::ScratchFolder>(ec ? std::string("/tmp") : temp.string(), "tarvonel-correio-");
  } catch (const system::ReplaceError& e) {
    Fail(tarvonel::err::kPathFileAccess, std::string("Não foi possível preparar o anexo: ") + e.what());
  }
  const std::string& folder = scratch->Path();
  const std::string attachment = folder + "/" + name;
  WriteFileAtomically(attachment, pdf);

  // Recipients are separated by ";", blanks around them ignored.
  auto recipients = [](const std::string& list) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= list.size()) {
      const size_t sep = list.find(';', start);
      const std::string part =
          text::Trim(list.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
      if (!part.empty()) parts.push_back(part);
      if (sep == std::string::npos) break;
      start = sep + 1;
    }
    return parts;
  };
  MailMessage message;
  message.to = recipients(exportOptions_->MailToList());
  message.cc = recipients(exportOptions_->MailCcList());
  message.subject = exportOptions_->MailSubject();
  message.body = exportOptions_->MailMessage();
  message.attachments.push_back(attachment);
  services_->mail->Send(message);

  if (!file.empty()) {
    try {
      system::ReplaceFile(file, pdf);
    } catch (const system::ReplaceError& e) {
      Fail(tarvonel::err::kPathFileAccess,
           "A mensagem foi enviada, mas não foi possível escrever " + file + ": " + e.what());
    }
  }
}

// The columns of the group headers (outer first) and of the details as a
// table: one header row with the column names, then one row per record, in
// the order the fields stand on the page.
void ReportImpl::ExportExcel(const DataSet& data) {
  if (!services_->factory)
    Fail(err::kExportFailed, "A exportação para Excel não está disponível nesta instalação");
  std::vector<const ReportObject*> fields;
  for (const AreaDef& a : t_->areas) {
    if (a.kind != AreaKind::Details && a.kind != AreaKind::GroupHeader) continue;
    const size_t first = fields.size();
    for (const SectionDef& s : a.sections)
      for (const ReportObject& o : s.objects)
        if (o.kind == objectkind::kField && (o.source == FieldSource::Column || o.source == FieldSource::Formula))
          fields.push_back(&o);
    std::stable_sort(fields.begin() + static_cast<std::ptrdiff_t>(first), fields.end(),
                     [](const ReportObject* a, const ReportObject* b) {
                       return a->y / 200 != b->y / 200 ? a->y < b->y : a->x < b->x;
                     });
  }
  const std::string file = exportOptions_->DiskFileName();
  const bool xlsx = file.size() >= 5 && text::LCase(file.substr(file.size() - 5)) == ".xlsx";
  auto app = std::dynamic_pointer_cast<excel::Application>(services_->factory->CreateObject(kSpreadsheetClassName));
  if (!app) Fail(tarvonel::err::kCannotCreateObject, "A folha de cálculo não está disponível");
  std::shared_ptr<excel::Workbook> book;
  try {
    book = app->GetWorkbooks()->Add();
    auto sheet = book->ActiveSheet();
    const ParameterValues values = Values();
    const Date printDate = services_->clock->Now();
    for (size_t c = 0; c < fields.size(); ++c) {
      auto cell = sheet->Cells(1, static_cast<int32_t>(c + 1));
      // A formula's column is headed by the object's name, else by the formula.
      const ReportObject& f = *fields[c];
      cell->SetValue(f.source == FieldSource::Formula ? (f.name.empty() ? f.formula->Text() : f.name) : f.column.column);
      cell->GetFont()->SetBold(true);
    }
    for (size_t r = 0; r < data.rows.size(); ++r)
      for (size_t c = 0; c < fields.size(); ++c) {
        auto cell = sheet->Cells(static_cast<int32_t>(r + 2), static_cast<int32_t>(c + 1));
        if (fields[c]->source == FieldSource::Formula) {
          const Variant v = EvaluateForRow(*fields[c]->formula, data, static_cast<int>(r), values,
                                           *services_->regional, printDate);
          if (!v.IsNull()) cell->SetValue(v);
        } else if (const int idx = data.Index(fields[c]->column); idx >= 0) {
          cell->SetValue(data.rows[r][idx]);
        }
        if (fields[c]->decimals >= 0) cell->SetNumberFormat(fields[c]->decimals == 0 ? "0" : "0." + std::string(fields[c]->decimals, '0'));
      }
    for (size_t c = 0; c < fields.size(); ++c) sheet->Columns(static_cast<int32_t>(c + 1))->AutoFit();
    book->SaveAs(file, xlsx ? excel::kFormatWorkbookDefault : excel::kFormatExcel8);
    book->Close(false);
  } catch (...) {
    if (book) {
      try {
        book->Close(false);
      } catch (...) {
      }
    }
    app->Quit();
    throw;
  }
  app->Quit();
}

}  // namespace runtime_objects
}  // namespace tarvonel::engine
