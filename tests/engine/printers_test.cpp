// The built-in PDF printer: its folder, one new file per job made where no
// other user can redirect it, and file names made from data.
#include "engine/print/printers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "core/error.h"
#include "support/temp_folder.h"

namespace tarvonel::engine {
namespace {

using tarvonel::testing::TempFolder;
namespace fs = std::filesystem;
// The uid and gid given to the other user: owner of the refused folder and identity of the racer
// process.
constexpr uid_t kNobody = 65534;

// One empty page of 5760 x 2880 twips; each PDF printed from it should hold one page per copy.
Document OnePage() {
  Document doc;
  doc.title = "Etiqueta";
  doc.size.width = 5760;
  doc.size.height = 2880;
  doc.pages.resize(1);
  return doc;
}

const PrinterInfo kPdf{kVirtualPrinterName, kVirtualPrinterDriver, ""};

// Filenames only; directory_iterator throws if the folder is gone.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename());
  return out;
}

std::string Run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (p) ::pclose(p);
  return out;
}

// Page count from pdfinfo's "Pages:" line, stoi skipping the spaces after it; -1 when pdfinfo
// prints no such line, as for a missing or broken file.
int Pages(const std::string& pdf) {
  const std::string info = Run("pdfinfo '" + pdf + "'");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Sequence length from the lead byte: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4, anything
    // else 0. "ç" is C3 A7: C3 >> 5 is 6, so two bytes, and A7 passes the 10xxxxxx check below.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Each control or path character becomes one underscore, even the three-byte U+2028 and the
// two-byte U+0085, while accented letters pass unchanged.
TEST(FileNameFromDataTest, ControlCharactersAndLengthNeverBreakTheName) {
  const std::pair<std::string, std::string> replaced[] = {
      {"C00\n42", "C00_42"}, {"C\r\t1", "C__1"}, {"a/b\\c:d", "a_b_c_d"},
      {"x\u2028y\u2029z", "x_y_z"}, {"n\u0085m\x7f", "n_m_"}, {"Conceição", "Conceição"},
  };
  for (const auto& [data, name] : replaced) EXPECT_EQ(FileNameFromData(data, 100), name) << data;

  // accented is 301 bytes: after the x each ç takes two, so a plain cut at byte 100 would split
  // one; the name must back off to a character boundary, stay within 95 to 100 bytes and keep the
  // first 20 bytes.
  const std::string ascii(300, 'C'), accented = std::string(1, 'x') + [] {
    std::string s;
    for (int i = 0; i < 150; ++i) s += "ç";
    return s;
  }();
  for (const std::string& longer : {ascii, accented}) {
    const std::string name = FileNameFromData(longer, 100);
    EXPECT_LE(name.size(), 100u);
    EXPECT_GE(name.size(), 95u);
    EXPECT_TRUE(ValidUtf8(name)) << name;
    EXPECT_EQ(name.substr(0, 20), longer.substr(0, 20));
  }
  // Two inputs that differ only past the cut must still give different names, so the shortened
  // name has to depend on its dropped tail.
  EXPECT_NE(FileNameFromData(ascii + "1", 100), FileNameFromData(ascii + "2", 100)) << "long names stay apart";
}

TEST(VirtualPrinterTest, CodesFromDataGiveOneLinePathsThatFit) {
  TempFolder dir;
  // A newline, 240 bytes, and 240 ASCII bytes around a two-byte ã: each must give a one-line path
  // whose filename fits 255 bytes and a one-page PDF.
  for (const std::string& code : {std::string("C0042\nfalso"), std::string(240, 'C'), std::string(120, 'C') + "ã" +
                                                                                         std::string(120, 'C')}) {
    SystemPrinters printers(dir.Path(), false);
    printers.JobLabel(code);
    std::string path;
    ASSERT_NO_THROW(path = printers.Print(kPdf, OnePage(), 1, true)) << code.size();
    EXPECT_EQ(path.find('\n'), std::string::npos) << path;
    EXPECT_LE(fs::path(path).filename().string().size(), 255u);
    EXPECT_EQ(Pages(path), 1) << path;
  }
}

TEST(VirtualPrinterTest, TheFolderComesFromTheEnvironmentAndNeverFromTmp) {
  struct Case {
    const char* pdfDir;
    const char* home;
    const char* runtime;
    std::string folder;
  };
  // Precedence: TARVONEL_PDF_PRINTER_DIR as given, else HOME/PDF, else XDG_RUNTIME_DIR/PDF; all
  // three set to empty strings give no folder at all.
  const Case cases[] = {
      {"/p", "/h", "/r", "/p"},
      {nullptr, "/h", "/r", "/h/PDF"},
      {nullptr, nullptr, "/r", "/r/PDF"},
      {"", "", "", ""},
  };
  const auto set = [](const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  };
  // Saved so the loop's changes to HOME can be undone afterwards; an unset HOME comes back as an
  // empty one.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (const Case& c : cases) {
    set("TARVONEL_PDF_PRINTER_DIR", c.pdfDir);
    set("HOME", c.home);
    set("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(DefaultVirtualPrinterFolder(), c.folder);
  }
  ::unsetenv("TARVONEL_PDF_PRINTER_DIR");
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("HOME", home.c_str(), 1);

  // With no folder, Print throws instead of writing anywhere else.
  SystemPrinters nowhere("", false);
  EXPECT_THROW(nowhere.Print(kPdf, OnePage(), 1, true), Error);
}

TEST(VirtualPrinterTest, RefusesAFolderAnotherUserCanRedirect) {
  // Needs root to chown to another uid. A folder owned by uid 65534 and a 0777 folder are both
  // refused, and nothing may be left in either.
  ASSERT_EQ(::geteuid(), 0u) << "runs as root, to play another user";
  TempFolder dir;
  const std::string theirs = dir / "theirs", open = dir / "open";
  fs::create_directory(theirs);
  ::chown(theirs.c_str(), kNobody, kNobody);
  fs::create_directory(open);
  ::chmod(open.c_str(), 0777);
  for (const std::string& folder : {theirs, open}) {
    SystemPrinters printers(folder, false);
    EXPECT_THROW(printers.Print(kPdf, OnePage(), 1, true), Error) << folder;
    EXPECT_EQ(Names(folder), std::set<std::string>{}) << folder;
  }
}

// Jobs started in the same second by separate processes, each with its
// own number of copies.
TEST(VirtualPrinterTest, SameSecondJobsEachGetTheirOwnFile) {
  TempFolder dir;
  constexpr int kJobs = 30;
  std::map<pid_t, int> copiesOf;
  int paths[2];
  ASSERT_EQ(::pipe(paths), 0);
  // Each child prints copies equal to its loop index and sends "copies path\n" through the pipe in
  // one write.
  for (int copies = 1; copies <= kJobs; ++copies) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      SystemPrinters printers(dir.Path(), false);
      printers.JobLabel("C0042");
      const std::string line = std::to_string(copies) + " " + printers.Print(kPdf, OnePage(), copies, true) + "\n";
      (void)!::write(paths[1], line.data(), line.size());
      ::_exit(0);
    }
    copiesOf[pid] = copies;
  }
  ::close(paths[1]);
  // The parent's write end is closed before these waits, so the read below reaches end of file
  // once all children are done; a child that threw ends with a nonzero status.
  for (const auto& [pid, copies] : copiesOf) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0) << copies;
  }
  std::string lines;
  char buf[4096];
  for (ssize_t n; (n = ::read(paths[0], buf, sizeof buf)) > 0;) lines.append(buf, static_cast<size_t>(n));
  ::close(paths[0]);

  std::set<std::string> reported;
  for (size_t at = 0; at < lines.size();) {
    const size_t end = lines.find('\n', at), blank = lines.find(' ', at);
    // A line "7 /dir/x.pdf" gives copies 7 and the path after the first space; that file must hold
    // 7 pages.
    const int copies = std::stoi(lines.substr(at, blank - at));
    const std::string path = lines.substr(blank + 1, end - blank - 1);
    reported.insert(path);
    EXPECT_EQ(Pages(path), copies) << "the path a job reports holds that job's copies: " << path;
    at = end + 1;
  }
  // 30 distinct reported paths and 30 files: no job overwrote or reused another's.
  EXPECT_EQ(reported.size(), static_cast<size_t>(kJobs));
  EXPECT_EQ(Names(dir.Path()).size(), static_cast<size_t>(kJobs));
}

