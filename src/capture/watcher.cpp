// The clipboard watcher: one tick every 200 ms, never two at once.
#include "app/application.h"

namespace capsmith {

void Application::Timer1_Timer() {
  // A message box or dialog inside a tick runs a nested event loop that still delivers
  // timer events: those must not start a second tick.
  if (TickRunning_ || Ended_) return;
  TickRunning_ = true;
  CaptureTick();
  TickRunning_ = false;
}

bool Application::Step(const Status& status) {
  if (status.Ok() || State_.Route == FailureRoute::Ignore) return true;
  EnterRecovery();
  return false;
}

void Application::EnterRecovery() {
  const FailureRoute route = State_.Route;
  State_.Route = FailureRoute::Ignore;
  RecoveryEntered_ = true;
  if (route == FailureRoute::TextRecovery)
    TextRecovery();
  else if (route == FailureRoute::BitmapRecovery)
    BitmapRecovery();
}

void Application::EmptyClipboardIfUnchanged() {
  Clipboard& clip = *System_->Clip;
  if (!KeepClipboard_ && clip.Generation() == ExpectedGeneration_ && clip.Formats().Any()) clip.Empty();
  ExpectedGeneration_ = clip.Generation();
}

void Application::CaptureTick() {
  Clipboard& clip = *System_->Clip;
  State_.Route = FailureRoute::Ignore;
  RecoveryEntered_ = false;
  KeepClipboard_ = false;
  // The generation first: anything that arrives after it is not emptied unseen.
  ExpectedGeneration_ = clip.Generation();
  const ClipboardFormats formats = clip.Formats();
  // Marked by its owner as not for monitors: not taken, and left for pasting.
  if (formats.Secret) return;

  std::string text;
  const bool gotText = formats.Text && clip.GetText(text).Ok();
  if (formats.Text && !gotText) KeepClipboard_ = true;  // offered but not handed over: next tick
  const bool newText = gotText && text != State_.LastCapturedText;
  if (newText) {
    TextStage(&text);
  } else if (!State_.UnwrittenTexts.empty() && State_.TextFilePath != State_.UnwrittenPath) {
    TextStage(nullptr);  // a new default was chosen: it takes what the last one refused
  }
  if (RecoveryEntered_ || Ended_) return;

  if ((IsSelected("Option2") || IsSelected("Option3")) && OffersBitmap()) {
    SaveStage();
    if (RecoveryEntered_ || Ended_) return;
  }
  if (IsSelected("Option1") || IsSelected("Option3")) PrintHeldImage();
  EmptyClipboardIfUnchanged();
}

bool Application::OffersBitmap() {
  // Looked at afresh: a secret may have arrived while a question of this tick was open.
  const ClipboardFormats formats = System_->Clip->Formats();
  return formats.Bitmap && !formats.Secret;
}

bool Application::TakeClipboardImage() {
  Clipboard& clip = *System_->Clip;
  const std::uint64_t generation = clip.Generation();
  if (HeldImage && generation == HeldGeneration_) return true;  // taken already this tick
  std::string packed;
  if (!clip.GetBitmap(packed).Ok()) {
    KeepClipboard_ = true;  // the clipboard was busy: try again next tick
    return false;
  }
  std::string why;
  std::optional<Dib> picture = Dib::FromPacked(packed, &why);
  if (!picture) {
    System_->Windows->SetText(FormId::startfrm, "Text5", "Not saved: " + why);
    return false;
  }
  HeldImage = std::move(picture);
  HeldGeneration_ = generation;
  System_->Windows->SetPicture(FormId::startfrm, "", *HeldImage);
  return true;
}

}  // namespace capsmith
