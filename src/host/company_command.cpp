// tarvonel company: the companies' settings files, and a logon test.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>

#include "core/text.h"
#include "host/json_output.h"
#include "host/language.h"
#include "host/run_support.h"
#include "plugin/solucao.h"
#include "platform/profile_strings.h"

namespace fs = std::filesystem;

namespace tarvonel::host {

namespace {

// Prefix of every settings file name; the code is what follows it, so "BELMOR.01" gives the code
// "01". Its length without the terminating NUL is sizeof kPrefix - 1, which is 7.
constexpr char kPrefix[] = "BELMOR.";

// Both languages' usage texts go to Tr, which picks one, and the exit code help shared with the
// other commands is appended to it.
std::string CompanyUsage() {
  return Tr(
      "uso: tarvonel company list\n"
      "     tarvonel company show CÓDIGO\n"
      "     tarvonel company test CÓDIGO\n"
      "     tarvonel company create CÓDIGO --server SERVIDOR [--database NOME] [--user UTILIZADOR]\n"
      "                             [--password-stdin] [--driver CONTROLADOR]\n"
      "                             [--copy-existing | --no-copy]\n"
      "\n"
      "list: as empresas cujo ficheiro de configuração o plug-in encontra (código, servidor,\n"
      "base de dados, ficheiro), da pasta \"obrane\" da pasta comum ou, sem ela, da pasta do\n"
      "plug-in. show: o ficheiro e os valores de ligação (nunca a palavra-passe). test:\n"
      "liga-se à base de dados como o plug-in, e diz quanto tempo levou e o que falhou.\n"
      "create: escreve o ficheiro em \"obrane\", legível só pelo dono. SERVIDOR é uma\n"
      "instância SQL Server, host,porta de um servidor ODBC, ou o caminho de uma base SQLite.\n"
      "A palavra-passe é lida da entrada padrão (uma linha), nunca da linha de comandos.\n"
      "--driver dá à empresa o seu controlador ODBC (um nome de odbcinst.ini), antes do do\n"
      "fornecedor: empresas SQL Server e PostgreSQL lado a lado.\n"
      "Criar a primeira empresa cria a pasta \"obrane\", que esconde as empresas que estão\n"
      "ao lado do plug-in: num terminal é perguntado se devem ser copiadas; sem terminal\n"
      "diga-o com --copy-existing (copiar) ou --no-copy (não copiar).\n"
      "Os códigos não podem ter espaços nem caracteres de caminho.\n"
      "Com --json, list, show, test e create escrevem um objeto JSON por linha.\n",
      "usage: tarvonel company list\n"
      "       tarvonel company show CODE\n"
      "       tarvonel company test CODE\n"
      "       tarvonel company create CODE --server SERVER [--database NAME] [--user USER]\n"
      "                               [--password-stdin] [--driver DRIVER]\n"
      "                               [--copy-existing | --no-copy]\n"
      "\n"
      "list: the companies whose settings file the plug-in finds (code, server, database,\n"
      "file), from \"obrane\" under the common folder or, without it, from the plug-in's\n"
      "folder. show: the file and its connection values (never the password). test: logs\n"
      "on to the database as the plug-in does, and says how long it took and what failed.\n"
      "create: writes the file into \"obrane\", readable by its owner only. SERVER is a\n"
      "SQL Server instance, host,port of an ODBC server, or the path of a SQLite database.\n"
      "The password is read from standard input (one line), never from the command line.\n"
      "--driver gives the company its own ODBC driver (a name in odbcinst.ini), before the\n"
      "provider's: SQL Server and PostgreSQL companies side by side.\n"
      "Creating the first company creates the \"obrane\" folder, which hides the companies\n"
      "beside the plug-in: in a terminal you are asked whether to copy them; without one\n"
      "say so with --copy-existing (copy) or --no-copy (do not).\n"
      "Codes may hold no blanks and no path characters.\n"
      "With --json, list, show, test and create write one JSON object a line.\n") +
         ExitCodesHelp();
}

// The company codes with a settings file in `folder`, sorted.
std::vector<std::string> CompaniesIn(const fs::path& folder) {
  std::vector<std::string> codes;
  // With the error code, a missing or unreadable folder does not throw, and the loop yields no
  // entries, so the list comes back empty.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    // A name must start with the prefix and be longer than it, so a file named just "BELMOR."
    // gives no empty code. Only regular files count, so a folder bearing the prefix is skipped.
    if (name.rfind(kPrefix, 0) == 0 && name.size() > sizeof kPrefix - 1 && e.is_regular_file(ec))
      codes.push_back(name.substr(sizeof kPrefix - 1));
  }
  // Sorted so the listing does not follow the order in which the directory happens to return its
  // entries.
  std::sort(codes.begin(), codes.end());
  return codes;
}

// The company folder is "obrane" under the data access options' common folder. Create writes
// there, and List prefers it to the plug-in's folder.
fs::path ObraneFolder(HostPlatform& host) { return fs::path(host.dataAccess().Options().pastaComum) / "obrane"; }

Outcome List(HostPlatform& host) {
  const fs::path obrane = ObraneFolder(host);
  // Once "obrane" exists, it alone is listed, and the files beside the plug-in are no longer
  // shown.
  const fs::path folder = fs::is_directory(obrane) ? obrane : fs::path(PluginFolder());
  for (const std::string& code : CompaniesIn(folder)) {
    std::string server, database;
    try {
      // Server and database come from the settings reader, not from the listed file. A code the
      // reader rejects is skipped.
      const CompanySettings s = ReadCompany(host.platform(), code);
      server = s.servidor;
      database = s.baseDados;
    } catch (const HostFailure&) {
      continue;  // a code the host refuses is not one the plug-in would be given
    }
    // The path shown is built from the listed folder and the code, not taken from the settings
    // that were read.
    const std::string file = (folder / (kPrefix + code)).string();
    // JSON mode writes one object per line. Otherwise the same four values are tab-separated, in
    // the order code, server, database, file.
    if (host.Json())
      std::cout << JsonObject().Add("code", code).Add("server", server).Add("database", database).Add("file", file).Text()
                << "\n";
    else
      std::cout << code << "\t" << server << "\t" << database << "\t" << file << "\n";
  }
  return Outcome::kOk;
}

Outcome Show(HostPlatform& host, const std::string& company) {
  // A missing settings file raises a host error here, so nothing has been written to standard
  // output when show fails.
  const CompanySettings s = ReadCompany(host.platform(), company);
  if (host.Json()) {
    // The password appears only as a boolean telling whether one is set.
    std::cout << JsonObject()
                     .Add("code", company)
                     .Add("file", s.path)
                     .Add("server", s.servidor)
                     .Add("database", s.baseDados)
                     .Add("user", s.utilizador)
                     .Add("driver", s.controlador)
                     .Add("password", !s.password.empty())
                     .Text()
              << "\n";
    return Outcome::kOk;
  }
  // Apart from the first, the labels are the settings file's own key names, which is why they are
  // not translated.
  std::cout << Tr("ficheiro de configuração: ", "settings file: ") << s.path << "\n"
            << "Servidor: " << s.servidor << "\n"
            << "Empresa: " << s.baseDados << "\n"
            << "User: " << s.utilizador << "\n"
            << "Controlador: " << (s.controlador.empty() ? Tr("(o do fornecedor)", "(the provider's)") : s.controlador)
            << "\n"
            << "Password: " << (s.password.empty() ? Tr("(nenhuma)", "(none)") : Tr("(definida)", "(set)")) << "\n";
  return Outcome::kOk;
}

// Formats a duration as seconds with three decimals, so 1500 ms gives "1.500 s".
std::string Seconds(std::chrono::steady_clock::duration d) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(3) << std::chrono::duration<double>(d).count() << " s";
  return out.str();
}

