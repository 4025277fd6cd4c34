// The clipboard watcher's tick, every 200 ms: a new text is appended to the text file, a
// picture saved as the next numbered BMP and/or printed, as the options say, and then
// the clipboard is emptied, so that every copy is taken exactly once.
//
// The road of one capture: Run() looks at the clipboard, reads the text (ReadText) and
// hands it to TextStage(), which appends it and shows "Append <file>" in the text status
// box. A failed open or write there returns TextRecovery(): the message, the change
// command, and the tick ends with the text kept for the next usable file. A text on disk
// is done: a close (or folder sync) failing after it is told in the status box.
#include "capture/capture_tick.h"

#include <new>
#include <vector>

#include "app/application.h"
#include "capture/dib.h"

namespace capsmith {
namespace {

constexpr int kOutOfMemoryCode = 7;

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

Status OutOfMemory() { return Status::Failure(kOutOfMemoryCode, "there is not enough memory for it"); }

// What a status box adds when a write is done but a step after it failed.
std::string AfterWriteNote(const Status& written) {
  return written.Ok() ? std::string() : " (written; " + written.Description + ")";
}

}  // namespace

CaptureTick::CaptureTick(Application& app)
    : App_(app), System_(*app.System_), State_(app.State_), Clip_(*app.System_->Clip) {}

void CaptureTick::Run() {
  WindowSystem& windows = *System_.Windows;
  // The generation first: anything that arrives after it is not emptied unseen.
  LookedAt_ = Clip_.Generation();
  const ClipboardFormats formats = Clip_.Formats();
  // A new copy arrived while we looked: what we saw may not be what is there, and the
  // new one has not been checked for the secret mark. The next tick looks again.
  if (Clip_.Generation() != LookedAt_) return;
  // Marked by its owner as not for monitors: not taken, and left for pasting.
  if (formats.Secret) {
    SleepIfIdle({});  // nothing that can be taken
    return;
  }

  std::string text;
  const bool gotText = formats.Text && ReadText(text);
  if (gotText && text != State_.LastCapturedText) {
    if (TextStage(&text) != StageOutcome::WentOn) return;
  } else if (!State_.UnwrittenTexts.empty() &&
             (State_.RetryUnwritten || State_.TextFilePath != State_.UnwrittenPath)) {
    // Tried again once after the recovery (the user may have made room), and whenever a
    // new default has been chosen since the last one refused them.
    State_.RetryUnwritten = false;
    if (TextStage(nullptr) != StageOutcome::WentOn) return;
  }

  const bool saveChosen = windows.IsSelected(role::kSaveOption) || windows.IsSelected(role::kBothOption);
  const bool printChosen = windows.IsSelected(role::kPrintOption) || windows.IsSelected(role::kBothOption);
  if (saveChosen && OffersPicture()) {
    if (SaveStage() != StageOutcome::WentOn) return;
  }
  if (printChosen) PrintStage();
  EmptyClipboardIfUnchanged();
  SleepIfIdle(formats);
}

void CaptureTick::SleepIfIdle(const ClipboardFormats& found) {
  // Only where every change is told: the first one wakes the watcher, and its tick comes
  // on the timer's own grid, when it would have come anyway.
  Timers& clock = *System_.Clock;
  if (!Clip_.TellsEveryChange()) return;
  // A copy left after a failed read, whose every part was tried: where the clipboard will
  // not hand it over without a change, looking again five times a second would only find
  // the same failure (and save a picture it gave again and again).
  const bool leftAsItIs = KeepClipboard_ && !Clip_.RetriesFailedReads() && (!found.Bitmap || PictureTried_);
  const bool foundNothing = (!found.Text && !found.Bitmap && !found.Other) || leftAsItIs;
  const bool pending = (KeepClipboard_ && !leftAsItIs) || !State_.UnwrittenTexts.empty() ||
                       !clock.IsEnabled(TimerId::Timer1) || clock.IsEnabled(TimerId::tim);
  if (foundNothing && !pending && Clip_.Generation() == LookedAt_) clock.SetAsleep(TimerId::Timer1, true);
}

bool CaptureTick::ReadText(std::string& text) {
  Status read;
  try {
    read = Clip_.GetText(text);
  } catch (const std::bad_alloc&) {
    read = OutOfMemory();
  }
  if (read.Ok()) return true;
  std::string().swap(text);
  // Offered but not handed over: left there for the next tick.
  KeepClipboard_ = true;
  NotCaptured(false, read.Description);
  return false;
}

void CaptureTick::NotCaptured(bool picture, const std::string& why) {
  std::uint64_t& told = picture ? App_.PictureNotCapturedGeneration_ : App_.TextNotCapturedGeneration_;
  if (told == LookedAt_) return;  // said once for this copy
  told = LookedAt_;
  System_.Windows->SetText(picture ? role::kBitmapStatus : role::kTextStatus, "Not captured: " + why);
}

// ---- The text stage

StageOutcome CaptureTick::TextStage(std::string* newText) {
  Timers& clock = *System_.Clock;
  // Replaced before the file is written, so it holds the new text even when that fails.
  // Through a temporary: assigning a short text would keep a big one's buffer.
  if (newText) std::string(std::move(*newText)).swap(State_.LastCapturedText);
  clock.SetEnabled(TimerId::Timer1, false);

  // The texts an earlier append could not write go first, each followed by CR LF, then
  // the new one: one write, so that it lands whole or not at all.
  static const std::string kLineEnd = "\r\n";
  std::vector<std::string_view> block;
  for (const std::string& unwritten : State_.UnwrittenTexts) block.insert(block.end(), {unwritten, kLineEnd});
  if (newText) block.insert(block.end(), {State_.LastCapturedText, kLineEnd});

  const bool isNew = newText != nullptr;
  if (!System_.Files->OpenAppend(State_.TextFilePath, TextFile_).Ok()) return TextRecovery(isNew);
  const Status written = TextFile_->WritePieces(block);
  if (!written.Written()) return TextRecovery(isNew);
  // On disk from here on: a step that fails after it is told, and nothing is written twice.
  const Status closed = TextFile_->Close();
  TextFile_.reset();
  State_.UnwrittenTexts.clear();
  System_.Windows->SetText(role::kTextStatus,
                           "Append " + State_.TextFilePath + AfterWriteNote(written.Ok() ? closed : written));
  clock.SetEnabled(TimerId::Timer1, true);
  return StageOutcome::WentOn;
}

StageOutcome CaptureTick::TextRecovery(bool keepNewText) {
  TextFile_.reset();
  // Kept until a file takes it: a failed append loses nothing.
  if (keepNewText) State_.UnwrittenTexts.push_back(State_.LastCapturedText);
  if (!keepNewText && State_.TextFilePath == State_.UnwrittenPath) {
    // Only the kept texts, again where they failed before: the user has been told of
    // this path already, and is told again with the next capture, not five times a second.
    System_.Clock->SetEnabled(TimerId::Timer1, true);
    return StageOutcome::WentOn;
  }
  State_.UnwrittenPath = State_.TextFilePath;
  State_.RetryUnwritten = true;
  System_.Windows->SetState(FormId::startfrm, WindowState::Normal);
  System_.Messages->Show("Cannot find the path for .txt file or cannot open the text file!", MsgButtons::Ok,
                         MsgIcon::None, kRegisteredTitle);
  App_.ChangeTextDefault();
  System_.Clock->SetEnabled(TimerId::Timer1, true);
  return StageOutcome::Recovered;
}

// ---- The save stage

bool CaptureTick::OffersPicture() {
  // Looked at afresh: a secret may have arrived while a question of this tick was open.
  const ClipboardFormats formats = Clip_.Formats();
  return formats.Bitmap && !formats.Secret;
}

bool CaptureTick::TakePicture() {
  const std::uint64_t generation = Clip_.Generation();
  if (PictureTaken_ && generation == PictureGeneration_) return true;  // taken already this tick
  PictureTried_ = true;
  std::string packed;
  Status read;
  std::string why;
  std::optional<Dib> picture;
  try {
    read = Clip_.GetBitmap(packed);
    // The picture keeps the very bytes the clipboard handed over: no second copy.
    if (read.Ok()) picture = Dib::Take(std::move(packed), &why);
  } catch (const std::bad_alloc&) {
    read = OutOfMemory();
  }
  std::string().swap(packed);
  if (!read.Ok()) {
    KeepClipboard_ = true;  // offered but not handed over: the next tick tries again
    NotCaptured(true, read.Description);
    return false;
  }
  if (!picture) {
    System_.Windows->SetText(role::kBitmapStatus, "Not saved: " + why);
    return false;
  }
  App_.HeldImage = std::move(picture);
  PictureTaken_ = true;
  PictureGeneration_ = generation;
  // Shown as the main window's background, where it peeps through the seams; the window
  // keeps only the corner it can show, so the picture itself is let go with the tick.
  System_.Windows->SetPicture(FormId::startfrm, "", *App_.HeldImage);
  return true;
}

StageOutcome CaptureTick::SaveStage() {
  if (!TakePicture()) return StageOutcome::WentOn;
  State_.BitmapCounter = CounterStep(State_.BitmapCounter);
  // The wrap is tested only here, once per capture, and only on exactly 100: answering
  // No at 99 below runs on to 100, 101, ... on purpose.
  if (State_.BitmapCounter == "100") State_.BitmapCounter = "1";

  for (;;) {
    const std::string name = State_.BitmapBase + State_.BitmapCounter + ".BMP";
    std::uint64_t length = 0;
    if (!System_.Files->FileLength(name, length).Ok()) length = 0;
    if (length <= 1) break;  // 0 or 1 byte counts as absent
    const int answer = System_.Messages->Show("Do you want to overwrite to this " + name + " files?",
                                              MsgButtons::YesNoCancel, MsgIcon::Question, State_.AppTitle);
    if (answer == kAnswerYes) break;
    if (answer == kAnswerCancel) {
      App_.End();
      return StageOutcome::Ended;
    }
    State_.BitmapCounter = CounterStep(State_.BitmapCounter);
  }

  const std::string name = State_.BitmapBase + State_.BitmapCounter + ".BMP";
  const Dib& picture = *App_.HeldImage;
  // Written from the picture's own rows, away from the window, which goes on answering.
  // What a menu command does meanwhile cannot reach this write: its name, its picture
  // and the tick's order are fixed here (no other tick starts until this one ends).
  const std::string header = BmpFileHeader(picture);
  Status saved;
  App_.RunAside([&] { saved = System_.Files->WriteWhole(name, {header, picture.Packed()}); });
  if (App_.Ended()) return StageOutcome::Ended;  // E&xit meanwhile
  // Saved once it is in place, whatever failed after that: not saved again as a new number.
  if (!saved.Written()) return BitmapRecovery();
  System_.Windows->SetText(role::kBitmapStatus, "Saved: " + name + AfterWriteNote(saved));
  return StageOutcome::WentOn;
}

StageOutcome CaptureTick::BitmapRecovery() {
  // The picture stays on the clipboard and the counter at the number that failed: the
  // next tick tries again with whatever base the user chooses now.
  System_.Windows->SetState(FormId::startfrm, WindowState::Normal);
  System_.Messages->Show("Cannot find the path for .bmp file or cannot save the .bmp file!", MsgButtons::Ok,
                         MsgIcon::None, kRegisteredTitle);
  App_.ChangeBitmapDefault();
  return StageOutcome::Recovered;
}

// ---- The print stage

void CaptureTick::PrintStage() {
  Timers& clock = *System_.Clock;
  WindowSystem& windows = *System_.Windows;
  if (OffersPicture()) {
    clock.SetEnabled(TimerId::Timer1, false);
    clock.SetEnabled(TimerId::tim, true);
    // A failure from here on leaves the surface up and the watcher off: the watchdog
    // restores both.
    if (!TakePicture()) return;
    if (!Clip_.Empty().Ok()) return;
    LookedAt_ = Clip_.Generation();
    if (!windows.SetPicture(role::kPrintPicture, *App_.HeldImage).Ok()) return;
    windows.Show(FormId::Form2);
    windows.Repaint(FormId::startfrm);
    if (!System_.Print->PrintForm(FormId::Form2).Ok()) return;
    windows.Hide(FormId::Form2);
    // Hidden, the surface needs its picture no more.
    windows.ClearPicture(role::kPrintPicture);
  }
  clock.SetEnabled(TimerId::Timer1, true);
  clock.SetEnabled(TimerId::tim, false);
}

// ---- The end of the tick

void CaptureTick::EmptyClipboardIfUnchanged() {
  if (!KeepClipboard_ && Clip_.Generation() == LookedAt_ && Clip_.Formats().Any()) Clip_.Empty();
}

}  // namespace capsmith
