#pragma once
// The largest copy the program takes. A copy above these is not captured: it stays on
// the clipboard and the status box says why. They keep every size product below 2^32,
// so nothing can wrap even where size_t has 32 bits.
#include <cstdint>

namespace capsmith {

// One text, in bytes as the clipboard hands it over.
inline constexpr std::uint64_t kMaxTextBytes = std::uint64_t{1} << 30;  // 1 GiB
// One picture: each side, and its pixel rows in bytes (16384 x 16384 at 32 bits fits).
inline constexpr std::int64_t kMaxDimension = 65535;
inline constexpr std::uint64_t kMaxPixelBytes = std::uint64_t{1} << 30;  // 1 GiB

}  // namespace capsmith
