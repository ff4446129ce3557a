/*
 * Checks Variant's type tags, the Array type with its chosen lower bound, and late-bound member
 * lookup through GetMember on PropertyBag objects.
 */
#include "core/variant.h"

#include <gtest/gtest.h>

#include "core/dispatch.h"
#include "core/error.h"

namespace tarvonel {
namespace {

TEST(VariantTest, TypesAndArraysWithLowerBound) {
  EXPECT_EQ(Variant().Type(), VarType::Empty);
  EXPECT_EQ(Variant(Null{}).Type(), VarType::Null);
  EXPECT_EQ(Variant(int16_t{1}).Type(), VarType::Integer);
  EXPECT_EQ(Variant(int32_t{1}).Type(), VarType::Long);
  EXPECT_EQ(Variant("x").Type(), VarType::String);

  // Array(1, 3) holds indices 1 to 3, and indexing outside them throws Error.
  Array a(1, 3);
  EXPECT_EQ(a.LBound(), 1);
  EXPECT_EQ(a.UBound(), 3);
  a[3] = Variant("c");
  EXPECT_EQ(a[3].AsString(), "c");
  EXPECT_THROW(a[0], Error);
  EXPECT_THROW(a[4], Error);
  // The Variant copies the array, so later writes to a do not reach v.
  Variant v(a);
  a[1] = Variant("changed");
  EXPECT_TRUE(v.AsArray()[1].IsEmpty()) << "arrays are copied by value";
  // An upper bound one below the lower bound gives an empty array.
  EXPECT_EQ(Array(0, -1).Size(), 0u);
}

TEST(VariantTest, LateBoundMembersByNameIgnoreCase) {
  auto cab = std::make_shared<PropertyBag>();
  cab->Set("Terceiro", Variant("C001"));
  auto api = std::make_shared<PropertyBag>();
  api->Set("Cab", Variant(cab));
  const Variant holder(api);
  // Names match without regard to case at each step, so cab finds Cab and TERCEIRO finds Terceiro.
  // A missing member and a lookup on an Empty Variant raise different error numbers.
  EXPECT_EQ(GetMember(GetMember(holder, "cab"), "TERCEIRO").AsString(), "C001");
  try {
    GetMember(holder, "Linhas");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kMemberNotSupported);
  }
  try {
    GetMember(Variant(), "Cab");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), err::kObjectNotSet);
  }
}

}  // namespace
}  // namespace tarvonel
