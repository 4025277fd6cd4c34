#pragma once
// Little-endian fields of the bitmap formats, read and written byte by byte: no
// unaligned access, and the same result on any host. A reader's caller has checked that
// the bytes are there; a writer's, that there is room.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace capsmith {

inline std::uint16_t ReadU16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}

inline std::uint32_t ReadU32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

inline std::int32_t ReadI32(std::string_view b, std::size_t at) {
  const std::uint32_t u = ReadU32(b, at);
  // Two's complement without relying on an implementation-defined conversion.
  return u <= 0x7FFFFFFFu ? static_cast<std::int32_t>(u)
                          : static_cast<std::int32_t>(u - 0x80000000u) - 0x7FFFFFFF - 1;
}

inline void PutU16(char* at, std::uint16_t v) {
  at[0] = static_cast<char>(v & 0xFF);
  at[1] = static_cast<char>(v >> 8);
}

inline void PutU32(char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void PutU16(std::string& b, std::size_t at, std::uint16_t v) { PutU16(&b[at], v); }
inline void PutU32(std::string& b, std::size_t at, std::uint32_t v) { PutU32(&b[at], v); }

inline void AppendU16(std::string& b, std::uint16_t v) {
  b.append(2, '\0');
  PutU16(&b[b.size() - 2], v);
}

inline void AppendU32(std::string& b, std::uint32_t v) {
  b.append(4, '\0');
  PutU32(&b[b.size() - 4], v);
}

}  // namespace capsmith
