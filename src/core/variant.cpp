/*
 * Bounds checks for Array and typed access for Variant. No accessor converts between types: AsLong
 * on a variant holding an int16_t raises a type mismatch instead of widening the value. Array
 * stores only its lower bound and derives the upper bound from the vector size.
 */
#include "core/variant.h"

#include "core/error.h"

namespace tarvonel {

// Widening to int64_t keeps upper - lower + 1 from overflowing int32_t. Array(1, 3) holds three
// Empty items, and Array(1, 0) holds none.
Array::Array(int32_t lower, int32_t upper) : lower_(lower) {
  if (upper < lower - 1) Raise(err::kSubscriptOutOfRange);
  items_.resize(static_cast<size_t>(static_cast<int64_t>(upper) - lower + 1));
}

Variant& Array::operator[](int32_t index) {
  if (index < lower_ || index > UBound()) Raise(err::kSubscriptOutOfRange);
  // index - lower_ maps the lower bound to slot 0; for example, index 5 of an array based at 3 is
  // slot 2.
  return items_[static_cast<size_t>(index - lower_)];
}

const Variant& Array::operator[](int32_t index) const {
  if (index < lower_ || index > UBound()) Raise(err::kSubscriptOutOfRange);
  return items_[static_cast<size_t>(index - lower_)];
}

// Keeps the existing items and the lower bound. New slots are Empty, and shrinking drops items
// from the top.
void Array::ResizeUpper(int32_t upper) {
  if (upper < lower_ - 1) Raise(err::kSubscriptOutOfRange);
  items_.resize(static_cast<size_t>(static_cast<int64_t>(upper) - lower_ + 1));
}

void Array::Append(Variant value) { items_.push_back(std::move(value)); }

bool Array::operator==(const Array& other) const {
  return lower_ == other.lower_ && items_ == other.items_;
}

VarType Variant::Type() const {
  // The entries follow the order of Storage's alternatives, because value_.index() selects the
  // entry, so the two lists must change together.
  static constexpr VarType kTypes[] = {VarType::Empty,  VarType::Null,   VarType::Boolean,
                                       VarType::Integer, VarType::Long,  VarType::Double,
                                       VarType::Date,   VarType::String, VarType::Object,
                                       VarType::Array};
  return kTypes[value_.index()];
}

bool Variant::IsNumeric() const {
  return std::holds_alternative<bool>(value_) || std::holds_alternative<int16_t>(value_) ||
         std::holds_alternative<int32_t>(value_) || std::holds_alternative<double>(value_);
}

namespace {
template <class T>
const T& Get(const Variant::Storage& v) {
  if (const T* p = std::get_if<T>(&v)) return *p;
  Raise(err::kTypeMismatch);
}
}  // namespace

bool Variant::AsBool() const { return Get<bool>(value_); }
int16_t Variant::AsInteger() const { return Get<int16_t>(value_); }
int32_t Variant::AsLong() const { return Get<int32_t>(value_); }
double Variant::AsDouble() const { return Get<double>(value_); }
Date Variant::AsDate() const { return Get<Date>(value_); }
const std::string& Variant::AsString() const { return Get<std::string>(value_); }
const Array& Variant::AsArray() const { return Get<Array>(value_); }
Array& Variant::AsArray() { return const_cast<Array&>(Get<Array>(value_)); }

// An empty variant counts as no object. Any other kind that is not an object still raises a type
// mismatch through Get.
ObjectPtr Variant::AsObject() const {
  if (IsEmpty()) return nullptr;
  return Get<ObjectPtr>(value_);
}

}  // namespace tarvonel
