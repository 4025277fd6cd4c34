// The platform tests, or with "--put-text TEXT" another program that puts a text on the
// clipboard from a window of its own and ends (the tests start it to copy from outside).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

int PutTextAndEnd(const char* text) {
  HWND owner = CreateWindowExA(0, "STATIC", "another process", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  if (!owner || !OpenClipboard(owner)) return 1;
  EmptyClipboard();
  const std::size_t size = std::strlen(text) + 1;
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(data), text, size);
  GlobalUnlock(data);
  const bool put = SetClipboardData(CF_TEXT, data) != nullptr;
  CloseClipboard();
  return put ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--put-text") == 0) return PutTextAndEnd(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
