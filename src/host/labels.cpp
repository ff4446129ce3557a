// tarvonel labels: customer labels for many customers in one job, on label
// sheets, through the report job (the ERP's operation 2001 prints one).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "engine/layout/sheet_catalogue.h"
#include "engine/template/template_loader.h"
#include "core/convert.h"
#include "core/text.h"
#include "host/announce.h"
#include "host/json_output.h"
#include "host/language.h"
#include "host/parameters.h"
#include "host/printable_area.h"
#include "host/run_support.h"
#include "host/template_search.h"
#include "settings/ini_file.h"

namespace fs = std::filesystem;

namespace tarvonel::host {

namespace {

// The help text in Portuguese or English by Tr, followed by the exit codes; it covers every
// customer source and --list-sheets.
std::string LabelsUsage() {
  return Tr(
      "uso: tarvonel labels [--company CÓDIGO] CLIENTES [--template MAPA]\n"
      "                     [--first-position N] [--copies N] [--outline]\n"
      "                     [--output FICHEIRO.pdf | --printer NOME] [--pdf-dir PASTA]\n"
      "     tarvonel labels --list-sheets [FILTRO]\n"
      "CLIENTES: --customer CÓDIGO... e/ou --customers-file FICHEIRO\n"
      "        | --from-document DOC [--to-document DOC]\n"
      "        | --all-customers | --locality LOCALIDADE | --country PAÍS\n"
      "        | --from-csv FICHEIRO.csv --template MAPA\n"
      "\n"
      "Imprime as etiquetas de muitos clientes num só trabalho: um PDF (--output) ou um\n"
      "trabalho de impressão, numa folha de etiquetas (por omissão Crpt_EtiqA4.rpt, ao lado\n"
      "do plug-in: A4 com 3 x 8 etiquetas de 70 x 37 mm).\n"
      "Os clientes saem pela ordem dada: os de --customer, depois os do ficheiro (um código\n"
      "por linha; linhas vazias e começadas por # não contam; - é a entrada padrão); um\n"
      "código repetido imprime outra etiqueta. --from-document/--to-document: os clientes dos documentos de venda\n"
      "desse intervalo (da mesma série, sem os anulados), cada um uma vez, pela ordem dos\n"
      "documentos. --all-customers, --locality e --country: os clientes escolhidos, por\n"
      "código. Um código desconhecido recusa o trabalho inteiro, com os códigos em falta.\n"
      "--first-position: a primeira etiqueta livre de uma folha já usada (1 = canto de\n"
      "cima à esquerda, por linhas); --copies: etiquetas de cada cliente; --outline: o\n"
      "contorno de cada etiqueta, para uma prova em papel normal sobreposta à folha.\n"
      "--template: um caminho ou um nome, procurado como em 'tarvonel report'; sem ele,\n"
      "Crpt_EtiqA4.rpt na pasta de mapas da empresa ou na do plug-in.\n"
      "--from-csv: uma etiqueta por linha de um ficheiro CSV (a exportação de uma folha de\n"
      "cálculo), sem a base de dados da empresa; o mapa lê-o numa tabela \"csv ?Parâmetro\".\n"
      "Exemplo: tarvonel labels --from-csv moradas.csv --template EtiquetasCSV --output e.pdf\n"
      "Sem --output, imprime em --printer, na impressora guardada para a empresa pela\n"
      "operação de etiqueta (se não estiver instalada, o trabalho é recusado), ou na\n"
      "impressora por omissão; na impressora \"Tarvonel PDF\"\n"
      "o PDF fica em --pdf-dir (por omissão $TARVONEL_PDF_PRINTER_DIR ou ~/PDF).\n"
      "A saída padrão tem uma linha: o PDF, ou o trabalho de impressão.\n"
      "--list-sheets: as folhas de etiquetas que um mapa pode nomear com sheet, uma por\n"
      "linha (marca, referência, tamanho da etiqueta, colunas x filas e papel, origem:\n"
      "built-in, as do Tarvonel, ou glabels, as do pacote glabels-data quando instalado);\n"
      "com FILTRO, só as que o contêm na marca, referência ou descrição.\n",
      "usage: tarvonel labels [--company CODE] CUSTOMERS [--template TEMPLATE]\n"
      "                       [--first-position N] [--copies N] [--outline]\n"
      "                       [--output FILE.pdf | --printer NAME] [--pdf-dir DIR]\n"
      "       tarvonel labels --list-sheets [FILTER]\n"
      "CUSTOMERS: --customer CODE... and/or --customers-file FILE\n"
      "         | --from-document DOC [--to-document DOC]\n"
      "         | --all-customers | --locality TOWN | --country COUNTRY\n"
      "         | --from-csv FILE.csv --template TEMPLATE\n"
      "\n"
      "Prints the labels of many customers in one job: one PDF (--output) or one print\n"
      "job, on a label sheet (by default Crpt_EtiqA4.rpt beside the plug-in: A4 with\n"
      "3 x 8 labels of 70 x 37 mm).\n"
      "The customers come in the order given: those of --customer, then those of the\n"
      "file (one code a line; blank lines and lines starting with # do not count; - is\n"
      "standard input); a code given twice prints another label. --from-document/--to-document: the\n"
      "customers of the sales documents of that range (of one series, annulled ones\n"
      "left out), each once, in the order of the documents. --all-customers, --locality\n"
      "and --country: the customers chosen, by code. An unknown code refuses the whole\n"
      "job, naming the codes missing.\n"
      "--first-position: the first free label of a sheet already used (1 = top left,\n"
      "along the rows); --copies: labels of each customer; --outline: every label's edge,\n"
      "for a test print on plain paper laid over the sheet.\n"
      "--template: a path or a name, looked for as by 'tarvonel report'; without it,\n"
      "Crpt_EtiqA4.rpt in the company's template folder or the plug-in's.\n"
      "--from-csv: one label per row of a CSV file (a spreadsheet's export), without the\n"
      "company database; the template reads it in a table \"csv ?Parameter\".\n"
      "Example: tarvonel labels --from-csv addresses.csv --template EtiquetasCSV --output l.pdf\n"
      "Without --output, prints on --printer, on the printer the label operation\n"
      "remembered for the company (refused when it is not installed), or on the\n"
      "default printer; on the printer\n"
      "\"Tarvonel PDF\" the PDF goes into --pdf-dir (default $TARVONEL_PDF_PRINTER_DIR or\n"
      "~/PDF).\n"
      "Standard output has one line: the PDF, or the print job.\n"
      "--list-sheets: the label sheets a template can name with sheet, one a line\n"
      "(vendor, part, label size, columns x rows and paper, source: built-in, Tarvonel's\n"
      "own, or glabels, those of the glabels-data package when it is installed); with\n"
      "FILTER, only those holding it in their vendor, part or description.\n") +
         ExitCodesHelp();
}

// Every first field of the rows of `sql`.
std::vector<std::string> QueryColumn(DaLigacao& ligacao, const std::string& sql, const Platform& platform) {
  // Empty when the query yields no recordset; a NULL first field becomes an empty text, so every
  // row gives one entry.
  RecordsetPtr rs;
  ligacao.ExecutarConsulta("", sql, rs, true, 0);
  std::vector<std::string> out;
  for (; rs && !rs->IsEOF(); rs->MoveNext()) {
    const Variant v = rs->Value(0);
    out.push_back(v.IsNull() ? std::string() : CStr(v, Need(platform.regional)));
  }
  return out;
}

// The codes of a file ("-": standard input), one a line, in order.
std::vector<std::string> CodesFromFile(const std::string& path) {
  std::ifstream file;
  // Only a real path is opened; "-" reads standard input through the same loop.
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file)
      throw HostFailure(Outcome::kNotFound,
                        Tr("ficheiro de códigos não encontrado: ", "file of codes not found: ") + path);
  }
  std::istream& in = path == "-" ? std::cin : file;
  std::vector<std::string> codes;
  std::string line;
  // number counts every line, blank and comment ones included, so an error names the file's own
  // line.
  for (size_t number = 1; std::getline(in, line); ++number) {
    // No code holds a NUL: a file with one is not a file of codes.
    if (line.find('\0') != std::string::npos)
      throw UsageError(Tr("o ficheiro de códigos " + path + " tem um carácter NUL na linha " + std::to_string(number),
                          "the file of codes " + path + " holds a NUL character on line " + std::to_string(number)));
    // The byte-order mark is stripped only while no code has been taken, which covers the file's
    // first line.
    if (codes.empty() && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // a UTF-8 mark
    // Carriage returns go first, so a file with CRLF ends gives the same codes; trimming follows,
    // so an indented # still marks a comment.
    line = text::Trim(text::Replace(line, "\r", ""));
    // Duplicates stay: a code given twice prints two labels.
    if (!line.empty() && line[0] != '#') codes.push_back(line);
  }
  return codes;
}

// A sales document as its series and number ("FA 2024/17": "FA 2024/", 17),
// so that a range runs by number within its series.
struct DocumentKey {
  // Everything before the trailing digits, separator included.
  std::string series;
  long long number = -1;  // -1: no number at its end
};
// Scans back over the trailing digits: "FA 2024/17" stops at the 1, giving "FA 2024/" and 17,
// while "FA" has none and gives itself with -1. Leading zeros vanish, so "FA 2024/017" has the
// same key as "FA 2024/17".
DocumentKey KeyOf(const std::string& doc) {
  size_t i = doc.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(doc[i - 1]))) --i;
  // More than 15 digits counts as no number, which keeps stoll within long long.
  if (i == doc.size() || doc.size() - i > 15) return {doc, -1};
  return {doc.substr(0, i), std::stoll(doc.substr(i))};
}

