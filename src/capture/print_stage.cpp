// Image printing through the full-screen print surface, and its watchdog.
#include "app/application.h"

namespace capsmith {

void Application::PrintHeldImage() {
  Clipboard& clip = *System_->Clip;
  Timers& clock = *System_->Clock;
  WindowSystem& windows = *System_->Windows;
  if (OffersBitmap()) {
    clock.SetEnabled(TimerId::Timer1, false);
    clock.SetEnabled(TimerId::tim, true);
    // A failure from here on leaves the surface up and the watcher off: the watchdog
    // restores both.
    if (!TakeClipboardImage()) return;
    if (!clip.Empty().Ok()) return;
    ExpectedGeneration_ = clip.Generation();
    if (!windows.SetPicture(FormId::Form2, "Picture1", *HeldImage).Ok()) return;
    windows.Show(FormId::Form2);
    windows.Repaint(FormId::startfrm);
    if (!System_->Print->PrintForm(FormId::Form2).Ok()) return;
    windows.Hide(FormId::Form2);
  }
  clock.SetEnabled(TimerId::Timer1, true);
  clock.SetEnabled(TimerId::tim, false);
}

void Application::tim_Timer() {
  Timers& clock = *System_->Clock;
  if (!clock.IsEnabled(TimerId::tim)) return;
  System_->Windows->Hide(FormId::Form2);
  clock.SetEnabled(TimerId::Timer1, true);
  clock.SetEnabled(TimerId::tim, false);
}

}  // namespace capsmith