Outcome Test(HostPlatform& host, const std::string& company) {
  // The settings are read before the clock starts, so the time measured covers only opening and
  // closing the connection.
  const CompanySettings s = ReadCompany(host.platform(), company);
  const auto start = std::chrono::steady_clock::now();
  try {
    auto ligacao = OpenCompany(host.platform(), s, company);
    // Closed at once, because the test only needs to learn whether a connection can be opened.
    ligacao->Fechar();
  } catch (const HostFailure& e) {
    // The failure's reason and the time elapsed go to standard error, and the failure's own
    // outcome kind becomes the command's result.
    std::cerr << "tarvonel: " << e.what() << " (" << Tr("ao fim de ", "after ")
              << Seconds(std::chrono::steady_clock::now() - start) << ")\n";
    return e.Kind();
  }
  const auto took = std::chrono::steady_clock::now() - start;
  if (host.Json()) {
    // Rounded to whole milliseconds before dividing, so "seconds" carries at most three decimals;
    // 1234.6 ms becomes 1235, then 1.235.
    const double ms = std::round(std::chrono::duration<double, std::milli>(took).count());
    std::cout << JsonObject().Add("code", company).Add("connected", true).Add("seconds", ms / 1000).Text() << "\n";
    return Outcome::kOk;
  }
  std::cout << Tr("empresa " + company + ": ligação aberta em ", "company " + company + ": connected in ")
            << Seconds(took) << "\n";
  return Outcome::kOk;
}

