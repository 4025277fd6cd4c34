// COMPOUND_TEXT from another program's clipboard, decoded to UTF-8: no byte read past the
// end, no character grows beyond three bytes of UTF-8, and text without escapes, direction
// marks or bytes above 0x7F (plain ASCII) comes out as it went in.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/qt/x11_compound_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string out = capsmith::CompoundTextToUtf8(input);
  if (out.size() > 3 * size) {
    std::fprintf(stderr, "compound_text_fuzz: %zu bytes became %zu\n", size, out.size());
    std::abort();
  }
  bool plain = true;
  for (char c : input) plain = plain && static_cast<unsigned char>(c) < 0x80 && c != '\x1b';
  if (plain && out != input) {
    std::fprintf(stderr, "compound_text_fuzz: plain ASCII was changed\n");
    std::abort();
  }
  return 0;
}
