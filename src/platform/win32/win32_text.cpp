// The clipboard's text between UTF-16, the ANSI code page and UTF-8. The ANSI form is
// made as the system makes it (best fit, the code page's default character for what it
// lacks), so a text that converts exactly gives the very bytes CF_TEXT would; what does
// not convert exactly is found by converting back.
#include <windows.h>

#include <climits>
#include <set>

#include "platform/win32/win32_clipboard.h"
#include "platform/win32/win32_error.h"

namespace capsmith::win32 {
namespace {

// The system's conversions count in int; a longer text than this is not converted.
constexpr std::size_t kMaxUnits = INT_MAX / 4;

Status TooLong() { return Status::Failure(ERROR_NOT_ENOUGH_MEMORY, "the text is too long to convert"); }

bool Ascii(std::wstring_view wide) {
  for (wchar_t c : wide)
    if (c >= 0x80) return false;
  return true;
}

bool Ascii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

Status ToAnsi(std::wstring_view wide, std::string& ansi) {
  ansi.clear();
  if (wide.empty()) return Status::Success();
  if (wide.size() > kMaxUnits) return TooLong();
  const int units = static_cast<int>(wide.size());
  const int need = WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return LastErrorStatus();
  ansi.resize(static_cast<std::size_t>(need));
  if (WideCharToMultiByte(CP_ACP, 0, wide.data(), units, ansi.data(), need, nullptr, nullptr) != need)
    return LastErrorStatus();
  return Status::Success();
}

Status FromAnsi(std::string_view ansi, std::wstring& wide) {
  wide.clear();
  if (ansi.empty()) return Status::Success();
  if (ansi.size() > kMaxUnits) return TooLong();
  const int bytes = static_cast<int>(ansi.size());
  const int need = MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, nullptr, 0);
  if (need <= 0) return LastErrorStatus();
  wide.resize(static_cast<std::size_t>(need));
  if (MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, wide.data(), need) != need) return LastErrorStatus();
  return Status::Success();
}

// One character (one or two UTF-16 units) comes back from the code page as it went in.
bool RoundTrips(std::wstring_view one) {
  char bytes[16];
  const int n = WideCharToMultiByte(CP_ACP, 0, one.data(), static_cast<int>(one.size()), bytes, sizeof bytes,
                                    nullptr, nullptr);
  if (n <= 0) return false;
  wchar_t back[8];
  const int m = MultiByteToWideChar(CP_ACP, 0, bytes, n, back, 8);
  return m == static_cast<int>(one.size()) && std::wstring_view(back, static_cast<std::size_t>(m)) == one;
}

bool High(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool Low(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string Utf8FromUtf16(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (High(wide[i]) && i + 1 < wide.size() && Low(wide[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(wide[i + 1]) - 0xDC00);
      ++i;
    } else if (High(wide[i]) || Low(wide[i])) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

Status TextFromWide(std::wstring_view wide, std::string& ansi, std::string& utf8,
                    std::vector<char32_t>& lost) {
  utf8.clear();
  lost.clear();
  if (Status s = ToAnsi(wide, ansi); !s.Ok()) return s;
  // ASCII is the same in every ANSI code page and in UTF-8.
  if (Ascii(wide)) return Status::Success();
  utf8 = Utf8FromUtf16(wide);
  {
    std::wstring back;
    if (Status s = FromAnsi(ansi, back); !s.Ok()) return s;
    if (back == wide) return Status::Success();
  }
  // Each character met for the first time: does the code page hold it?
  std::vector<bool> seen(0x10000, false);
  std::set<char32_t> seenPairs;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    if (c < 0x80) continue;
    if (High(c) && i + 1 < wide.size() && Low(wide[i + 1])) {
      const char32_t point = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      if (seenPairs.insert(point).second && !RoundTrips(wide.substr(i, 2))) lost.push_back(point);
      ++i;
      continue;
    }
    if (seen[c]) continue;
    seen[c] = true;
    if (High(c) || Low(c) || !RoundTrips(wide.substr(i, 1))) lost.push_back(c);
  }
  return Status::Success();
}

Status Utf8FromAnsi(const std::string& ansi, std::string& utf8) {
  utf8.clear();
  if (Ascii(ansi)) return Status::Success();
  std::wstring wide;
  if (Status s = FromAnsi(ansi, wide); !s.Ok()) return s;
  utf8 = Utf8FromUtf16(wide);
  return Status::Success();
}

}  // namespace capsmith::win32
