// Saving when the disk refuses: a full /tmp, a full target folder, an
// input/output error. Each full disk is a small tmpfs in a private mount
// namespace of a child process (the tests run as root); the input/output
// error comes from the C library's write, replaced in this program.
#include <dlfcn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backends/spreadsheet/workbook.h"
#include "core/error.h"
#include "core/system_reason.h"
#include "platform/spreadsheet.h"

namespace {

// The folder whose first write fails with EIO; empty when none does.
std::string failFirstWriteIn;

}  // namespace

namespace {

// Whether this write should fail: the first one into the chosen folder.
bool FailThisWrite(int fd) {
  // With no folder chosen, every write goes straight through.
  if (failFirstWriteIn.empty()) return false;
  char target[4096];
  // readlink does not add a terminating NUL, so only the returned n bytes are used to build the
  // path.
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
  // The trailing "/" keeps a sibling folder whose name merely starts with the same text from
  // matching.
  if (n <= 0 || !std::string(target, static_cast<size_t>(n)).starts_with(failFirstWriteIn + "/")) return false;
  // Clearing the folder makes only the first matching write fail; later writes, such as those
  // during cleanup, succeed.
  failFirstWriteIn.clear();
  errno = EIO;
  return true;
}

}  // namespace

// The files written whole use both.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
  using Write = ssize_t (*)(int, const void*, size_t);
  // RTLD_NEXT finds the C library's write behind this definition. It is resolved once and reused,
  // and every write in the program, including the test framework's own output, passes through
  // here.
  static const auto real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  return FailThisWrite(fd) ? -1 : real(fd, data, size);
}

// Positioned writes get the same single injected failure.
extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  using PWrite = ssize_t (*)(int, const void*, size_t, off_t);
  static const auto real = reinterpret_cast<PWrite>(dlsym(RTLD_NEXT, "pwrite"));
  return FailThisWrite(fd) ? -1 : real(fd, data, size, offset);
}

