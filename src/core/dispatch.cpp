/*
 * Implements member lookup for late-bound objects. Member compares names without regard to letter
 * case and ids by value, and never matches a name against an id. PropertyBag searches its stored
 * values first and then its methods, each in the order they were added.
 */
#include "core/dispatch.h"

#include "core/error.h"
#include "core/text.h"

namespace tarvonel {

std::string Member::Text() const { return IsId() ? "#" + std::to_string(Id()) : Name(); }

bool Member::Is(const Member& other) const {
  if (IsId() != other.IsId()) return false;
  return IsId() ? Id() == other.Id() : text::EqualsIgnoreCase(Name(), other.Name());
}

Variant GetMember(const Variant& holder, const Member& member) {
  const ObjectPtr object = holder.IsObject() ? holder.AsObject() : nullptr;
  if (!object) Raise(err::kObjectNotSet);
  const auto late = std::dynamic_pointer_cast<Dispatch>(object);
  if (!late) Raise(err::kMemberNotSupported);
  return late->Get(member);
}

PropertyBag& PropertyBag::Set(const Member& member, Variant value) {
  for (auto& [m, v] : values_) {
    if (m.Is(member)) {
      v = std::move(value);
      return *this;
    }
  }
  values_.emplace_back(member, std::move(value));
  return *this;
}

PropertyBag& PropertyBag::OnCall(const Member& member, Method method) {
  // There is no search for an existing entry. A second method under the same member is added but
  // never found, since every lookup stops at the first match.
  methods_.emplace_back(member, std::move(method));
  return *this;
}

// Indices are ignored. A member with no stored value but with a method is called with no
// arguments, so a method can be read like a property.
Variant PropertyBag::Get(const Member& member, std::span<const Variant>) {
  for (auto& [m, v] : values_)
    if (m.Is(member)) return v;
  for (auto& [m, f] : methods_)
    if (m.Is(member)) return f({});
  Raise(err::kMemberNotSupported);
}

void PropertyBag::Put(const Member& member, const Variant& value, std::span<const Variant>) {
  for (auto& [m, v] : values_) {
    if (m.Is(member)) {
      v = value;
      return;
    }
  }
  Raise(err::kMemberNotSupported);
}

Variant PropertyBag::Call(const Member& member, std::span<Variant> args) {
  for (auto& [m, f] : methods_)
    if (m.Is(member)) return f(args);
  if (args.empty()) return Get(member);
  Raise(err::kMemberNotSupported);
}

}  // namespace tarvonel
