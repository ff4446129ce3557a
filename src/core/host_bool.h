// The host's 16-bit Boolean: true is -1, false is 0.
#pragma once

#include <cstdint>

namespace tarvonel {

using HostBool = int16_t;
inline constexpr HostBool kHostTrue = -1;
inline constexpr HostBool kHostFalse = 0;

constexpr HostBool ToHostBool(bool value) noexcept { return value ? kHostTrue : kHostFalse; }
// Any non-zero value counts as true, as the host itself does.
constexpr bool FromHostBool(HostBool value) noexcept { return value != 0; }

}  // namespace tarvonel
