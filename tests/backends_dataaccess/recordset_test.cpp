/*
 * Exercises MemoryRecordset. Fields are appended while it is closed and rows are added after Open.
 * Reading moves forward with MoveFirst, MoveNext and IsEOF. The second test uses ErrorOf to check
 * the classic error number that each misuse raises.
 */
#include "backends/dataaccess/memory_recordset.h"

#include <gtest/gtest.h>

namespace tarvonel::dataaccess {
namespace {

// Runs f and yields the number of the Error it throws, or 0 when it throws none.
int32_t ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

TEST(MemoryRecordsetTest, BuiltInCodeReadsForwardToEndOfData) {
  MemoryRecordset rs;
  EXPECT_FALSE(rs.IsOpen());
  rs.AppendField("Cliente", adtype::kVarWChar, 12);
  rs.AppendField("Limite", adtype::kDouble, 8);
  rs.Open();
  // IsEOF is true right after Open with no rows, so MoveFirst is needed to stand on the rows added
  // afterwards.
  EXPECT_TRUE(rs.IsEOF());  // open and empty
  rs.AddRow({"C001", 1500.5});
  rs.AddRow({"C002", Null{}});
  rs.MoveFirst();

  EXPECT_EQ(rs.FieldCount(), 2);
  EXPECT_EQ(rs.Field(1).name, "Limite");
  EXPECT_EQ(rs.Field(1).type, adtype::kDouble);
  // FieldIndex and ValueByName ignore case, and FieldIndex gives -1 for a name that is not there.
  EXPECT_EQ(rs.FieldIndex("LIMITE"), 1);
  EXPECT_EQ(rs.FieldIndex("Outro"), -1);
  EXPECT_EQ(rs.ValueByName("cliente"), Variant("C001"));
  rs.MoveNext();
  EXPECT_TRUE(rs.Value(1).IsNull());
  rs.MoveNext();
  EXPECT_TRUE(rs.IsEOF());
  rs.MoveFirst();
  EXPECT_EQ(rs.Value(0), Variant("C001"));
  rs.Close();
  EXPECT_FALSE(rs.IsOpen());
  EXPECT_EQ(rs.Field(0).name, "Cliente");  // definitions survive a close
}

TEST(MemoryRecordsetTest, MisuseRaisesTheClassicErrors) {
  MemoryRecordset rs;
  rs.AppendField("A", adtype::kInteger);
  EXPECT_EQ(ErrorOf([&] { rs.IsEOF(); }), err::kRecordsetClosed);
  EXPECT_EQ(ErrorOf([&] { rs.Value(0); }), err::kRecordsetClosed);
  rs.Open();
  // Fields can be appended only while the recordset is closed; after Open the call raises error
  // 3219.
  EXPECT_EQ(ErrorOf([&] { rs.AppendField("B", adtype::kInteger); }), 3219);
  EXPECT_EQ(ErrorOf([&] { rs.Value(0); }), err::kNoCurrentRecord);
  EXPECT_EQ(ErrorOf([&] { rs.MoveNext(); }), err::kNoCurrentRecord);
  // A row needs one value per field, so two values for a single field raise kItemNotFound.
  EXPECT_EQ(ErrorOf([&] { rs.AddRow({1, 2}); }), err::kItemNotFound);
  rs.AddRow({int32_t{7}});
  // A value index past the last field raises kItemNotFound, while Field with a bad index raises
  // kSubscriptOutOfRange.
  EXPECT_EQ(ErrorOf([&] { rs.Value(1); }), err::kItemNotFound);
  EXPECT_EQ(ErrorOf([&] { rs.ValueByName("B"); }), err::kItemNotFound);
  EXPECT_EQ(ErrorOf([&] { rs.Field(-1); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { rs.Field(1); }), err::kSubscriptOutOfRange);
}

}  // namespace
}  // namespace tarvonel::dataaccess
