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

#include <cstdio>
#include <new>
#include <set>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "capture/dib.h"
#include "capture/kept_texts.h"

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

  KeptTexts& kept = App_.Kept_;
  // The copy whose text was taken last, still there: it is that text, unread.
  const bool known = formats.Text && App_.TextGeneration_ == LookedAt_;
  ClipboardText text;
  const bool gotText = formats.Text && !known && ReadText(text);
  if (gotText) App_.TextGeneration_ = LookedAt_;
  if (gotText && (text.Bytes != State_.LastCapturedText || text.Utf8 != State_.LastCapturedUtf8)) {
    if (TextStage(&text) != StageOutcome::WentOn) return;
  } else if (!kept.Empty() && (State_.RetryUnwritten || State_.TextFilePath != State_.UnwrittenPath)) {
    // Tried again once after the recovery (the user may have made room), and whenever a
    // new default has been chosen since the last one refused them.
    State_.RetryUnwritten = false;
    if (TextStage(nullptr) != StageOutcome::WentOn) return;
  }
  // The newest text that no file has taken stays on the clipboard until one does.
  if ((known || gotText) && kept.NewestIs(State_.LastCapturedText, State_.LastCapturedUtf8))
    KeepClipboard_ = true;

  const bool saveChosen = windows.IsSelected(role::kSaveOption) || windows.IsSelected(role::kBothOption);
  const bool printChosen = windows.IsSelected(role::kPrintOption) || windows.IsSelected(role::kBothOption);
  // A picture saved or printed already, left on the clipboard with a text no file has
  // taken yet: not saved or printed again while it stays.
  const bool pictureDone = App_.PictureDoneGeneration_ == LookedAt_;
  PictureSettled_ = pictureDone;
  bool saved = false;
  if (saveChosen && !pictureDone && OffersPicture()) {
    if (SaveStage(saved) != StageOutcome::WentOn) return;
  }
  if (printChosen && !pictureDone) PrintStage(saved);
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
  // the same failure (and save a picture it gave again and again). A picture that was not
  // printed is not tried again while it stays either.
  const bool readsStand = !ReadFailed_ || !Clip_.RetriesFailedReads();
  const bool leftAsItIs = KeepClipboard_ && readsStand && (!found.Bitmap || PictureTried_ || PictureSettled_);
  const bool foundNothing = (!found.Text && !found.Bitmap && !found.Other) || leftAsItIs;
  const bool pending = (KeepClipboard_ && !leftAsItIs) || !App_.Kept_.Empty() ||
                       !clock.IsEnabled(TimerId::Timer1) || clock.IsEnabled(TimerId::tim);
  if (foundNothing && !pending && Clip_.Generation() == LookedAt_) clock.SetAsleep(TimerId::Timer1, true);
}