// Another user, able to write the shared folder, plants links under the
// names the next jobs will take, pointing into a folder only root may write.
TEST(VirtualPrinterTest, LinksAnotherUserPlantsAreNeverFollowed) {
  ASSERT_EQ(::geteuid(), 0u) << "runs as root, against uid 65534";
  TempFolder dir;
  // dir at 0755 lets uid 65534 reach shared; shared is 01777, writable by all with the sticky bit;
  // victim is 0700, root's alone, holding a file that must stay as it is.
  const std::string shared = dir / "shared", victim = dir / "victim";
  ::chmod(dir.Path().c_str(), 0755);
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  fs::create_directory(victim);
  ::chmod(victim.c_str(), 0700);
  TempFolder::Write(victim + "/ficha.txt", "intacta");

  // For the current and next second, the racer keeps planting links under names ending -1 to -3,
  // pointing at new names or at ficha.txt in victim, and removes those past -1 again.
  const std::string racer =
      "import os, sys, time\n"
      "d, v = sys.argv[1], sys.argv[2]\n"
      "while True:\n"
      "  now = time.time()\n"
      "  for t in (now, now + 1):\n"
      "    stamp = time.strftime('%Y%m%d-%H%M%S', time.localtime(t))\n"
      "    for n in range(1, 4):\n"
      "      name = os.path.join(d, 'Etiqueta-C0042-%s-%d.pdf' % (stamp, n))\n"
      "      for target in (os.path.join(v, 'novo-%d' % n), os.path.join(v, 'ficha.txt')):\n"
      "        try:\n"
      "          os.symlink(target, name)\n"
      "        except OSError:\n"
      "          pass\n"
      "        try:\n"
      "          if n > 1: os.unlink(name)\n"
      "        except OSError:\n"
      "          pass\n";
  const std::string script = dir / "racer.py";
  TempFolder::Write(script, racer);
  ::chmod(script.c_str(), 0644);
  // The child runs the racer as uid and gid 65534 with no supplementary groups; exit status 127 if
  // exec fails.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("setpriv", "setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups", "/usr/bin/python3", script.c_str(),
             shared.c_str(), victim.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Up to 3000 polls of 10 ms, 30 s, for the first planted link.
  for (int polls = 0; Names(shared).empty() && polls < 3000; ++polls) ::usleep(10000);
  ASSERT_FALSE(Names(shared).empty()) << "the racer never started";
  int refused = 0;
  std::set<std::string> written;
  // Each of 200 jobs uses a new SystemPrinters, so its names start where the racer plants links.
  for (int round = 0; round < 200; ++round) {
    SystemPrinters printers(shared, false);  // numbered from 1, as a new process
    printers.JobLabel("C0042");
    try {
      const std::string path = printers.Print(kPdf, OnePage(), 1, true);
      struct stat st {};
      // lstat, not stat: the path itself must be a regular root-owned file holding a PDF, never a
      // link, and no two jobs may report one path.
      ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
      EXPECT_EQ(st.st_uid, 0u) << path;
      EXPECT_EQ(TempFolder::Read(path).substr(0, 5), "%PDF-") << path;
      EXPECT_TRUE(written.insert(path).second) << path;
    } catch (const Error&) {
      ++refused;
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // victim holds only its untouched file, and no job was refused: a planted name is passed over,
  // neither written through nor given up on.
  EXPECT_EQ(Names(victim), std::set<std::string>{"ficha.txt"});
  EXPECT_EQ(TempFolder::Read(victim + "/ficha.txt"), "intacta");
  EXPECT_EQ(refused, 0);
}

}  // namespace
}  // namespace tarvonel::engine
