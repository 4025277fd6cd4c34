#include "test_support.h"

namespace capsmith::testing_support {

std::string SmallDib(unsigned char seed) {
  std::string d(40, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(0, 40);
  put32(4, 2);
  put32(8, 2);
  d[12] = 1;   // planes
  d[14] = 24;  // bits
  // Two rows of 2 pixels (6 bytes) padded to 8.
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 6; ++i) d.push_back(static_cast<char>(seed + row * 6 + i));
    d.append(2, '\0');
  }
  return d;
}

}  // namespace capsmith::testing_support
