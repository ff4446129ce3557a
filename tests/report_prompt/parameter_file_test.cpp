/*
 * Tests reading a parameter file line by line with ReadLine until AtEnd. Each case is written to a
 * temporary file to check its line endings, its encoding and the behaviour of the byte-order mark.
 * Reading past the last line and opening a missing file both raise numbered errors.
 */
#include "report/parameter_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "report_prompt/prompt_fixture.h"

namespace tarvonel::testing {
namespace {

// Stops as soon as AtEnd is true, so a final line ending adds no empty line. Example:
// "um\r\ndois\r\n" gives two lines.
std::vector<std::string> ReadAll(ParameterFile& file) {
  std::vector<std::string> lines;
  while (!file.AtEnd()) lines.push_back(file.ReadLine());
  return lines;
}

// Encoding is chosen for the whole file. A leading mark is dropped, and if any byte fails as
// UTF-8, every line is read as ANSI, so the valid multi-byte sequences each come out as two
// characters.
TEST(ParameterFileTest, LinesEndAtCarriageReturnOrLineFeed) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"crlf", "um\r\ndois\r\n", {"um", "dois"}},
      {"cr alone", "um\rdois", {"um", "dois"}},
      {"lf alone", "um\ndois\n", {"um", "dois"}},
      {"blank lines kept", "\r\n  \r\n\r\nfim", {"", "  ", "", "fim"}},
      {"lf then cr is two endings", "um\n\rdois", {"um", "", "dois"}},
      {"windows-1252", "Pra\xE7" "a \x80\r\n", {"Praça €"}},
      {"utf-8", "Praça €\r\nfn{=São Tomé}\n", {"Praça €", "fn{=São Tomé}"}},
      {"utf-8 with its mark", "\xEF\xBB\xBFPRIMEIRODIAMES\r\nJoão", {"PRIMEIRODIAMES", "João"}},
      {"mark alone", "\xEF\xBB\xBF", {}},
      // saved with the mark, edited later by an ANSI editor
      {"mark then windows-1252", "\xEF\xBB\xBF" "01-01-2024\r\nA\xE7\xE3o\r\n", {"01-01-2024", "Ação"}},
      // one byte that UTF-8 cannot read makes the whole file ANSI
      {"mostly utf-8", "Praça\r\nNº \xBA\r\n", {"PraÃ§a", "NÂº º"}},
      {"empty file", "", {}},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParameterFile file(folder.Write("p.txt", c.bytes));
    EXPECT_EQ(ReadAll(file), c.lines);
    // Once every line has been read, another ReadLine raises kInputPastEnd.
    try {
      file.ReadLine();
      ADD_FAILURE() << "read past the end";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), err::kInputPastEnd);
    }
  }
}

// The error comes from the constructor, before any read.
TEST(ParameterFileTest, MissingFileIsFileNotFound) {
  TempFolder folder;
  try {
    ParameterFile file(folder.Path("nenhum.txt"));
    ADD_FAILURE() << "opened";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kFileNotFound);
  }
}

}  // namespace
}  // namespace tarvonel::testing
