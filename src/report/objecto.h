// Using a reference that holds no object is error 91, as it is for a
// reference set to Nothing; the runtime's collections may answer none.
#pragma once

#include <memory>

#include "core/error.h"

namespace tarvonel {

template <class T>
T& Objecto(const std::shared_ptr<T>& ptr, const char* source = "CrystalReportMain") {
  if (ptr == nullptr) Raise(err::kObjectNotSet, source);
  return *ptr;
}

}  // namespace tarvonel