bool CaptureTick::ReadText(ClipboardText& text) {
  Status read;
  try {
    read = Clip_.ReadText(text);
  } catch (const std::bad_alloc&) {
    read = OutOfMemory();
  }
  if (read.Ok()) return true;
  std::string().swap(text.Bytes);
  std::string().swap(text.Utf8);
  text.Lost.clear();
  // Offered but not handed over: left there for the next tick.
  KeepClipboard_ = true;
  ReadFailed_ = true;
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

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// How many of the characters a code page lacked the status box names.
constexpr std::size_t kLostNamed = 8;

std::string CodePointName(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

// What the status box adds to "Append <file>" when the code page's form of a text
// lacked some of its characters.
std::string LostNote(const std::vector<char32_t>& lost) {
  if (lost.empty()) return {};
  std::string note = " (" + std::to_string(lost.size()) + (lost.size() == 1 ? " character" : " characters") +
                     " the system's code page lacks replaced:";
  for (std::size_t i = 0; i < lost.size() && i < kLostNamed; ++i) note += " " + CodePointName(lost[i]);
  if (lost.size() > kLostNamed) note += " and " + std::to_string(lost.size() - kLostNamed) + " more";
  return note + "; to keep them, use a text file begun as UTF-8, as Notepad saves it)";
}

}  // namespace

bool CaptureTick::BeginsAsUtf8(const std::string& path) {
  // The byte-order mark a UTF-8 file begins with, as Notepad writes it.
  std::string head;
  return System_.Files->ReadUpTo(path, 3, head).Ok() && head == "\xEF\xBB\xBF";
}

StageOutcome CaptureTick::TextStage(ClipboardText* newText) {
  Timers& clock = *System_.Clock;
  KeptTexts& kept = App_.Kept_;
  // Replaced before the file is written, so it holds the new text even when that fails.
  // Through a temporary: assigning a short text would keep a big one's buffer.
  std::vector<char32_t> newLost;
  if (newText) {
    std::string(std::move(newText->Bytes)).swap(State_.LastCapturedText);
    std::string(std::move(newText->Utf8)).swap(State_.LastCapturedUtf8);
    newLost = std::move(newText->Lost);
  }
  clock.SetEnabled(TimerId::Timer1, false);

  // A text that has a UTF-8 form beside the code page's goes into a file begun as UTF-8
  // in that form; everywhere else, the code page's form, as the file has always had.
  bool unicode = newText && !State_.LastCapturedUtf8.empty();
  for (const ClipboardText& t : kept.Texts()) unicode = unicode || !t.Utf8.empty();
  const bool utf8File = unicode && BeginsAsUtf8(State_.TextFilePath);

  // The texts an earlier append could not write go first, each followed by CR LF, then
  // the new one: one write, so that it lands whole or not at all.
  std::vector<std::string_view> block;
  std::vector<char32_t> replaced;
  std::set<char32_t> seen;
  const auto add = [&](const std::string& bytes, const std::string& utf8, const std::vector<char32_t>& lost) {
    if (utf8File && !utf8.empty()) {
      block.insert(block.end(), {utf8, kLineEnd});
      return;
    }
    block.insert(block.end(), {bytes, kLineEnd});
    for (char32_t c : lost)
      if (seen.insert(c).second) replaced.push_back(c);
  };
  for (const ClipboardText& t : kept.Texts()) add(t.Bytes, t.Utf8, t.Lost);
  if (newText) add(State_.LastCapturedText, State_.LastCapturedUtf8, newLost);

  const bool isNew = newText != nullptr;
  Status failed = System_.Files->OpenAppend(State_.TextFilePath, TextFile_);
  if (!failed.Ok()) return TextRecovery(isNew, std::move(newLost), failed);
  const Status written = TextFile_->WritePieces(block);
  if (!written.Written()) return TextRecovery(isNew, std::move(newLost), written);
  // On disk from here on: a step that fails after it is told, and nothing is written twice.
  const Status closed = TextFile_->Close();
  TextFile_.reset();
  if (!kept.Empty()) {
    App_.Tell(Application::CountOfTexts(kept.Count()) + " kept for a text file written to " +
              State_.TextFilePath);
    kept.Written();
  }
  System_.Windows->SetText(
      role::kTextStatus,
      "Append " + State_.TextFilePath + AfterWriteNote(written.Ok() ? closed : written) + LostNote(replaced));
  clock.SetEnabled(TimerId::Timer1, true);
  return StageOutcome::WentOn;
}

StageOutcome CaptureTick::TextRecovery(bool keepNewText, std::vector<char32_t> lost, const Status& failed) {
  TextFile_.reset();
  if (keepNewText) {
    // Kept until a file takes it, and on disk from now on: a failed append loses nothing.
    KeptTexts& kept = App_.Kept_;
    ClipboardText text;
    text.Bytes = State_.LastCapturedText;
    text.Utf8 = State_.LastCapturedUtf8;
    text.Lost = std::move(lost);
    const std::string refused =
        "a text could not be written to " + State_.TextFilePath + " (" + failed.Description + ")";
    if (kept.Keep(std::move(text))) {
      App_.Tell(refused + "; it is kept in " + kept.File() + " until a text file takes it");
    } else {
      const std::string why = "no file could keep it either (" + kept.StoreFailure().Description + ")";
      App_.Tell(refused + "; " + why + ": it is held in memory and on the clipboard");
      System_.Windows->SetText(role::kTextStatus, "Not kept on disk: " + why);
    }
  }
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
    ReadFailed_ = true;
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

StageOutcome CaptureTick::SaveStage(bool& saved) {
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
  Status written;
  App_.RunAside([&] { written = System_.Files->WriteWhole(name, {header, picture.Packed()}); });
  if (App_.Ended()) return StageOutcome::Ended;  // E&xit meanwhile
  // Saved once it is in place, whatever failed after that: not saved again as a new number.
  if (!written.Written()) return BitmapRecovery();
  SavedAs_ = "Saved: " + name + AfterWriteNote(written);
  System_.Windows->SetText(role::kBitmapStatus, SavedAs_);
  saved = true;
  App_.PictureDoneGeneration_ = PictureGeneration_;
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

void CaptureTick::PrintStage(bool saved) {
  Timers& clock = *System_.Clock;
  WindowSystem& windows = *System_.Windows;
  if (OffersPicture()) {
    // A picture that could not be printed stays, said once, and is not tried again
    // while it stays: the watchdog would only bring the surface up once more.
    if (Clip_.Generation() == App_.NotPrintedGeneration_) {
      KeepClipboard_ = KeepClipboard_ || !saved;
      PictureSettled_ = true;
      return;
    }
    clock.SetEnabled(TimerId::Timer1, false);
    clock.SetEnabled(TimerId::tim, true);
    // A failure from here on leaves the surface up and the watcher off: the watchdog
    // restores both.
    if (!TakePicture()) return;
    Status printed = windows.SetPicture(role::kPrintPicture, *App_.HeldImage);
    if (printed.Ok()) {
      windows.Show(FormId::Form2);
      windows.Repaint(FormId::startfrm);
      printed = System_.Print->PrintForm(FormId::Form2);
    }
    if (!printed.Ok()) {
      NotPrinted(saved, printed.Description);
      return;
    }
    App_.PictureDoneGeneration_ = PictureGeneration_;
    windows.Hide(FormId::Form2);
    // Hidden, the surface needs its picture no more.
    windows.ClearPicture(role::kPrintPicture);
  }
  clock.SetEnabled(TimerId::Timer1, true);
  clock.SetEnabled(TimerId::tim, false);
}

void CaptureTick::NotPrinted(bool saved, const std::string& why) {
  App_.NotPrintedGeneration_ = PictureGeneration_;
  // Printed nowhere and saved nowhere: it stays on the clipboard. Saved, it is emptied
  // as any capture.
  if (!saved) KeepClipboard_ = true;
  const std::string said = "Not printed: " + why;
  System_.Windows->SetText(role::kBitmapStatus, saved ? SavedAs_ + ". " + said : said);
}

// ---- The end of the tick

void CaptureTick::EmptyClipboardIfUnchanged() {
  if (!KeepClipboard_ && Clip_.Generation() == LookedAt_ && Clip_.Formats().Any()) Clip_.Empty();
}

}  // namespace capsmith
