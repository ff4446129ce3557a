/*
 * Tests the in-memory grid through the member ids a grid control answers, reading only through the
 * dispatch interface as an export would. The grid hands out columns, records and rows collections,
 * each indexed from 0 through its default member. Each record holds one item per column. Reads of
 * counts, captions, alignment, visibility, values, icons and selection must match what the typed
 * calls set, and writes through an item must reach the grid. Indexes past either end, unknown
 * members and records of the wrong width are refused with fixed error numbers.
 */
#include "backends/spreadsheet/memory_grid.h"

#include <functional>

#include <gtest/gtest.h>

#include "core/error.h"

namespace tarvonel::spreadsheet {
namespace {

Variant Read(const Variant& object, int32_t member) { return GetMember(object, member); }

// Indexes a collection by calling its default member with one argument.
Variant At(const Variant& collection, int32_t index) {
  const Variant args[] = {Variant(index)};
  return collection.As<Dispatch>()->Get(kDefaultMember, args);
}

TEST(MemoryGridTest, AnswersTheControlsMemberIds) {
  auto grid = std::make_shared<MemoryGrid>();
  grid->AddColumn("Código", true, grid::kAlignCenter);
  grid->AddRecord({"A1"});
  grid->AddRecord({"A2"}, /*visible=*/false);
  // Added after the records, so each existing record gains an item that reads back as an empty
  // Variant with icon -1.
  grid->AddColumn("Oculta", false);  // existing records get an empty item
  grid->SetSelected(1, true);
  // Sets record 0, column 1: a caption and icon 3, on the item that AddColumn just filled in
  // blank.
  grid->SetItemCaption(0, 1, "Legenda", 3);
  const Variant g = ObjectPtr(grid);

  const Variant columns = Read(g, grid::kColumns);
  const Variant records = Read(g, grid::kRecords);
  const Variant rows = Read(g, grid::kRows);
  EXPECT_EQ(Read(columns, grid::kCount), Variant(int32_t{2}));
  EXPECT_EQ(Read(At(columns, 0), grid::kColumnCaption), Variant("Código"));
  // kAlignCenter reads back through the member as 1.
  EXPECT_EQ(Read(At(columns, 0), grid::kColumnAlignment), Variant(int32_t{1}));
  EXPECT_EQ(Read(At(columns, 1), grid::kColumnVisible), Variant(false));
  EXPECT_EQ(Read(records, grid::kCount), Variant(int32_t{2}));
  EXPECT_EQ(Read(At(records, 1), grid::kRecordVisible), Variant(false));
  EXPECT_EQ(Read(At(At(records, 1), 0), grid::kItemValue), Variant("A2"));
  EXPECT_EQ(Read(At(At(records, 1), 1), grid::kItemValue), Variant());
  EXPECT_EQ(Read(At(At(records, 1), 1), grid::kItemIcon), Variant(int32_t{-1}));
  EXPECT_EQ(Read(At(At(records, 0), 1), grid::kItemCaption), Variant("Legenda"));
  EXPECT_EQ(Read(At(At(records, 0), 1), grid::kItemIcon), Variant(int32_t{3}));
  EXPECT_EQ(Read(At(rows, 0), grid::kRowSelected), Variant(false));
  EXPECT_EQ(Read(At(rows, 1), grid::kRowSelected), Variant(true));

  // Writes through an item reach the grid.
  At(At(records, 0), 0).As<Dispatch>()->Put(grid::kItemValue, 12.5);
  EXPECT_EQ(Read(At(At(records, 0), 0), grid::kItemValue), Variant(12.5));
}

TEST(MemoryGridTest, RefusesIndexesAndMembersItDoesNotHave) {
  auto grid = std::make_shared<MemoryGrid>();
  grid->AddColumn("A");
  grid->AddRecord({1});
  const Variant g = ObjectPtr(grid);
  auto errorOf = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const Error& e) {
      return e.Number();
    }
    return 0;
  };
  // With one record of one column, index 1 is past the end of both records and items, and -1 is
  // refused as well.
  EXPECT_EQ(errorOf([&] { At(Read(g, grid::kRecords), 1); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(errorOf([&] { At(At(Read(g, grid::kRecords), 0), 1); }), err::kSubscriptOutOfRange);
  EXPECT_EQ(errorOf([&] { At(Read(g, grid::kColumns), -1); }), err::kSubscriptOutOfRange);
  // An id the grid does not know raises kMemberNotSupported rather than returning empty.
  EXPECT_EQ(errorOf([&] { Read(g, 99); }), err::kMemberNotSupported);
  EXPECT_EQ(errorOf([&] { grid->SetSelected(5, true); }), err::kSubscriptOutOfRange);
  // A record with more values than there are columns is refused with the same out-of-range error.
  EXPECT_EQ(errorOf([&] { grid->AddRecord({1, 2}); }), err::kSubscriptOutOfRange);
}

}  // namespace
}  // namespace tarvonel::spreadsheet