// Before the first company folder exists the plug-in reads the files beside
// itself; creating it hides them. Copy them, or not, as the user says.
void FirstFolder(HostPlatform& host, const CommandLine& cl, const fs::path& obrane) {
  // These are the codes the new "obrane" folder would hide, read from beside the plug-in.
  const std::vector<std::string> hidden = CompaniesIn(PluginFolder());
  // There is nothing to ask when the folder already exists or when nothing lies beside the
  // plug-in.
  if (fs::is_directory(obrane) || hidden.empty()) return;
  std::string list;
  for (const std::string& c : hidden) list += (list.empty() ? "" : ", ") + c;
  // An explicit option settles the question without asking; Create has already refused the case
  // where both are given.
  bool copy = cl.Has("copy-existing");
  if (!copy && !cl.Has("no-copy")) {
    // Without a terminal no question can be asked, so the command is refused before any folder is
    // made. The message names the hidden companies and the two options.
    if (!host.Interactive())
      throw UsageError(Tr("criar a pasta " + obrane.string() + " esconde as empresas " + list +
                              " que estão ao lado do plug-in; repita com --copy-existing para as copiar ou "
                              "--no-copy para não as copiar",
                          "creating the folder " + obrane.string() + " hides the companies " + list +
                              " beside the plug-in; repeat with --copy-existing to copy them or --no-copy not to"));
    std::cerr << Tr("A pasta " + obrane.string() + " ainda não existe. Criá-la esconde as empresas " + list +
                        " que estão ao lado do plug-in.\nCopiá-las para a nova pasta? [S/n] ",
                    "The folder " + obrane.string() + " does not exist yet. Creating it hides the companies " + list +
                        " beside the plug-in.\nCopy them into the new folder? [Y/n] ");
    std::string answer;
    std::getline(std::cin, answer);
    answer = text::LCase(text::Trim(answer));
    // An empty answer, a bare Enter, means yes, as the capital letter in the prompt shows. Any
    // other answer, such as "n", means no copying.
    copy = answer.empty() || answer == "s" || answer == "sim" || answer == "y" || answer == "yes";
  }
  // The folder is made whether or not the companies are copied.
  fs::create_directories(obrane);
  if (!copy) {
    std::cerr << "tarvonel: "
              << Tr("as empresas " + list + " ao lado do plug-in deixam de ser lidas",
                    "the companies " + list + " beside the plug-in are no longer read")
              << "\n";
    return;
  }
  for (const std::string& c : hidden) {
    const fs::path target = obrane / (kPrefix + c);
    // skip_existing leaves alone a file that is already in "obrane".
    fs::copy_file(fs::path(PluginFolder()) / (kPrefix + c), target, fs::copy_options::skip_existing);
    // The permissions are replaced with owner read and write only. This happens whether the target
    // was just copied or was already there.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    std::cerr << "tarvonel: " << Tr("copiada a empresa ", "copied company ") << c << ": " << target.string() << "\n";
  }
}

