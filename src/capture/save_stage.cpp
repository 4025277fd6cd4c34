// Numbered bitmap saving: BitmapBase + number + ".BMP", asking before overwriting.
#include <limits>

#include "app/application.h"

namespace capsmith {
namespace {

// The counter's next value: one more than the number it holds, or 1 if it holds none.
std::string CounterStep(const std::string& counter) {
  if (counter.empty() || counter.size() > 18) return "1";
  unsigned long long n = 0;
  for (char c : counter) {
    if (c < '0' || c > '9') return "1";
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return std::to_string(n + 1);
}

}  // namespace

void Application::SaveStage() {
  WindowSystem& windows = *System_->Windows;
  if (!TakeClipboardImage()) return;
  State_.BitmapCounter = CounterStep(State_.BitmapCounter);
  if (State_.BitmapCounter == "100") State_.BitmapCounter = "1";
  State_.Route = FailureRoute::BitmapRecovery;

  for (;;) {
    const std::string name = State_.BitmapBase + State_.BitmapCounter + ".BMP";
    std::uint64_t length = 0;
    if (!System_->Files->FileLength(name, length).Ok()) length = 0;
    if (length <= 1) break;  // 0 or 1 byte counts as absent
    const int answer = System_->Messages->Show("Do you want to overwrite to this " + name + " files?",
                                               MsgButtons::YesNoCancel, MsgIcon::Question, State_.AppTitle);
    if (answer == kAnswerYes) break;
    if (answer == kAnswerCancel) {
      End();
      return;
    }
    State_.BitmapCounter = CounterStep(State_.BitmapCounter);
  }

  const std::string name = State_.BitmapBase + State_.BitmapCounter + ".BMP";
  if (!Step(System_->Files->WriteWhole(name, {BmpFileHeader(*HeldImage), HeldImage->Packed()}))) return;
  windows.SetText(FormId::startfrm, "Text5", "Saved: " + name);
  State_.Route = FailureRoute::Ignore;
}

void Application::BitmapRecovery() {
  System_->Windows->SetState(FormId::startfrm, WindowState::Normal);
  System_->Messages->Show("Cannot find the path for .bmp file or cannot save the .bmp file!", MsgButtons::Ok,
                          MsgIcon::None, kRegisteredTitle);
  ChangeBitmapDefault();
}

}  // namespace capsmith