std::vector<std::string> CustomersOfDocuments(DaLigacao& ligacao, const Platform& platform,
                                              const std::string& from, const std::string& to,
                                              const std::string& company) {
  // Both ends must be existing sales documents of the company, annulled or not, before the range
  // is read.
  for (const std::string& doc : {from, to})
    if (!QueryOne(ligacao, "SELECT Documento FROM Vendas WHERE Documento = " + SqlLiteral(doc), platform))
      throw HostFailure(Outcome::kNotFound, Tr("documento de venda desconhecido '" + doc + "' na empresa " + company,
                                               "unknown sales document '" + doc + "' in company " + company));
  // Both ends are split the same way, so their series can be compared as text.
  const DocumentKey first = KeyOf(from), last = KeyOf(to);
  // Same series text, and both ends numbered or both without a number.
  if (first.series != last.series || (first.number < 0) != (last.number < 0))
    throw UsageError(Tr("os documentos '" + from + "' e '" + to + "' não são da mesma série",
                        "the documents '" + from + "' and '" + to + "' are not of the same series"));
  const auto key = [](const DocumentKey& k) { return k.number; };
  // Both ends included, whichever way round they were given.
  const long long low = std::min(key(first), key(last)), high = std::max(key(first), key(last));
  RecordsetPtr rs;
  // Every non-annulled sale is read and the range is chosen here, because the range compares
  // numbers where SQL text order would not: "FA 2024/10" sorts before "FA 2024/9" as text.
  ligacao.ExecutarConsulta("", "SELECT Documento, Cliente FROM Vendas WHERE Anulado = 0", rs, true, 0);
  std::vector<std::pair<DocumentKey, std::string>> docs;
  for (; rs && !rs->IsEOF(); rs->MoveNext()) {
    const std::string doc = CStr(rs->Value(0), Need(platform.regional));
    const DocumentKey k = KeyOf(doc);
    // Numbered ends take the documents of that series with numbers between them: FA 2024/9 to FA
    // 2024/12 takes 9, 10, 11 and 12. Unnumbered ends fall back to comparing the whole text.
    const bool inRange = first.number < 0 ? (doc >= std::min(from, to) && doc <= std::max(from, to))
                                          : (k.series == first.series && k.number >= low && k.number <= high);
    if (inRange) docs.emplace_back(k, CStr(rs->Value(1), Need(platform.regional)));
  }
  // Sorted by number, then by series. Documents without a number all have -1 and so sort by their
  // whole text, and the stable sort keeps the query's order for equal keys.
  std::stable_sort(docs.begin(), docs.end(), [](const auto& a, const auto& b) {
    return a.first.number != b.first.number ? a.first.number < b.first.number : a.first.series < b.first.series;
  });
  std::vector<std::string> customers;
  // Each customer is kept once, at its first document.
  std::set<std::string> seen;
  for (const auto& [k, customer] : docs)
    if (seen.insert(customer).second) customers.push_back(customer);
  return customers;
}