// A value the settings file cannot hold as given is the user's to mend: it is
// refused before anything is made, saying which value and what is wrong with
// it (never a password's characters).
void CheckValue(const std::string& what, const std::string& value, bool secret) {
  // The checks run in order, and only the first problem found is reported.
  std::string problem;
  // UTF-8 validity is checked first because the loop below decodes the value as UTF-8.
  if (!text::IsValidUtf8(value)) {
    problem = Tr("não é texto UTF-8 válido", "is not valid UTF-8 text");
  } else if (value.find('\0') != std::string::npos) {
    problem = Tr("tem um carácter NUL", "holds a NUL character");
  } else if (value.find_first_of("\r\n") != std::string::npos) {
    problem = Tr("tem uma quebra de linha (CR ou LF), que o ficheiro de configuração não guarda",
                 "holds a line break (CR or LF), which the settings file cannot hold");
  } else {
    // Steps one UTF-8 character at a time; DecodeUtf8 moves pos past the character that starts at
    // it.
    for (size_t pos = 0; pos < value.size();) {
      const size_t start = pos;
      text::DecodeUtf8(value, pos);
      const std::string character = value.substr(start, pos - start);
      // A character is accepted only if a round trip through Windows-1252 gives back the same
      // bytes. "é" passes, and any character the round trip changes is refused.
      if (text::FromCp1252(text::ToCp1252(character)) == character) continue;
      problem = Tr("tem caracteres que o ficheiro de configuração (Windows-1252) não guarda",
                   "holds characters the settings file (Windows-1252) cannot hold") +
                (secret ? std::string() : " (" + character + ")");
      break;
    }
  }
  if (!problem.empty()) throw UsageError(what + " " + problem);
}

