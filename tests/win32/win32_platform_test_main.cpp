// The platform tests, or with "--put-text TEXT [MARK]" another program that puts a text on
// the clipboard from a window of its own and ends (the tests start it to copy from
// outside); MARK names a registered format put beside it, as a DWORD 0.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

int PutTextAndEnd(const char* text, const char* mark) {
  HWND owner = CreateWindowExA(0, "STATIC", "another process", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  if (!owner || !OpenClipboard(owner)) return 1;
  EmptyClipboard();
  const std::size_t size = std::strlen(text) + 1;
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(data), text, size);
  GlobalUnlock(data);
  bool put = SetClipboardData(CF_TEXT, data) != nullptr;
  if (mark) {
    HGLOBAL zero = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DWORD));
    put = SetClipboardData(RegisterClipboardFormatA(mark), zero) != nullptr && put;
  }
  CloseClipboard();
  return put ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--put-text") == 0)
    return PutTextAndEnd(argv[2], argc == 4 ? argv[3] : nullptr);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
