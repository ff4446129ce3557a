/*
 * Runs the mail backend end to end. MakeMail builds a sender from FileProfileStrings and a
 * MailEnvironment whose folders sit under a temporary root and whose getenv reads a map the test
 * owns. Each test writes mail.ini files, then sends one fixed message through the loopback
 * SmtpSink, into the outbox folder or to a stub xdg-email script, and checks what arrived. An
 * external Python script decodes the delivered or kept messages through ParsedMessage, so headers,
 * encodings and the attachment are judged as a real parser reads them. Failures are checked for
 * the kSendFailed number, a reason in the description and the absence of the password.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backends/mail/make_mail.h"
#include "backends/mail/mime.h"
#include "backends/profile/file_profile_strings.h"
#include "backends_mail/smtp_sink.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::mail {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::SmtpSink;

// Two different passwords let a test tell which source the backend used, and let every error
// description be searched for either one.
constexpr char kFilePassword[] = "Segredo-Do-Ficheiro";
constexpr char kEnvPassword[] = "Segredo-Do-Ambiente";

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, because
// a failed stream's iterator already equals the end iterator.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates any missing parent folders, replaces the file's content, then applies mode; the default
// 0600 is the owner-only mode the backend expects for files holding a password.
void Spit(const std::string& path, const std::string& bytes, mode_t mode = 0600) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  ::chmod(path.c_str(), mode);
}

// What Python's email package reads in a message, decoded.
class ParsedMessage {
 public:
  // Runs python3 on the script named by READ_MESSAGE_PY with the file path in single quotes and
  // collects all of its output. Each output line is a key, a tab and the value as hex digit pairs.
  // A key may appear on several lines, and All returns every value for it.
  explicit ParsedMessage(const std::string& file) {
    const std::string command = std::string("/usr/bin/python3 ") + READ_MESSAGE_PY + " '" + file + "'";
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char chunk[4096];
    // The loop also ends at once when popen failed, because p is null.
    for (size_t n; p && (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
    // A failed popen leaves status -1, so Ok reports false instead of parsing nothing.
    status_ = p ? ::pclose(p) : -1;
    size_t start = 0;
    for (size_t eol; (eol = out.find('\n', start)) != std::string::npos; start = eol + 1) {
      const std::string line = out.substr(start, eol - start);
      const auto tab = line.find('\t');
      std::string value;
      // Only whole pairs are decoded: "k\t4142" gives key "k" and value "AB", and a lone trailing
      // digit is dropped.
      for (size_t i = tab + 1; i + 1 < line.size(); i += 2)
        value += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
      fields_.emplace_back(line.substr(0, tab), value);
    }
  }
  // Needs both a zero exit status and at least one parsed field, so a script that printed nothing
  // does not count as a parse.
  bool Ok() const { return status_ == 0 && !fields_.empty(); }
  std::vector<std::string> All(const std::string& key) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : fields_)
      if (k == key) out.push_back(v);
    return out;
  }
  // Anything but exactly one value becomes a marker such as "<0 values of subject>", so a failed
  // EXPECT_EQ shows how many values were found.
  std::string One(const std::string& key) const {
    const auto all = All(key);
    return all.size() == 1 ? all[0] : "<" + std::to_string(all.size()) + " values of " + key + ">";
  }

 private:
  int status_ = -1;
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Adds 6 bits to acc for each alphabet character and emits a byte whenever 8 or more bits are
// waiting. For "YQ==": Y is 24 and Q is 16, so acc becomes 1552 with 12 bits, and 1552 >> 4 gives
// 97, which is "a".
std::string Base64Decode(const std::string& in) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    const auto v = kAlphabet.find(c);
    // Padding "=", line ends and any other character outside the alphabet are skipped.
    if (v == std::string::npos) continue;
    acc = acc << 6 | static_cast<uint32_t>(v);
    if ((bits += 6) >= 8) out += static_cast<char>((acc >> (bits -= 8)) & 0xff);
  }
  return out;
}

// A throw-away home: the user's and the machine's configuration folders, the
// data folder, and the environment the backend sees.
class MailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the X's in place, so the pattern must be a writable array, not a string
    // literal.
    char pattern[] = "/tmp/tarvonel-mail-XXXXXX";
    root_ = ::mkdtemp(pattern);
    env_.dirs.configHome = root_ + "/config";
    env_.dirs.configDirs = {root_ + "/etc"};
    env_.dirs.dataHome = root_ + "/data";
    // The backend reads its environment only through this lambda. A name missing from vars_ reads
    // as an empty string, so each test sets exactly the variables it wants the backend to see.
    env_.getenv = [this](const std::string& name) {
      const auto it = vars_.find(name);
      return it == vars_.end() ? std::string() : it->second;
    };
    // A long attachment name with non-ASCII letters and a dash, so its encoding in the MIME
    // headers and in the copy handed to the desktop client is tested.
    attachment_ = root_ + "/Relatório de Março de 2024 — vendas por região e vendedor.pdf";
    Spit(attachment_, Report());
  }
  void TearDown() override { fs::remove_all(root_); }

  // Lines of an INI file under the user's ("config") or the machine's
  // ("etc") folder; the file is Windows-1252 text.
  void Ini(const std::string& where, const std::string& utf8, mode_t mode = 0600) {
    // The file is converted to Windows-1252 before writing, so non-ASCII values such as the
    // sender's display name reach the backend in that encoding.
    Spit(root_ + "/" + where + "/tarvonel/mail.ini", text::ToCp1252(utf8), mode);
  }
  // A complete SMTP setup with the file password and a display-name sender; the text in extra is
  // appended after TempoLimite, still inside [SMTP].
  void SmtpIni(int port, const std::string& extra = "") {
    Ini("config", "[SMTP]\nServidor=smtp://127.0.0.1\nPorta=" + std::to_string(port) +
                      "\nUtilizador=relatorios\nPalavraPasse=" + kFilePassword +
                      "\nRemetente=Tarvonel Relatórios <relatorios@empresa.pt>\nTempoLimite=5\n" + extra);
  }

  // Builds a new backend from profile_ and env_ on each call; the tests call it only after writing
  // the ini files they want.
  std::unique_ptr<Mail> Make() { return MakeMail(profile_, env_); }

  // Every byte value, and the sequences SMTP gives a meaning to.
  static std::string Report() {
    // Opens with the lines ".", ".." and bare-LF variants that SMTP dot-stuffing must protect,
    // holds all 256 byte values, and ends with CRLF "." CRLF, which would end DATA early if sent
    // unencoded.
    std::string bytes = "%PDF-1.4\r\n.\r\n..\n.\n";
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes + "\r\n.\r\n";
  }

  MailMessage Message() const {
    MailMessage m;
    // The second address carries a non-ASCII display name, which the headers must encode and the
    // envelope must drop.
    m.to = {"ana@cliente.pt", "Bruno Sá <bruno@cliente.pt>"};
    m.cc = {"contabilidade@empresa.pt"};
    // A subject longer than one header line, with accented capitals, forces encoded words and
    // folding.
    m.subject = "Relatório de vendas — Março: informação para a administração (ÁÉÍÓÚ çãõ)";
    m.body = kBody;
    m.attachments = {attachment_};
    return m;
  }

  // Lists only the regular files in folder, sorted by path; a folder that does not exist gives an
  // empty list.
  std::vector<std::string> Files(const std::string& folder) const {
    std::vector<std::string> out;
    if (fs::is_directory(folder))
      for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The body holds lone-dot lines, a trailing space, an "=" and a trailing tab, which a transfer
  // encoding must carry unchanged.
  static inline const std::string kBody =
      "Bom dia,\n\nSegue o relatório de Março — vendas por região.\n.\n..dois pontos\n"
      "Linha com espaço no fim \nLinha com = e tabulação\t\n" +
      [] {
        std::string s;
        // 40 copies of "ação " make one line of 200 characters, longer than the 78 allowed, so the
        // body must be encoded to keep max-line within bounds.
        for (int i = 0; i < 40; ++i) s += "ação ";
        return s;
      }() +
      "\nFim.";

  std::string root_;
  std::string attachment_;
  std::map<std::string, std::string> vars_;
  MailEnvironment env_;
  profile::FileProfileStrings profile_;
};


// The message crosses a real SMTP conversation: envelope, credentials and
// the message as a mail client decodes it.
TEST_F(MailTest, SmtpSendsTheWholeMessage) {
  SmtpSink sink;
  // ExigirTLS=0 is needed because the sink never offers STARTTLS.
  SmtpIni(sink.port(), "ExigirTLS=0\n");
  vars_[kVariavelPalavraPasse] = kEnvPassword;  // takes the file's place
  Make()->Send(Message());

  // The sink records a session only after it ends, on its own thread, so this waits for it.
  const auto sessions = sink.WaitSessions(1);
  ASSERT_EQ(sessions.size(), 1u);
  const auto& s = sessions[0];
  EXPECT_EQ(s.mailFrom, "relatorios@empresa.pt");
  // The envelope lists the To and Cc addresses in order, bare, without display names.
  EXPECT_THAT(s.rcpt, ElementsAre("ana@cliente.pt", "bruno@cliente.pt", "contabilidade@empresa.pt"));
  // AUTH PLAIN credentials are NUL, user, NUL, password; the prefix is 12 bytes: one NUL, the 10
  // letters of "relatorios" and a second NUL.
  EXPECT_EQ(Base64Decode(s.authPlain), std::string("\0relatorios\0", 12) + kEnvPassword);
  ASSERT_TRUE(s.dataDone);

  // s.data holds the message with CRLF line ends and the dots already unstuffed.
  Spit(root_ + "/sent.eml", s.data);
  const ParsedMessage m(root_ + "/sent.eml");
  ASSERT_TRUE(m.Ok());
  EXPECT_EQ(m.One("defects"), "0");
  EXPECT_EQ(m.One("subject"), Message().subject);
  // The parser reports an address as display name, "|", then the address.
  EXPECT_EQ(m.One("from"), "Tarvonel Relatórios|relatorios@empresa.pt");
  // A bare address has an empty display name before the "|".
  EXPECT_THAT(m.All("to"), ElementsAre("|ana@cliente.pt", "Bruno Sá|bruno@cliente.pt"));
  EXPECT_THAT(m.All("cc"), ElementsAre("|contabilidade@empresa.pt"));
  // Cc recipients are shown in a header, and no Bcc header may appear.
  EXPECT_THAT(m.One("headers"), Not(HasSubstr("bcc")));
  EXPECT_EQ(m.One("date-ok"), "1");
  // The Message-ID's domain must be the sender's domain.
  EXPECT_THAT(m.One("message-id"), ::testing::MatchesRegex("<[0-9a-f]+@empresa\\.pt>"));
  EXPECT_EQ(m.One("content-type"), "multipart/mixed");
  EXPECT_EQ(m.One("body"), kBody);
  EXPECT_EQ(m.One("attachment-name"), "Relatório de Março de 2024 — vendas por região e vendedor.pdf");
  EXPECT_EQ(m.One("attachment-type"), "application/pdf");
  // The decoded attachment must equal Report byte for byte, including every byte value and the dot
  // sequences.
  EXPECT_EQ(m.One("attachment-data"), Report());
  EXPECT_LE(std::stoi(m.One("max-line")), 78);
  // No line may end in LF without CR.
  EXPECT_EQ(m.One("bare-lf"), "0");
}

// Failures the server causes: an error of the export's number that says why,
// never with the password, and no message delivered.
TEST_F(MailTest, SmtpFailuresRaiseWithoutThePassword) {
  struct Case {
    const char* name;
    // A null refuse means every RCPT is accepted.
    const char* refuse;         // a recipient the server refuses, or none
    std::string ini;            // extra [SMTP] lines
    bool listening;             // false: the port is closed
    const char* expected;       // in the description
  };
  const std::vector<Case> cases = {
      {"recipient refused", "bruno@cliente.pt", "ExigirTLS=0\n", true, "recusou um destinatário (RCPT failed: 550)"},
      {"no STARTTLS offered", nullptr, "", true, "não oferece ligação segura (STARTTLS)"},
      {"nobody listening", nullptr, "ExigirTLS=0\n", false, "não foi possível ligar ao servidor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int port = 0;
    std::unique_ptr<SmtpSink> sink;
    if (c.listening) {
      SmtpSink::Options options;
      if (c.refuse) options.refuse.insert(c.refuse);
      sink = std::make_unique<SmtpSink>(options);
      port = sink->port();
    } else {
      // This sink is destroyed at the end of the block, so its port no longer has a listener when
      // Send runs.
      SmtpSink closed;
      port = closed.port();
    }
    // An empty c.ini leaves ExigirTLS unset; the STARTTLS case shows that TLS is then required.
    SmtpIni(port, c.ini);
    try {
      Make()->Send(Message());
      // Reached only when Send returned without throwing.
      ADD_FAILURE() << "sent";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), kSendFailed);
      EXPECT_THAT(e.Description(), HasSubstr(c.expected));
      EXPECT_THAT(e.Description(), Not(HasSubstr(kFilePassword)));
    }
    // The closed-port case has no sink, so there are no sessions to check.
    if (sink)
      for (const auto& s : sink->WaitSessions(1)) {
        // No case may complete DATA: a refused recipient or missing TLS must stop the message
        // first.
        EXPECT_FALSE(s.dataDone);
        // Without TLS the password is never offered.
        if (c.ini.empty()) {
          EXPECT_EQ(s.authPlain, "");
        }
      }
  }
}

// A message the server did not take waits whole in the outbox, and the error
// says where. Every reply of the server, the last one included, has
// [SMTP] TempoLimite (2 s here): the bound on the wait only proves that it
// ends well before libcurl's own two minutes.
TEST_F(MailTest, AMessageTheServerDidNotTakeWaitsInTheOutbox) {
  using testing::AfterData;
  struct Case {
    const char* name;
    bool greet;
    AfterData after;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"refused after the data", true, AfterData::kRefuse, "o servidor não aceitou a mensagem"},
      {"dropped after the data", true, AfterData::kDrop, "a ligação ao servidor foi interrompida"},
      {"silent after the data", true, AfterData::kSilent, "o servidor não respondeu a tempo"},
      {"silent from the start", false, AfterData::kAccept, "o servidor não respondeu a tempo"},
  };
  // The outbox lives under the data folder, at tarvonel/outbox.
  const std::string outbox = root_ + "/data/tarvonel/outbox";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied before each case, so exactly one kept file can be expected.
    fs::remove_all(outbox);
    SmtpSink::Options options;
    options.greet = c.greet;
    options.afterData = c.after;
    SmtpSink sink(options);
    // TempoLimite=2 bounds every wait for a server reply, and the sender is a bare address.
    Ini("config", "[SMTP]\nServidor=smtp://127.0.0.1\nPorta=" + std::to_string(sink.port()) +
                      "\nUtilizador=relatorios\nPalavraPasse=" + kFilePassword +
                      "\nRemetente=relatorios@empresa.pt\nExigirTLS=0\nTempoLimite=2\n");
    const auto start = std::chrono::steady_clock::now();
    std::string description;
    try {
      Make()->Send(Message());
      ADD_FAILURE() << "sent";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), kSendFailed);
      description = e.Description();
    }
    // Proves only that a silent server ends the wait far sooner than libcurl's own two-minute
    // default.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_THAT(description, HasSubstr(c.reason));
    EXPECT_THAT(description, Not(HasSubstr(kFilePassword)));
    const auto files = Files(outbox);
    // The description is printed with the failure so the reason shows when no file was kept.
    ASSERT_EQ(files.size(), 1u) << description;
    // The error must name the full path of the kept file.
    EXPECT_THAT(description, HasSubstr("A mensagem ficou na caixa de saída, por enviar: " + files[0]));
    const ParsedMessage kept(files[0]);
    ASSERT_TRUE(kept.Ok());
    EXPECT_EQ(kept.One("subject"), Message().subject);
    EXPECT_THAT(kept.All("to"), ElementsAre("|ana@cliente.pt", "Bruno Sá|bruno@cliente.pt"));
    EXPECT_EQ(kept.One("attachment-data"), Report());
  }
}

// Addresses that could add a header or an option, or are no address at all,
// stop the message before any server is contacted.
TEST_F(MailTest, BadRecipientsAreRefusedBeforeSending) {
  // A live sink makes any contact visible: a bad recipient must not even open a session.
  SmtpSink sink;
  SmtpIni(sink.port(), "ExigirTLS=0\n");
  struct Case {
    std::vector<std::string> to, cc;
  };
  // In order: CRLF and bare-LF header injection, no "@", an empty domain, two addresses in one
  // entry, an address that starts like a command-line option, and no recipient at all.
  const std::vector<Case> cases = {
      {{"ana@cliente.pt\r\nBcc: intruso@fora.pt"}, {}},
      {{"ana@cliente.pt"}, {"Ana <ana@cliente.pt>\nX-Extra: 1"}},
      {{"sem-arroba.cliente.pt"}, {}},
      {{"ana@"}, {}},
      {{"ana@cliente.pt, bruno@cliente.pt"}, {}},
      {{"-oProxyCommand@cliente.pt"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    MailMessage m = Message();
    m.to = c.to;
    m.cc = c.cc;
    // The case is traced by its first To address, or "no recipients" for the empty case.
    SCOPED_TRACE(c.to.empty() ? "no recipients" : c.to[0]);
    try {
      Make()->Send(m);
      ADD_FAILURE() << "sent";
    } catch (const Error& e) {
      // Even for addresses that contain line breaks, the description stays on one line.
      EXPECT_THAT(e.Description(), Not(HasSubstr("\n")));
    }
  }
  EXPECT_TRUE(sink.Sessions().empty());
}

// Without SMTP and without a desktop, the message lands whole in the outbox
// folder as a file any mail client opens.
TEST_F(MailTest, WithoutSmtpTheMessageGoesToTheOutbox) {
  // xdg-email is there, but no display: the client is not usable.
  Spit(root_ + "/bin/xdg-email", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n", 0755);
  // PATH holds only the stub folder, and DISPLAY is unset because vars_ lacks it.
  vars_["PATH"] = root_ + "/bin";
  // Only the machine file exists and it sets no Servidor, so SMTP is not configured.
  Ini("etc", "[SMTP]\nRemetente=geral@empresa.pt\n");
  MailMessage injected = Message();
  injected.subject = "Olá\r\nBcc: intruso@fora.pt";
  MailMessage plain = Message();
  plain.subject = "Monthly sales report for the board of directors, with the figures by region and by salesman";
  // One backend sends both messages, which must land in two separate files.
  auto mail = Make();
  mail->Send(injected);
  mail->Send(plain);

  const std::string outbox = root_ + "/data/tarvonel/outbox";
  const auto files = Files(outbox);
  ASSERT_EQ(files.size(), 2u);  // nothing else: no temporary file left
  // The stub xdg-email never ran, because it would have created "ran".
  EXPECT_FALSE(fs::exists(root_ + "/bin/ran"));
  std::vector<std::string> subjects;
  for (const auto& f : files) {
    EXPECT_EQ(fs::path(f).extension(), ".eml");
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    // Kept messages are readable by their owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const ParsedMessage parsed(f);
    ASSERT_TRUE(parsed.Ok());
    EXPECT_EQ(parsed.One("defects"), "0");
    EXPECT_THAT(parsed.One("headers"), Not(HasSubstr("bcc")));
    EXPECT_EQ(parsed.One("from"), "|geral@empresa.pt");
    EXPECT_THAT(parsed.All("to"), ElementsAre("|ana@cliente.pt", "Bruno Sá|bruno@cliente.pt"));
    EXPECT_EQ(parsed.One("attachment-data"), Report());
    EXPECT_LE(std::stoi(parsed.One("max-line")), 78);
    subjects.push_back(parsed.One("subject"));
  }
  // Each of the CR and the LF became one space, giving two spaces. The order is unordered because
  // sorted file names need not follow send order.
  EXPECT_THAT(subjects, ::testing::UnorderedElementsAre("Olá  Bcc: intruso@fora.pt", plain.subject));
}

// The desktop client gets the message with a copy of the report that
// outlives the caller's file; when it fails the outbox keeps the message.
TEST_F(MailTest, DesktopClientGetsTheMessageOrTheOutboxKeepsIt) {
  const std::string bin = root_ + "/bin";
  // The stub writes each argument followed by a NUL into "args" and exits with the number stored
  // in "status".
  Spit(bin + "/xdg-email",
       "#!/bin/sh\nd=$(dirname \"$0\")\nprintf '%s\\0' \"$@\" > \"$d/args\"\nexit $(cat \"$d/status\")\n",
       0755);
  // A relative entry comes first in PATH; the stub in bin must still be the one that runs.
  vars_["PATH"] = "relative:" + bin;
  vars_["DISPLAY"] = ":0";
  // Exit status 0 means the client took the message; 4 means it failed.
  for (const char* status : {"0", "4"}) {
    SCOPED_TRACE(status);
    Spit(bin + "/status", status);
    // Written again on each round because the previous round deleted it.
    Spit(attachment_, Report());
    Make()->Send(Message());
    fs::remove(attachment_);  // as the runtime does with its temporary report

    std::vector<std::string> args;
    std::istringstream in(Slurp(bin + "/args"));
    // Splits "args" at the NULs, so arguments containing spaces or newlines stay whole.
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    const auto attach = std::find(args.begin(), args.end(), "--attach");
    ASSERT_NE(attach, args.end());
    ASSERT_NE(attach + 1, args.end());
    const std::string copy = *(attach + 1);
    const auto eml = Files(root_ + "/data/tarvonel/outbox");
    if (std::string(status) == "0") {
      // The expected order is --utf8, the Cc, the subject, the body, the attachment copy and then
      // the To addresses, all bare.
      const std::vector<std::string> expected{
          "--utf8",  "--cc", "contabilidade@empresa.pt", "--subject",      Message().subject,
          "--body",  kBody,  "--attach",                 copy,             "ana@cliente.pt",
          "bruno@cliente.pt"};
      EXPECT_EQ(args, expected);
      EXPECT_EQ(fs::path(copy).filename(), "Relatório de Março de 2024 — vendas por região e vendedor.pdf");
      // The copy still holds the report after the caller's file was removed.
      EXPECT_EQ(Slurp(copy), Report());
      EXPECT_TRUE(eml.empty());
    } else {
      // When the client fails, its copy of the report is removed and the whole message goes to the
      // outbox instead.
      EXPECT_FALSE(fs::exists(copy));
      ASSERT_EQ(eml.size(), 1u);
      EXPECT_EQ(ParsedMessage(eml[0]).One("attachment-data"), Report());
    }
  }
}

// A faulty configuration is reported when sending, in words the user can act
// on, and never with the password.
TEST_F(MailTest, ConfigurationFaultsAreReportedWithoutThePassword) {
  struct Case {
    std::string ini;
    mode_t mode;
    const char* expected;
  };
  // Shared by the cases that need a password in the file.
  const std::string pw = std::string("PalavraPasse=") + kFilePassword + "\n";
  // In order: a password in a file others can read, a scheme other than smtp or smtps, credentials
  // inside the URL, a port that is not a number, and no sender.
  const std::vector<Case> cases = {
      {"[SMTP]\nServidor=smtp://127.0.0.1\nRemetente=a@b.pt\n" + pw, 0644, "chmod 600"},
      {"[SMTP]\nServidor=http://127.0.0.1\nRemetente=a@b.pt\n", 0600, "smtp:// ou smtps://"},
      {"[SMTP]\nServidor=smtp://u:" + std::string(kFilePassword) + "@127.0.0.1\n", 0600,
       "Utilizador e PalavraPasse"},
      {"[SMTP]\nServidor=smtp://127.0.0.1\nPorta=25a\nRemetente=a@b.pt\n", 0600, "Porta"},
      {"[SMTP]\nServidor=smtp://127.0.0.1\nUtilizador=relatorios\n" + pw, 0600, "Remetente"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    // Each case replaces the user file, with the mode under test.
    Ini("config", c.ini, c.mode);
    try {
      Make()->Send(Message());
      ADD_FAILURE() << "sent";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), kSendFailed);
      EXPECT_THAT(e.Description(), HasSubstr(c.expected));
      EXPECT_THAT(e.Description(), Not(HasSubstr(kFilePassword)));
    }
  }
}

// The user's file wins key by key over the machine-wide one; the outbox
// folder may be given relative to the data folder.
TEST_F(MailTest, UserSettingsOverrideMachineSettings) {
  // The machine-wide file sets the server, the sender and the timeout.
  Ini("etc", "[SMTP]\nServidor=smtps://mail.empresa.pt\nRemetente=geral@empresa.pt\nTempoLimite=9\n");
  // The user file overrides only Servidor and sets ExigirTLS to "não" and a relative outbox
  // folder.
  Ini("config", "[SMTP]\nServidor=smtp://127.0.0.1\nExigirTLS=não\n[Caixa]\nPasta=saida\n");
  // Loads the settings directly, without sending anything.
  const MailSettings s = LoadMailSettings(profile_, env_);
  // An empty problem means the configuration has no fault.
  EXPECT_EQ(s.problem, "");
  EXPECT_EQ(s.smtp.server, "smtp://127.0.0.1");
  // Keys the user file leaves unset still come from the machine-wide file.
  EXPECT_EQ(s.smtp.from, "geral@empresa.pt");
  EXPECT_EQ(s.smtp.timeoutSeconds, 9);
  EXPECT_FALSE(s.smtp.requireTls);
  // The relative Pasta resolves under dataHome/tarvonel.
  EXPECT_EQ(s.outbox, root_ + "/data/tarvonel/saida");
}

}  // namespace
}  // namespace tarvonel::mail
