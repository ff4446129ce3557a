// Base of every reference-counted object that a Variant can hold.
#pragma once

#include <memory>

namespace tarvonel {

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
};

using ObjectPtr = std::shared_ptr<Object>;

}  // namespace tarvonel
