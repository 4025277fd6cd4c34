#include "test_support.h"

#include "dib_builder.h"

namespace capsmith::testing_support {

std::string SmallDib(unsigned char seed) {
  dib_testing::InfoHeader h;
  h.Width = 2;
  h.Height = 2;
  // Two rows of 2 pixels (6 bytes) padded to 8.
  std::string rows;
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 6; ++i) rows.push_back(static_cast<char>(seed + row * 6 + i));
    rows.append(2, '\0');
  }
  return dib_testing::PackedDib(h, {}, {}, rows);
}

}  // namespace capsmith::testing_support
