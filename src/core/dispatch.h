// Late binding: objects whose members are read, written or called by name or
// by numeric member id at run time (the host's API object, windows handed to
// the settings class, viewer display options, the grid control, a caller's
// window with its own properties).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "core/variant.h"

namespace tarvonel {

// A member named by text (matched without regard to letter case) or by id.
class Member {
 public:
  Member(const char* name) : key_(std::string(name)) {}
  Member(std::string name) : key_(std::move(name)) {}
  Member(int32_t id) : key_(id) {}

  bool IsId() const { return std::holds_alternative<int32_t>(key_); }
  const std::string& Name() const { return std::get<std::string>(key_); }
  int32_t Id() const { return std::get<int32_t>(key_); }
  // The name, or "#<id>", for messages and recordings.
  std::string Text() const;
  // Same name ignoring letter case, or same id.
  bool Is(const Member& other) const;

 private:
  std::variant<std::string, int32_t> key_;
};

inline constexpr int32_t kDefaultMember = 0;

class Dispatch : public Object {
 public:
  // Property read, with optional indices. Raises error 438 for an unknown member.
  virtual Variant Get(const Member& member, std::span<const Variant> args = {}) = 0;
  // Property write, with optional indices.
  virtual void Put(const Member& member, const Variant& value,
                   std::span<const Variant> args = {}) = 0;
  // Method call; arguments may be changed by the callee (passed by reference).
  virtual Variant Call(const Member& member, std::span<Variant> args = {}) = 0;
};

using DispatchPtr = std::shared_ptr<Dispatch>;

// Reads `member` of the object in `holder`: error 91 when it holds no object,
// 438 when the object is not late-bound.
Variant GetMember(const Variant& holder, const Member& member);

// A plain late-bound object: named properties that hold values, and methods
// given as functions. Unknown members raise error 438.
class PropertyBag : public Dispatch {
 public:
  using Method = std::function<Variant(std::span<Variant>)>;

  PropertyBag& Set(const Member& member, Variant value);
  PropertyBag& OnCall(const Member& member, Method method);

  Variant Get(const Member& member, std::span<const Variant> args = {}) override;
  void Put(const Member& member, const Variant& value, std::span<const Variant> args = {}) override;
  Variant Call(const Member& member, std::span<Variant> args = {}) override;

 private:
  std::vector<std::pair<Member, Variant>> values_;
  std::vector<std::pair<Member, Method>> methods_;
};

}  // namespace tarvonel