namespace tarvonel::spreadsheet {
namespace {

using ::testing::HasSubstr;

// With 477 rows and 9 text columns of 64 characters, the text alone is 477 × 9 × 64 = 274,752
// bytes, far beyond a 64 KiB disk.
constexpr int32_t kRows = 477;
constexpr int32_t kColumns = 10;

// Texts that hardly compress, so the workbook takes well over 64 KiB.
std::string Noise(int32_t row, int32_t col) {
  // Seeded from the cell position, so ExpectedSummary can recompute any cell's text without
  // storing it.
  uint64_t x = static_cast<uint64_t>(row) * 1000003u + static_cast<uint64_t>(col) * 7919u + 1;
  std::string s;
  for (int i = 0; i < 64; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // `x & 31` picks one of the 32 characters in the table, which keeps each character close to
    // random and the text hard to compress.
    s += "0123456789abcdefghijklmnopqrstuv"[x & 31];
  }
  return s;
}

void Fill(Workbook& book, int32_t rows) {
  Worksheet& sheet = book.AddSheet("Vendas");
  for (int32_t r = 0; r < rows; ++r) {
    // Column 0 holds r + 0.25, so the last of 477 rows reads 476.25.
    sheet.SetNumber(r, 0, r + 0.25);
    for (int32_t c = 1; c < kColumns; ++c) sheet.SetText(r, c, Noise(r, c));
  }
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Captures only standard output, so callers redirect errors with 2>&1 to make a failing reader
// show up in the comparison.
std::string Run(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// Rows, and the first and last cells of the last row, as openpyxl reads them.
std::string Summary(const std::string& path) {
  return Run(std::string(READER_PYTHON) +
             " -c 'import openpyxl,sys; s=openpyxl.load_workbook(sys.argv[1]).active; "
             "print(s.max_row, s.cell(s.max_row, 1).value, s.cell(s.max_row, " +
             std::to_string(kColumns) + ").value)' '" + path + "' 2>&1");
}

std::string ExpectedSummary(int32_t rows) {
  // For 20 rows this is "20 19.25 " followed by Noise(19, 9) and a newline, matching the three
  // values Summary prints.
  return std::to_string(rows) + " " + std::to_string(rows - 1) + ".25 " + Noise(rows - 1, kColumns - 1) + "\n";
}

// Runs `body` in a child process with a private mount namespace; answers
// what it reported, or why it could not run.
std::string InOwnMounts(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  // The child gets its own copy of the workbook and the test state, and reports back only through
  // the pipe.
  if (pid == 0) {
    ::close(fds[0]);
    std::string report;
    // Making "/" recursively private keeps the tmpfs the child mounts from spreading to the
    // parent's view of the filesystem.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      report = "no private mount namespace: " + SystemReasonEnglish(errno);
    } else {
      try {
        // An Error thrown by the body becomes an "error: " report, so the parent can compare it as
        // text.
        report = body();
      } catch (const Error& e) {
        report = "error: " + e.Description();
      }
    }
    (void)!::write(fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return report;
}

std::string MountSmallDisk(const std::string& where) {
  // 64 KiB holds the 20-row workbook but not the 477-row one.
  if (::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") != 0)
    return "cannot mount a tmpfs on " + where + ": " + SystemReasonEnglish(errno);
  // An empty string means the mount worked.
  return {};
}

class WriteErrorTest : public ::testing::Test {
 protected:
  WriteErrorTest() {
    // Outside /tmp, which a test replaces.
    std::string pattern = "/var/tmp/tarvonel-xl-XXXXXX";
    // mkdtemp turns the trailing X's into a unique new folder.
    dir_ = ::mkdtemp(pattern.data());
  }
  ~WriteErrorTest() override { std::filesystem::remove_all(dir_); }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string dir_;
};

TEST_F(WriteErrorTest, AFullTmpDoesNotTouchTheWorkbook) {
  Workbook book;
  Fill(book, kRows);
  // Only the child sees the small /tmp. The target folder lies under /var/tmp, so the saved file
  // stays visible to the parent once the child exits.
  const std::string report = InOwnMounts([&] {
    const std::string refused = MountSmallDisk("/tmp");
    if (!refused.empty()) return refused;
    book.SaveXlsx(File("vendas.xlsx"));
    return std::string("saved");
  });
  ASSERT_EQ(report, "saved");
  // openpyxl must read all 477 rows back, so the save ran to completion despite the full /tmp.
  EXPECT_EQ(Summary(File("vendas.xlsx")), ExpectedSummary(kRows));
  EXPECT_THAT(Names(), ::testing::ElementsAre("vendas.xlsx"));
}

TEST_F(WriteErrorTest, AFullTargetFolderFailsTheSaveAndKeepsTheOldWorkbook) {
  Workbook small, large;
  Fill(small, 20);
  Fill(large, kRows);
  for (const char* name : {"vendas.xlsx", "vendas.xls"}) {
    SCOPED_TRACE(name);
    const bool xlsx = std::string(name).ends_with(".xlsx");
    const std::string path = File(name);
    const std::string report = InOwnMounts([&] {
      // The tmpfs covers dir_ in the child only, so the parent's folder is untouched and unmounted
      // when the child ends.
      const std::string refused = MountSmallDisk(dir_);
      if (!refused.empty()) return refused;
      xlsx ? small.SaveXlsx(path) : small.SaveXls(path);
      const std::string before = Slurp(path);
      std::string out;
      try {
        xlsx ? large.SaveXlsx(path) : large.SaveXls(path);
        out = "saved";
      } catch (const Error& e) {
        out = "error: " + e.Description();
      }
      out += Slurp(path) == before ? "|old file kept" : "|old file changed";
      for (const auto& e : std::filesystem::directory_iterator(dir_)) out += "|" + e.path().filename().string();
      return out;
    });
    // The full disk must surface as ENOSPC, with the first file intact and the only name in the
    // folder.
    EXPECT_EQ(report, "error: Não foi possível gravar o ficheiro " + path + ": " + SystemReason(ENOSPC) +
                          "|old file kept|" + name);
  }
}

TEST_F(WriteErrorTest, AnInputOutputErrorFailsTheSaveAndKeepsTheOldWorkbook) {
  Workbook small, large;
  Fill(small, 20);
  Fill(large, kRows);
  for (const char* name : {"vendas.xlsx", "vendas.xls"}) {
    SCOPED_TRACE(name);
    const bool xlsx = std::string(name).ends_with(".xlsx");
    const std::string path = File(name);
    xlsx ? small.SaveXlsx(path) : small.SaveXls(path);
    const std::string before = Slurp(path);
    // Arms the injected EIO for the next write into dir_, which belongs to the large save.
    failFirstWriteIn = dir_;
    try {
      xlsx ? large.SaveXlsx(path) : large.SaveXls(path);
      ADD_FAILURE() << "saved through an input/output error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), err::kSpreadsheet);
      EXPECT_EQ(e.Description(), "Não foi possível gravar o ficheiro " + path + ": " + SystemReason(EIO));
    }
    // Cleared in case the save failed before writing, so the injected failure cannot hit a later
    // write.
    failFirstWriteIn.clear();
    EXPECT_TRUE(Slurp(path) == before) << "the old workbook changed";
  }
  EXPECT_THAT(Names(), ::testing::ElementsAre("vendas.xls", "vendas.xlsx"));
  // The .xlsx still reads as the 20-row workbook, so the failed large save changed nothing.
  EXPECT_EQ(Summary(File("vendas.xlsx")), ExpectedSummary(20));
}

}  // namespace
}  // namespace tarvonel::spreadsheet
