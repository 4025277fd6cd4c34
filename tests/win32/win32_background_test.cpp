// Long work on a thread of its own while the user-interface thread dispatches its
// messages, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/win32/win32_background.h"

namespace capsmith::win32 {
namespace {

int Ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++Ticks; }

TEST(Win32Background, MessagesAreDispatchedWhileTheWorkRuns) {
  Win32Background aside;
  Ticks = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, CountTick);
  ASSERT_NE(timer, 0u);
  DWORD ranOn = 0;
  const DWORD started = GetTickCount();
  aside.Run([&] {
    ranOn = GetCurrentThreadId();
    Sleep(400);
  });
  const DWORD took = GetTickCount() - started;
  KillTimer(nullptr, timer);
  EXPECT_NE(ranOn, GetCurrentThreadId());
  EXPECT_GE(took, 390u);
  // A tick every 10 ms while it ran: well over a quarter of them, on a machine under load.
  EXPECT_GE(Ticks, static_cast<int>(took / 40)) << "the messages stood still for " << took << " ms";
}

TEST(Win32Background, WhatTheWorkThrowsIsThrownHere) {
  Win32Background aside;
  EXPECT_THROW(aside.Run([] { throw std::runtime_error("disk gone"); }), std::runtime_error);
}

// A WM_QUIT that arrives meanwhile is the main loop's: left for it, not lost.
TEST(Win32Background, AQuitMeanwhileIsLeftForTheMainLoop) {
  Win32Background aside;
  const DWORD ui = GetCurrentThreadId();
  aside.Run([ui] {
    PostThreadMessageA(ui, WM_QUIT, 3, 0);
    Sleep(100);
  });
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

// The main loop's own handling of a message (the dialog keys) comes first there too.
TEST(Win32Background, TheMainLoopsFilterSeesTheMessages) {
  int seen = 0;
  Win32Background aside([&seen](MSG& msg) { return msg.message == WM_USER + 7 && ++seen > 0; });
  const DWORD ui = GetCurrentThreadId();
  aside.Run([ui] {
    PostThreadMessageA(ui, WM_USER + 7, 0, 0);
    Sleep(100);
  });
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace capsmith::win32