// Refuses the job when a code is not a customer of the company.
void CheckCustomersExist(DaLigacao& ligacao, const Platform& platform, const std::vector<std::string>& codes,
                         const std::string& company) {
  std::set<std::string> known;
  // Codes are checked 500 to a query, so each IN list stays bounded however many codes there are.
  constexpr size_t kPerQuery = 500;
  for (size_t i = 0; i < codes.size(); i += kPerQuery) {
    std::string list;
    for (size_t k = i; k < std::min(codes.size(), i + kPerQuery); ++k)
      list += (list.empty() ? "" : ", ") + SqlLiteral(codes[k]);
    for (std::string& c : QueryColumn(ligacao, "SELECT Cliente FROM Clientes WHERE Cliente IN (" + list + ")",
                                      platform))
      known.insert(std::move(c));
  }
  std::vector<std::string> missing;
  // Missing codes are listed once each, in the order first given.
  for (const std::string& c : codes)
    if (!known.count(c) && std::find(missing.begin(), missing.end(), c) == missing.end()) missing.push_back(c);
  if (missing.empty()) return;
  std::string named;
  constexpr size_t kNamed = 10;
  for (size_t i = 0; i < std::min(missing.size(), kNamed); ++i) named += (i ? ", " : "") + missing[i];
  // At most 10 are named: 13 missing give ten codes, then " and 3 more".
  if (missing.size() > kNamed)
    named += Tr(" e mais ", " and ") + std::to_string(missing.size() - kNamed) + Tr("", " more");
  // Called before any job is built, so a refusal here means no label left.
  throw HostFailure(Outcome::kNotFound,
                    Tr((missing.size() == 1 ? "cliente desconhecido" : "clientes desconhecidos") +
                           std::string(" na empresa ") + company + ": " + named + " (nada foi impresso)",
                       (missing.size() == 1 ? "unknown customer" : "unknown customers") + std::string(" in company ") +
                           company + ": " + named + " (nothing was printed)"));
}

