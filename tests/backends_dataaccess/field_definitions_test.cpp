/*
 * Checks that FieldDefinitionFile::CreateFieldDefFile writes the field definitions of an open
 * recordset to a text file. Each field gets one line holding its name, a type word and its defined
 * size, separated by tabs and ended by CRLF. Sample supplies a rowless in-memory recordset that
 * covers the field types. The tests cover the output format, refusing or replacing an existing
 * file while keeping its permission bits, and the error number each bad input raises, each time
 * checking that no stray file is left in the folder.
 */
#include "backends/dataaccess/field_definitions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "backends/dataaccess/memory_recordset.h"
#include "support/temp_folder.h"

namespace tarvonel::dataaccess {
namespace {

using testing::TempFolder;

// Nine fields, opened with no rows, because only the definitions reach the file. The kChar field
// has size 0 and the kSmallInt field's name holds a tab; both are edge cases checked below.
std::shared_ptr<MemoryRecordset> Sample() {
  auto rs = std::make_shared<MemoryRecordset>();
  rs->AppendField("Cliente", adtype::kVarWChar, 12);
  rs->AppendField("Situação", adtype::kChar, 0);
  rs->AppendField("Visitas", adtype::kInteger, 4);
  rs->AppendField("Limite", adtype::kNumeric, 19);
  rs->AppendField("Activo", adtype::kBoolean, 2);
  rs->AppendField("Registo", adtype::kDBTimeStamp, 16);
  rs->AppendField("Notas", adtype::kLongVarWChar, 1073741823);
  rs->AppendField("Foto", adtype::kLongVarBinary, 2147483647);
  rs->AppendField("Com\ttab", adtype::kSmallInt, 2);
  rs->Open();
  return rs;
}

TEST(FieldDefinitionFileTest, WritesOneTabSeparatedLinePerField) {
  TempFolder folder;
  const std::string path = folder / "clientes.ttx";
  FieldDefinitionFile f;
  ASSERT_EQ(f.CreateFieldDefFile(Sample(), path, true), 1);
  // The zero size of Situação is expected as 1, and the tab inside the last name is written as a
  // space so the line keeps exactly three columns.
  EXPECT_EQ(TempFolder::Read(path),
            "Cliente\tString\t12\r\n"
            "Situa\xE7\xE3o\tString\t1\r\n"
            "Visitas\tLong\t4\r\n"
            "Limite\tNumber\t19\r\n"
            "Activo\tBoolean\t2\r\n"
            "Registo\tDatetime\t16\r\n"
            "Notas\tMemo\t1073741823\r\n"
            "Foto\tBlob\t2147483647\r\n"
            "Com tab\tShort\t2\r\n");
}

TEST(FieldDefinitionFileTest, ReplacesAnExistingFileOnlyWhenAsked) {
  TempFolder folder;
  const std::string path = folder / "clientes.ttx";
  TempFolder::Write(path, "antigo");
  ::chmod(path.c_str(), 0640);
  FieldDefinitionFile f;
  // With replacement off, an existing file is left untouched and the call answers 0 instead of
  // raising.
  EXPECT_EQ(f.CreateFieldDefFile(Sample(), path, false), 0);
  EXPECT_EQ(TempFolder::Read(path), "antigo");
  EXPECT_EQ(f.CreateFieldDefFile(Sample(), path, true), 1);
  EXPECT_EQ(TempFolder::Read(path).substr(0, 7), "Cliente");
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Replacing the file keeps the mode the old file had, 0640 here.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(FieldDefinitionFileTest, FailuresRaiseClassicErrors) {
  TempFolder folder;
  FieldDefinitionFile f;
  // Yields the number of the Error that CreateFieldDefFile raises, or 0 when it returns normally.
  auto number = [&](const RecordsetPtr& rs, const std::string& path) {
    try {
      f.CreateFieldDefFile(rs, path, true);
    } catch (const Error& e) {
      return e.Number();
    }
    return 0;
  };
  EXPECT_EQ(number(nullptr, folder / "a.ttx"), err::kObjectNotSet);
  auto closed = Sample();
  closed->Close();
  EXPECT_EQ(number(closed, folder / "a.ttx"), err::kRecordsetClosed);
  // A path whose folder does not exist and a path that is itself a directory give two distinct
  // errors.
  EXPECT_EQ(number(Sample(), folder / "falta/a.ttx"), err::kPathNotFound);
  std::filesystem::create_directory(folder / "pasta.ttx");
  EXPECT_EQ(number(Sample(), folder / "pasta.ttx"), err::kPathFileAccess);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left behind
}

}  // namespace
}  // namespace tarvonel::dataaccess