Outcome Create(HostPlatform& host, const CommandLine& cl, const std::string& company) {
  const auto server = cl.Get("server");
  // A server is the one value create cannot do without, and an empty one counts as missing.
  if (!server || server->empty()) throw UsageError(Tr("create precisa de --server", "create needs --server"));
  if (cl.Has("copy-existing") && cl.Has("no-copy"))
    throw UsageError(Tr("--copy-existing ou --no-copy, não os dois", "--copy-existing or --no-copy, not both"));
  std::string password;
  if (cl.Has("password-stdin")) {
    // One line, which may be empty (the demo company has no password); a
    // line end written on Windows is not part of it.
    if (!std::getline(std::cin, password) && !std::cin.eof())
      throw UsageError(Tr("--password-stdin: não foi possível ler a entrada padrão",
                          "--password-stdin: cannot read standard input"));
    if (!password.empty() && password.back() == '\r') password.pop_back();
  }
  // The key names written in the file's "Ligação" section, in the order they are written; options
  // below holds each value's option at the same index.
  const std::pair<const char*, std::string> values[] = {{"Servidor", *server},
                                                        {"Empresa", cl.Get("database", "")},
                                                        {"User", cl.Get("user", "")},
                                                        {"Password", password},
                                                        {"Controlador", cl.Get("driver", "")}};
  // nullptr marks the password, which has no option to name and is checked as a secret.
  const char* const options[] = {"--server", "--database", "--user", nullptr, "--driver"};
  // Every value is checked before anything on disk is touched, so a refused value leaves no folder
  // and no file behind.
  for (size_t i = 0; i < std::size(values); ++i)
    CheckValue(options[i] ? Tr("o valor de ", "the value of ") + options[i]
                          : Tr("a palavra-passe (--password-stdin)", "the password (--password-stdin)"),
               values[i].second, options[i] == nullptr);

  const fs::path obrane = ObraneFolder(host);
  const std::string path = (obrane / (kPrefix + company)).string();
  // An existing settings file is never overwritten.
  if (fs::exists(path))
    throw UsageError(Tr("a empresa " + company + " já existe: " + path, "company " + company + " exists: " + path));
  // FirstFolder runs before "obrane" is created, since that is how it tells a first creation. It
  // may ask, copy or refuse.
  FirstFolder(host, cl, obrane);
  // Still needed because FirstFolder returns without creating the folder when nothing lies beside
  // the plug-in.
  fs::create_directories(obrane);

  ProfileStrings& profile = Need(host.platform().profile);
  for (const auto& [key, value] : values) {
    // An empty driver is not written, which leaves the company on the provider's driver, as show
    // reports it.
    if (std::string(key) == "Controlador" && value.empty()) continue;
    // errno is cleared so that a value left by an earlier call is not taken as the writer's
    // reason.
    errno = 0;
    if (!profile.WritePrivateProfileString("Ligação", std::string(key), value, path)) {
      // The values were checked above, so the writer failed on a system
      // call, whose reason it leaves in errno (a full disk, for one).
      int why = errno;
      // Half a company is worse than none.
      std::error_code ec;
      fs::remove(path, ec);
      // When the writer left no reason, the folder's write access is tested for one. If access
      // succeeds, EIO stands as a general input/output error.
      if (why == 0) why = ::access(obrane.c_str(), W_OK) != 0 ? errno : EIO;
      throw HostFailure(Outcome::kOutput, Tr("não foi possível escrever ", "cannot write ") + path + ": " +
                                              OsReason(why));
    }
  }
  // Only the new file's path is written on success, so scripts can read it.
  if (host.Json())
    std::cout << JsonObject().Add("code", company).Add("file", path).Text() << "\n";
  else
    std::cout << path << "\n";
  return Outcome::kOk;
}

}  // namespace

Outcome Company(const Args& args, const GlobalOptions& global) {
  // The first list names the options that take a value, the second the flags.
  const CommandLine cl(args, {"server", "database", "user", "driver"}, {"help", "password-stdin", "copy-existing", "no-copy"});
  if (cl.Has("help")) {
    std::cout << CompanyUsage();
    return Outcome::kOk;
  }
  const auto& pos = cl.Positional();
  const std::string action = pos.empty() ? std::string() : pos[0];
  // list takes no code; show, test and create take exactly one, so "show 01" is two positionals.
  const size_t wanted = action == "list" ? 1 : 2;
  if (action != "list" && action != "show" && action != "test" && action != "create")
    throw UsageError(Tr("ação desconhecida '" + action + "' (list, show, test, create)",
                        "unknown action '" + action + "' (list, show, test, create)"));
  if (pos.size() != wanted) throw UsageError(Tr("ver 'tarvonel company --help'", "see 'tarvonel company --help'"));

  HostOptions options;
  options.pluginFolder = PluginFolder();
  options.verbose = global.verbose;
  options.json = global.json;
  // The host platform is built only after the arguments have been checked, so usage errors are
  // raised before any platform is made.
  HostPlatform host(options);
  if (action == "list") return List(host);
  const std::string company = pos[1];
  // Every action but list checks the code here, so a code with blanks or path characters never
  // becomes part of a file name.
  CheckCompanyCode(company);
  if (action == "show") return Show(host, company);
  if (action == "test") return Test(host, company);
  // Only create is left at this point.
  return Create(host, cl, company);
}

}  // namespace tarvonel::host