// A whole number from `low` to `high` given with `--name`; `why` tells the
// range's reason.
int32_t WholeOption(const CommandLine& cl, const std::string& name, int32_t low, int32_t high,
                    const std::string& why = "") {
  // The caller must have checked that the option is present; the value is dereferenced.
  const std::string text = *cl.Get(name);
  try {
    size_t used = 0;
    // used must cover the whole text: "12x" stops after two characters and is refused. Text stol
    // cannot read, or a value outside long, throws and is refused too.
    const long n = std::stol(text, &used);
    // The bounds are checked on the long before narrowing, so a huge value never wraps into range.
    if (used == text.size() && n >= low && n <= high) return static_cast<int32_t>(n);
  } catch (const std::exception&) {
  }
  throw UsageError(Tr("--" + name + " leva um número de " + std::to_string(low) + " a " + std::to_string(high),
                      "--" + name + " takes a number from " + std::to_string(low) + " to " + std::to_string(high)) +
                   why);
}

// Millimetres to a hundredth, without trailing zeros: "63.5", "38.1", "70".
std::string Millimetres(double twips) {
  char buf[32];
  // Twips to millimetres, rounded to a hundredth: 3600 twips is 3600 x 25.4 / 1440 = 63.5, printed
  // "63.50" and trimmed to "63.5"; 70 mm prints "70.00" and ends as "70".
  std::snprintf(buf, sizeof buf, "%.2f", std::round(twips * 25.4 / 1440 * 100) / 100);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  // The point goes only once all decimals were zeros.
  if (s.back() == '.') s.pop_back();
  return s;
}

