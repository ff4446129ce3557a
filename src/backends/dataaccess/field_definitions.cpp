/*
 * Writes a recordset's field-definition file. Each field becomes one line of cleaned name, report
 * type and length, and the whole text is built in memory first. The text is then written to a
 * uniquely named temporary file in the target's folder, flushed to disk and renamed over the
 * target. ReportTypeName chooses the type column and also decides which length rule applies. Every
 * file-system failure goes through RaiseIo, which turns an errno into a path-not-found or
 * file-access error that carries the path and the system's reason.
 */
#include "backends/dataaccess/field_definitions.h"
#include "core/system_reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "backends/dataaccess/column_types.h"
#include "core/error.h"
#include "core/text.h"

namespace tarvonel::dataaccess {
namespace {

constexpr char kFonte[] = "CreateFieldDefFile";
// The widest text field still reported as String: a defined size above it, such as 65535, makes
// ReportTypeName answer Memo.
constexpr int32_t kLongestString = 65534;

[[noreturn]] void RaiseIo(const std::string& path, int error) {
  // ENOENT and ENOTDIR mean some part of the path is missing, so they become path-not-found. Every
  // other errno, such as EACCES, ENOSPC or EROFS, becomes the general file-access error.
  const int32_t number = (error == ENOENT || error == ENOTDIR) ? err::kPathNotFound
                                                               : err::kPathFileAccess;
  Raise(number, StandardDescription(number) + ": " + path + " (" + SystemReason(error) + ")",
        kFonte);
}

std::string Folder(const std::string& path) {
  // The temporary file's folder: "a/b.ttx" gives "a", "/b.ttx" gives "/", and a bare "b.ttx" gives
  // ".". The temporary file then sits in the target's own directory, where rename can replace the
  // target.
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Tabs and line breaks in a name would break the line layout.
std::string CleanName(std::string name) {
  for (char& c : name)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return name;
}

}  // namespace

// Listed codes are matched first. Any other code is Blob when IsBinaryType says so, and otherwise
// text sized by definedSize: 50 gives String and 70000 gives Memo.
const char* ReportTypeName(int32_t adType, int32_t definedSize) {
  switch (adType) {
    case adtype::kTinyInt: return "Byte";
    case adtype::kSmallInt: return "Short";
    case adtype::kInteger: return "Long";
    case adtype::kBigInt:
    case adtype::kSingle:
    case adtype::kDouble:
    case adtype::kNumeric:
    case adtype::kDecimal: return "Number";
    case adtype::kCurrency: return "Currency";
    case adtype::kBoolean: return "Boolean";
    case adtype::kDBDate: return "Date";
    case adtype::kDBTime: return "Time";
    case adtype::kDate:
    case adtype::kDBTimeStamp: return "Datetime";
    case adtype::kLongVarChar:
    case adtype::kLongVarWChar: return "Memo";
    default:
      if (IsBinaryType(adType)) return "Blob";
      return definedSize > kLongestString ? "Memo" : "String";
  }
}

int32_t FieldDefinitionFile::CreateFieldDefFile(const RecordsetPtr& recordset,
                                                const std::string& path,
                                                bool overwriteExisting) {
  if (!recordset) Raise(err::kObjectNotSet, kFonte);
  if (!recordset->IsOpen())
    Raise(err::kRecordsetClosed, "A operação não é permitida quando o objecto está fechado.",
          kFonte);
  // Checked before any work is done, so an existing file without overwrite costs nothing and
  // answers 0. The stat result also supplies the mode that the replacement keeps.
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && !overwriteExisting) return 0;

  std::string body;
  for (int32_t i = 0; i < recordset->FieldCount(); ++i) {
    const FieldInfo& f = recordset->Field(i);
    const char* type = ReportTypeName(f.type, f.definedSize);
    // A String length is never below 1, so a defined size of 0 is written as 1. Fixed-size types
    // report FixedSize instead of definedSize, and Memo and Blob keep definedSize as given.
    int32_t length = f.definedSize;
    if (std::strcmp(type, "String") == 0)
      length = std::max(length, 1);
    else if (FixedSize(f.type) > 0)
      length = FixedSize(f.type);
    // Tabs and line breaks in the name become spaces before conversion to Windows-1252, so each
    // field stays on one line with exactly three tab-separated columns.
    body += text::ToCp1252(CleanName(f.name)) + "\t" + type + "\t" + std::to_string(length) +
            "\r\n";
  }

  // Written beside the target and renamed over it, so a reader never sees
  // half a file and a failure leaves the old one.
  std::string temp;
  int fd = -1;
  // Shared by every call in the process. Together with the pid it gives each attempt a distinct
  // name, and O_EXCL turns a clash with a leftover file into EEXIST, which retries with the next
  // number for a little over 100 tries.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = Folder(path) + "/.ttx-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);  // umask applies
    if (fd < 0 && (errno != EEXIST || attempt > 100)) RaiseIo(path, errno);
  }
  // A replaced file keeps its permissions.
  bool ok = !exists || ::fchmod(fd, existing.st_mode & 07777) == 0;
  // Loops because write may accept fewer bytes than asked. EINTR retries, and a zero or negative
  // result ends the loop with ok false.
  size_t done = 0;
  while (ok && done < body.size()) {
    const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // fsync runs before rename so the renamed file already has its data on disk. errno is captured
  // straight away because close may change it.
  ok = ok && ::fsync(fd) == 0;
  int error = errno;
  // A close failure counts only when nothing failed before it, so the first error is the one
  // reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  // On any failure the temporary file is removed. The target is left as it was, because rename is
  // the only step that touches it.
  if (!ok) {
    ::unlink(temp.c_str());
    RaiseIo(path, error);
  }
  return 1;
}

}  // namespace tarvonel::dataaccess
