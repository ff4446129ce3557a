// Variant: the late-bound value of the system (empty, null, Boolean, 16- and
// 32-bit integers, double, date, string, object, array with a lower bound).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/date.h"
#include "core/object.h"

namespace tarvonel {

// The classic VarType codes.
enum class VarType : int16_t {
  Empty = 0,
  Null = 1,
  Integer = 2,
  Long = 3,
  Double = 5,
  Date = 7,
  String = 8,
  Object = 9,
  Boolean = 11,
  Array = 8192,
};

class Variant;

// A one-dimensional array with its own lower bound; copied by value, as the
// classic arrays are.
class Array {
 public:
  Array() = default;
  // Bounds `lower` to `upper` inclusive; upper = lower - 1 makes it empty.
  Array(int32_t lower, int32_t upper);

  int32_t LBound() const { return lower_; }
  // Defined below Variant: the vector's members need the complete type.
  int32_t UBound() const;
  size_t Size() const;
  // Raises error 9 outside the bounds.
  Variant& operator[](int32_t index);
  const Variant& operator[](int32_t index) const;
  // ReDim Preserve to a new upper bound.
  void ResizeUpper(int32_t upper);
  void Append(Variant value);

  bool operator==(const Array& other) const;

 private:
  int32_t lower_ = 0;
  std::vector<Variant> items_;
};

struct Null {
  bool operator==(const Null&) const = default;
};

class Variant {
 public:
  Variant() = default;
  Variant(Null) : value_(Null{}) {}
  Variant(bool b) : value_(b) {}
  Variant(int16_t i) : value_(i) {}
  Variant(int32_t l) : value_(l) {}
  Variant(double d) : value_(d) {}
  Variant(Date d) : value_(d) {}
  Variant(std::string s) : value_(std::move(s)) {}
  Variant(const char* s) : value_(std::string(s)) {}
  Variant(ObjectPtr o) : value_(std::move(o)) {}
  template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
  Variant(std::shared_ptr<T> o) : value_(ObjectPtr(std::move(o))) {}
  Variant(Array a) : value_(std::move(a)) {}

  VarType Type() const;
  bool IsEmpty() const { return value_.index() == 0; }
  bool IsNull() const { return std::holds_alternative<Null>(value_); }
  bool IsObject() const { return std::holds_alternative<ObjectPtr>(value_); }
  bool IsArray() const { return std::holds_alternative<Array>(value_); }
  bool IsString() const { return std::holds_alternative<std::string>(value_); }
  // True for Integer, Long, Double and Boolean.
  bool IsNumeric() const;

  // Direct access; raise error 13 when the variant holds another type.
  bool AsBool() const;
  int16_t AsInteger() const;
  int32_t AsLong() const;
  double AsDouble() const;
  Date AsDate() const;
  const std::string& AsString() const;
  // The object, or nullptr for an empty variant or a Nothing object.
  ObjectPtr AsObject() const;
  const Array& AsArray() const;
  Array& AsArray();

  // The object cast to an interface; nullptr when absent or of another kind.
  template <class T>
  std::shared_ptr<T> As() const {
    return std::dynamic_pointer_cast<T>(AsObject());
  }

  bool operator==(const Variant& other) const { return value_ == other.value_; }

  using Storage = std::variant<std::monostate, Null, bool, int16_t, int32_t, double, Date,
                               std::string, ObjectPtr, Array>;
  const Storage& Raw() const { return value_; }

 private:
  Storage value_;
};

inline int32_t Array::UBound() const { return lower_ + static_cast<int32_t>(items_.size()) - 1; }
inline size_t Array::Size() const { return items_.size(); }

}  // namespace tarvonel