// The sheets a template can name, one a line (tab-separated) or one JSON object a line.
Outcome ListSheets(const CommandLine& cl, const GlobalOptions& global) {
  // At most one positional argument, the filter.
  if (cl.Positional().size() > 1)
    throw UsageError(Tr("argumento a mais '", "unexpected argument '") + cl.Positional()[1] + "'");
  const std::string filter = cl.Positional().empty() ? "" : cl.Positional()[0];
  for (const engine::StockSheet* s : engine::ListStockSheets(filter)) {
    const engine::PageSize paper = engine::PageSizeOf(s->paper);
    // Known paper sizes by name, any other as its size in millimetres, such as "100x150mm".
    const std::string paperName = s->paper.paperSize == engine::paper::kA4       ? "A4"
                                  : s->paper.paperSize == engine::paper::kLetter ? "Letter"
                                  : s->paper.paperSize == engine::paper::kLegal  ? "Legal"
                                  : s->paper.paperSize == engine::paper::kA3     ? "A3"
                                  : s->paper.paperSize == engine::paper::kA5     ? "A5"
                                                                                 : Millimetres(paper.width) + "x" +
                                                                                       Millimetres(paper.height) + "mm";
    const std::string size = Millimetres(s->labelWidth) + "x" + Millimetres(s->labelHeight) + "mm" +
                             (s->shape == engine::LabelShape::Round ? Tr(" redonda", " round") : "");
    const std::string layout = std::to_string(s->columns) + "x" + std::to_string(s->rows) + " " + paperName;
    // Any sheet not built in is reported as glabels.
    const char* source = s->source == engine::SheetSource::BuiltIn ? "built-in" : "glabels";
    if (global.json) {
      // JSON gives the label size as numbers rounded as Millimetres rounds them, so 63.5 rather
      // than "63.5".
      std::cout << JsonObject()
                       .Add("sheet", s->name)
                       .Add("vendor", s->vendor)
                       .Add("part", s->part)
                       .Add("width_mm", std::round(s->labelWidth * 25.4 / 1440 * 100) / 100)
                       .Add("height_mm", std::round(s->labelHeight * 25.4 / 1440 * 100) / 100)
                       .Add("round", s->shape == engine::LabelShape::Round)
                       .Add("columns", s->columns)
                       .Add("rows", s->rows)
                       .Add("paper", paperName)
                       .Add("source", source)
                       .Text()
                << "\n";
    } else {
      // An empty vendor prints as "-" so no field of the tab-separated line is empty.
      std::cout << (s->vendor.empty() ? "-" : s->vendor) << '\t' << s->part << '\t' << size << '\t' << layout << '\t'
                << source << "\n";
    }
  }
  std::cout.flush();
  // A stream that failed on the way, such as on a closed pipe, turns into the output outcome
  // rather than success.
  if (!std::cout) throw HostFailure(Outcome::kOutput, Tr("não foi possível escrever a lista", "could not write the list"));
  return Outcome::kOk;
}

}  // namespace

Outcome Labels(const Args& args, const GlobalOptions& global) {
  const CommandLine cl(args,
                       {"company", "customer", "customers-file", "from-document", "to-document", "locality",
                        "country", "template", "first-position", "copies", "output", "printer", "pdf-dir", "from-csv"},
                       {"help", "all-customers", "outline", "list-sheets"});
  if (cl.Has("help")) {
    std::cout << LabelsUsage();
    return Outcome::kOk;
  }
  // Handled before the positional check, because the filter is a positional argument.
  if (cl.Has("list-sheets")) return ListSheets(cl, global);
  if (!cl.Positional().empty())
    throw UsageError(Tr("argumento a mais '", "unexpected argument '") + cl.Positional()[0] + "'");
  const bool byList = cl.Has("customer") || cl.Has("customers-file");
  const bool byDocuments = cl.Has("from-document") || cl.Has("to-document");
  const bool bySelection = cl.Has("all-customers") || cl.Has("locality") || cl.Has("country");
  const bool fromCsv = cl.Has("from-csv");
  // Each bool adds 0 or 1, so exactly one way of giving customers is accepted.
  if (byList + byDocuments + bySelection + fromCsv != 1)
    throw UsageError(Tr("indique os clientes de uma só forma: --customer/--customers-file, --from-document/"
                        "--to-document, --all-customers/--locality/--country, ou --from-csv (ver 'tarvonel labels --help')",
                        "give the customers one way: --customer/--customers-file, --from-document/"
                        "--to-document, --all-customers/--locality/--country, or --from-csv (see 'tarvonel labels --help')"));
  const std::string output = cl.Get("output", "");
  if (!output.empty() && cl.Has("printer"))
    throw UsageError(Tr("--output e --printer excluem-se", "--output and --printer exclude each other"));
  if (!output.empty()) {
    // The extension is compared lower-cased: "e.PDF" passes, no extension passes, "e.txt" is
    // refused. A path ending in a slash has no file name and is refused.
    const std::string ext = text::LCase(fs::path(output).extension().string());
    if (fs::path(output).filename().empty() || fs::is_directory(output) || (!ext.empty() && ext != ".pdf"))
      throw UsageError(Tr("--output nomeia um ficheiro PDF (.pdf): ", "--output names a PDF file (.pdf): ") + output);
  }
  const std::string company = cl.Get("company", "01");
  CheckCompanyCode(company);

  // outlineLabels must be set before HostPlatform is built from the options.
  HostOptions options = OptionsFrom(cl, PluginFolder(), global);
  options.outlineLabels = cl.Has("outline");
  HostPlatform host(options);
  Platform& platform = host.platform();
  // An explicit --template is searched as given; without one, the default sheet name is searched
  // in the same folders.
  const std::string templatePath =
      cl.Has("template") ? FindTemplate(*cl.Get("template"), TemplateFoldersOf(host, company))
                         : FindTemplate("Crpt_EtiqA4.rpt", TemplateFoldersOf(host, company), false);
  // What the template takes: the customers' list, and where a sheet's
  // first position and copies come from.
  engine::Template sheet;
  try {
    sheet = engine::LoadTemplate(templatePath);
  } catch (const Error& e) {
    // An invalid template keeps its own outcome; any other load error is a general failure.
    throw HostFailure(e.Number() == engine::err::kInvalidTemplate ? Outcome::kTemplate : Outcome::kFailure,
                      e.Description());
  }
  // A merge from a CSV file: the template's CSV table named by a parameter.
  std::string csvParameter, csvFile;
  if (fromCsv) {
    // The first table reading a CSV file through a parameter is the one fed.
    for (const engine::TableDef& table : sheet.tables)
      if (table.csv && !table.csv->parameter.empty()) {
        csvParameter = table.csv->parameter;
        break;
      }
    if (csvParameter.empty())
      throw UsageError(Tr("o mapa " + templatePath + " não lê um ficheiro CSV indicado por um parâmetro (csv ?Nome)",
                          "the template " + templatePath + " reads no CSV file named by a parameter (csv ?Name)"));
    std::error_code ec;
    // The path handed to the template is made absolute and normalised.
    csvFile = fs::absolute(*cl.Get("from-csv"), ec).lexically_normal().string();
    if (!fs::exists(csvFile, ec))
      throw HostFailure(Outcome::kNotFound, Tr("ficheiro CSV não encontrado: ", "CSV file not found: ") + csvFile);
  }
  // Customer lists need the template's order-as-given parameter; a CSV merge does without it.
  if (!sheet.orderAsGiven && !fromCsv)
    throw UsageError(Tr("o mapa " + templatePath + " não recebe uma lista de clientes (order-as-given)",
                        "the template " + templatePath + " takes no list of customers (order-as-given)"));
  // Empty names when the template has no labels section, which makes --first-position and --copies
  // refused below.
  const std::string firstParameter = sheet.labels ? sheet.labels->firstPositionParameter : "";
  const std::string copiesParameter = sheet.labels ? sheet.labels->copiesParameter : "";
  // Left unset unless asked, so the parameter loop fills those parameters only when given.
  std::optional<int32_t> firstPosition, copies;
  if (cl.Has("first-position")) {
    if (firstParameter.empty())
      throw UsageError(Tr("o mapa " + templatePath + " não recebe a primeira posição",
                          "the template " + templatePath + " takes no first position"));
    const engine::LabelSheetDef& labels = *sheet.labels;
    // Bounds come from the sheet: a 3 x 8 sheet has 24 positions, so 25 is refused with a message
    // naming 24 and 3 x 8.
    const std::string positions = std::to_string(labels.PerSheet());
    const std::string grid = std::to_string(labels.columns) + " x " + std::to_string(labels.rows);
    firstPosition = WholeOption(
        cl, "first-position", 1, labels.PerSheet(),
        Tr(", não " + *cl.Get("first-position") + ": a folha de " + fs::path(templatePath).filename().string() +
               " tem " + positions + " posições (" + grid + ")",
           ", not " + *cl.Get("first-position") + ": the sheet of " + fs::path(templatePath).filename().string() +
               " has " + positions + " positions (" + grid + ")"));
  }
  if (cl.Has("copies")) {
    if (copiesParameter.empty())
      throw UsageError(Tr("o mapa " + templatePath + " não recebe as cópias de cada etiqueta",
                          "the template " + templatePath + " takes no copies per label"));
    copies = ParseCopies(cl);
  }
  if (cl.Has("printer")) CheckPrinter(host, cl.Get("printer", ""));

  const CompanySettings settings = ReadCompany(platform, company);
  // No dialog here shows that the remembered printer is gone.
  if (output.empty() && !cl.Has("printer")) CheckRememberedPrinter(host, settings);
  std::vector<std::string> customers;
  // For a CSV merge the one entry is the file's stem: it only names the job and passes the empty
  // check.
  if (fromCsv) {
    // No company database: the rows are the file's.
    customers.push_back(fs::path(csvFile).stem().string());
  } else {
    // The company connection is opened only for database sources and is closed before the job
    // runs.
    const auto ligacao = OpenCompany(platform, settings, company);
    if (byList) {
      // The --customer codes come first, in order, then the file's; all are checked together.
      customers = cl.GetAll("customer");
      if (const auto file = cl.Get("customers-file"))
        for (std::string& c : CodesFromFile(*file)) customers.push_back(std::move(c));
      CheckCustomersExist(*ligacao, platform, customers, company);
    } else if (byDocuments) {
      // Either end alone makes a one-document range: from falls back to --to-document, and to
      // falls back to from.
      const std::string from = cl.Get("from-document", cl.Get("to-document", ""));
      customers = CustomersOfDocuments(*ligacao, platform, from, cl.Get("to-document", from), company);
    } else {
      // Starting from WHERE 1 = 1 lets each filter add an AND: --all-customers adds none and takes
      // every customer, while --locality and --country combine.
      std::string where;
      if (const auto town = cl.Get("locality")) where += " AND Localidade = " + SqlLiteral(*town);
      if (const auto country = cl.Get("country")) where += " AND Pais = " + SqlLiteral(*country);
      customers = QueryColumn(*ligacao, "SELECT Cliente FROM Clientes WHERE 1 = 1" + where + " ORDER BY Cliente",
                              platform);
    }
    ligacao->Fechar();
  }
  // A filter that matched nobody, or a file of only blanks and comments, ends here with not found.
  if (customers.empty())
    throw HostFailure(Outcome::kNotFound, Tr("nenhum cliente a imprimir", "no customer to print"));
  // The job takes a multi-value parameter as one text with its values
  // separated by "|": a code holding one cannot be passed.
  for (const std::string& c : customers)
    if (c.find('|') != std::string::npos && !fromCsv)
      throw UsageError(Tr("código de cliente que não pode ir numa lista: '", "customer code that cannot go in a list: '") +
                       c + "'");

  // The parameters in the job's order: the customers, the position and the
  // copies where asked, every other one its defaults.
  std::vector<std::string> values;
  // One value per template parameter, in its order; names match ignoring case, and the branches
  // are tried from top to bottom.
  for (const ParameterInfo& p : ReadParameters(platform, templatePath)) {
    std::string value;
    // A CSV merge fills its CSV parameter with the file path and never sends the customer list.
    if (fromCsv && text::EqualsIgnoreCase(p.name, csvParameter)) {
      value = csvFile;
    } else if (!fromCsv && text::EqualsIgnoreCase(p.name, sheet.orderAsGiven->parameter)) {
      // Customers C1, C2, C1 give "C1|C2|C1".
      for (const std::string& c : customers) value += (value.empty() ? "" : "|") + c;
    } else if (firstPosition && text::EqualsIgnoreCase(p.name, firstParameter)) {
      value = std::to_string(*firstPosition);
    } else if (copies && text::EqualsIgnoreCase(p.name, copiesParameter)) {
      value = std::to_string(*copies);
    } else {
      // Defaults are joined with "|" the same way; a parameter without defaults gets an empty
      // text.
      for (const std::string& d : p.defaults) value += (value.empty() ? "" : "|") + d;
    }
    values.push_back(value);
  }

  // The job is built from the company settings and the template found above.
  auto job = NewJob(platform, settings, templatePath);
  // With no --printer the remembered printer is taken, possibly empty.
  const std::string printer = cl.Has("printer") ? cl.Get("printer", "") : RememberedPrinter(platform, settings);
  if (output.empty()) {
    job->in_Destino(destino::kImpressora);
    job->in_NomeDaImpressora(printer);
    job->PodeMudarImpressora(!printer.empty());
  } else {
    job->in_Destino(destino::kPDF);
    // The PDF path is made absolute, and the same absolute form is checked after the run.
    job->FicheiroPDF(fs::absolute(output).string());
  }
  // The built-in printer's file names the first and the last customer.
  host.printers().JobLabel(customers.front() == customers.back() ? customers.front()
                                                                  : customers.front() + "-" + customers.back());
  Array parametros(0, static_cast<int32_t>(values.size()));
  // Values take indices 1 to n, in the parameters' order.
  for (size_t i = 0; i < values.size(); ++i) parametros[static_cast<int32_t>(i + 1)] = Variant(values[i]);
  bool mostraMenu = false;
  // Jobs listed before this one are not announced.
  const size_t firstJob = host.printers().Jobs().size();
  // One second before now, so a PDF stamped up to a second before this point still counts as this
  // run's.
  const auto started = fs::file_time_type::clock::now() - std::chrono::seconds(1);
  // A true result from the job is taken as nothing produced.
  if (job->ExecutaMapa(parametros, mostraMenu)) return NothingProduced(host);
  if (output.empty()) {
    // On a printer, the printers' new jobs are the answer.
    if (AnnounceJobs(host, firstJob) == 0) return NothingProduced(host);
    WarnOutsidePrintableArea(host, templatePath, firstJob);
    return Outcome::kOk;
  }
  std::error_code ec;
  const std::string file = fs::absolute(output).string();
  // The PDF must exist and be newer than the start, so a file left at that path by an earlier run
  // does not count as output.
  if (!fs::is_regular_file(file, ec) || fs::last_write_time(file, ec) < started) return NothingProduced(host);
  AnnounceFile(host, "pdf", file);
  return Outcome::kOk;
}

}  // namespace tarvonel::host
