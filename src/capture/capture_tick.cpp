// The clipboard watcher's tick, every 200 ms: a new text is appended to the text file, a
// picture saved as the next numbered BMP and/or printed, as the options say, and then
// the clipboard is emptied, so that every copy is taken exactly once.
//
// The road of one capture: Run() looks at the clipboard, reads the text (ReadText) and
// hands it to TextStage(), which appends it and shows "Append <file>" in the text status
// box. A failed open or write there keeps the text (KeepRefusedText) and returns
// TextRecovery(): the message, the change command, and the tick ends with the text kept
// for the next usable file. A text on disk is done: a close (or folder sync) failing
// after it is told in the status box.
#include "capture/capture_tick.h"

#include <cstdio>
#include <new>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/roles.h"
#include "identity/program_identity.h"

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

CaptureTick::CaptureTick(Platform& system, WatcherState& watcher, WatcherHost& host)
    : System_(system), Watcher_(watcher), Host_(host), Clip_(*system.Clip) {
  Watcher_.TickRunning = true;
}

CaptureTick::~CaptureTick() {
  // Nothing of a picture outlives its tick: a gigabyte held until the next picture
  // would be held for nothing.
  Watcher_.HeldImage.reset();
  Watcher_.TickRunning = false;
}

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

  KeptTexts& kept = Watcher_.Kept;
  // The copy whose text was taken last, still there: it is that text, unread.
  const bool known = formats.Text && Watcher_.Seen.TextTaken.Is(LookedAt_);
  std::optional<ClipboardText> text;
  if (formats.Text && !known) text = ReadText();
  const bool taken = text.has_value();
  if (taken) Watcher_.Seen.TextTaken.Set(LookedAt_);
  if (taken && (text->Bytes != Watcher_.LastCapturedText || text->Utf8 != Watcher_.LastCapturedUtf8)) {
    if (TextStage(std::move(text), Refusal::Told) != StageOutcome::WentOn) return;
  } else if (const KeptTexts::Attempt attempt = kept.NextAttempt(Host_.TextFilePath());
             attempt != KeptTexts::Attempt::None) {
    const Refusal onRefusal = attempt == KeptTexts::Attempt::Again ? Refusal::Quiet : Refusal::Told;
    if (TextStage(std::nullopt, onRefusal) != StageOutcome::WentOn) return;
  }
  // The newest text that no file has taken stays on the clipboard until one does.
  if ((known || taken) && kept.NewestIs(Watcher_.LastCapturedText, Watcher_.LastCapturedUtf8))
    KeepClipboard_ = true;

  const bool saveChosen = windows.IsSelected(role::kSaveOption) || windows.IsSelected(role::kBothOption);
  const bool printChosen = windows.IsSelected(role::kPrintOption) || windows.IsSelected(role::kBothOption);
  // A picture saved or printed already, left on the clipboard (beside a text no file has
  // taken yet, or one that could not be read): not saved or printed again while it stays.
  const bool pictureDone = Watcher_.Seen.PictureDone.Is(LookedAt_);
  PictureSettled_ = pictureDone;
  if (saveChosen && !pictureDone && OffersPicture()) {
    if (SaveStage() != StageOutcome::WentOn) return;
  }
  if (printChosen && !pictureDone) PrintStage();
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
  const bool pending = (KeepClipboard_ && !leftAsItIs) || !Watcher_.Kept.Empty() || Watcher_.PrintUnderWay;
  if (foundNothing && !pending && Clip_.Generation() == LookedAt_) clock.Sleep(TimerId::Timer1);
}

std::optional<ClipboardText> CaptureTick::ReadText() {
  std::optional<ClipboardText> text(std::in_place);
  Status read;
  try {
    read = Clip_.ReadText(*text);
  } catch (const std::bad_alloc&) {
    read = OutOfMemory();
  }
  if (read.Ok()) return text;
  text.reset();  // whatever came of it goes at once
  // Offered but not handed over: left there for the next tick.
  KeepClipboard_ = true;
  ReadFailed_ = true;
  NotCaptured(CopyPart::Text, read.Description);
  return std::nullopt;
}

void CaptureTick::NotCaptured(CopyPart part, const std::string& why) {
  const bool picture = part == CopyPart::Picture;
  CopyMark& told = picture ? Watcher_.Seen.PictureNotCaptured : Watcher_.Seen.TextNotCaptured;
  if (told.Is(LookedAt_)) return;  // said once for this copy
  told.Set(LookedAt_);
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

StageOutcome CaptureTick::TextStage(std::optional<ClipboardText> newText, Refusal onRefusal) {
  Timers& clock = *System_.Clock;
  KeptTexts& kept = Watcher_.Kept;
  // Replaced before the file is written, so it holds the new text even when that fails.
  // Through a temporary: assigning a short text would keep a big one's buffer.
  const bool isNew = newText.has_value();
  std::vector<char32_t> newLost;
  if (isNew) {
    std::string(std::move(newText->Bytes)).swap(Watcher_.LastCapturedText);
    std::string(std::move(newText->Utf8)).swap(Watcher_.LastCapturedUtf8);
    newLost = std::move(newText->Lost);
    newText.reset();
  }
  clock.SwitchOff(TimerId::Timer1);

  // A text that has a UTF-8 form beside the code page's goes into a file begun as UTF-8
  // in that form; everywhere else, the code page's form, as the file has always had.
  bool unicode = isNew && !Watcher_.LastCapturedUtf8.empty();
  for (const ClipboardText& t : kept.Texts()) unicode = unicode || !t.Utf8.empty();
  const bool utf8File = unicode && BeginsAsUtf8(Host_.TextFilePath());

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
  if (isNew) add(Watcher_.LastCapturedText, Watcher_.LastCapturedUtf8, newLost);

  Status written = System_.Files->OpenAppend(Host_.TextFilePath(), TextFile_);
  if (written.Ok()) written = TextFile_->WritePieces(block);
  if (!written.Written()) {
    TextFile_.reset();
    if (isNew) KeepRefusedText(std::move(newLost), written);
    return TextRecovery(onRefusal);
  }
  // On disk from here on: a step that fails after it is told, and nothing is written twice.
  const Status closed = TextFile_->Close();
  TextFile_.reset();
  const std::string& path = Host_.TextFilePath();
  if (!kept.Empty()) {
    System_.Tell(CountOfTexts(kept.Count()) + " kept for a text file written to " + path);
    kept.Written();
  }
  System_.Windows->SetText(
      role::kTextStatus,
      "Append " + path + AfterWriteNote(written.Ok() ? closed : written) + LostNote(replaced));
  clock.SwitchOn(TimerId::Timer1);
  return StageOutcome::WentOn;
}

void CaptureTick::KeepRefusedText(std::vector<char32_t> lost, const Status& failed) {
  // Kept until a file takes it, and on disk from now on: a failed append loses nothing.
  KeptTexts& kept = Watcher_.Kept;
  ClipboardText text;
  text.Bytes = Watcher_.LastCapturedText;
  text.Utf8 = Watcher_.LastCapturedUtf8;
  text.Lost = std::move(lost);
  const std::string refused =
      "a text could not be written to " + Host_.TextFilePath() + " (" + failed.Description + ")";
  if (kept.Keep(std::move(text))) {
    System_.Tell(refused + "; it is kept in " + kept.File() + " until a text file takes it");
  } else {
    const std::string why = "no file could keep it either (" + kept.StoreFailure().Description + ")";
    System_.Tell(refused + "; " + why + ": it is held in memory and on the clipboard");
    System_.Windows->SetText(role::kTextStatus, "Not kept on disk: " + why);
  }
}

StageOutcome CaptureTick::TextRecovery(Refusal onRefusal) {
  Timers& clock = *System_.Clock;
  if (onRefusal == Refusal::Quiet) {
    // Only the kept texts, again where they failed before: the user has been told of
    // this file already, and is told again with the next capture, not five times a second.
    clock.SwitchOn(TimerId::Timer1);
    return StageOutcome::WentOn;
  }
  Watcher_.Kept.RefusedBy(Host_.TextFilePath());
  System_.Windows->SetState(FormId::startfrm, WindowState::Normal);
  System_.Messages->ShowOk("Cannot find the path for .txt file or cannot open the text file!", MsgIcon::None,
                           kRegisteredTitle);
  Host_.ChangeTextDefault();
  clock.SwitchOn(TimerId::Timer1);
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
  if (PictureGeneration_ == generation) return true;  // taken already this tick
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
    NotCaptured(CopyPart::Picture, read.Description);
    return false;
  }
  if (!picture) {
    System_.Windows->SetText(role::kBitmapStatus, "Not saved: " + why);
    return false;
  }
  Watcher_.HeldImage = std::move(picture);
  PictureGeneration_ = generation;
  // Shown as the main window's background, where it peeps through the seams; the window
  // keeps only the corner it can show, so the picture itself is let go with the tick. A
  // window that cannot show it changes nothing else: the seams stay as they were.
  static_cast<void>(System_.Windows->SetPicture(FormId::startfrm, "", *Watcher_.HeldImage));
  return true;
}

StageOutcome CaptureTick::SaveStage() {
  if (!TakePicture()) return StageOutcome::WentOn;
  std::string& counter = Host_.BitmapCounter();
  counter = CounterStep(counter);
  // The wrap is tested only here, once per capture, and only on exactly 100: answering
  // No at 99 below runs on to 100, 101, ... on purpose.
  if (counter == "100") counter = "1";

  for (;;) {
    const std::string name = Host_.BitmapBase() + counter + ".BMP";
    std::uint64_t length = 0;
    // Under ignore: a length that cannot be read counts as 0, as a missing file's.
    if (!System_.Files->FileLength(name, length).Ok()) length = 0;
    if (length <= 1) break;  // 0 or 1 byte counts as absent
    const MsgAnswer answer =
        System_.Messages->Show("Do you want to overwrite to this " + name + " files?",
                               MsgButtons::YesNoCancel, MsgIcon::Question, Host_.AppTitle());
    if (answer == MsgAnswer::Yes) break;
    if (answer == MsgAnswer::Cancel) {
      Host_.End();
      return StageOutcome::Ended;
    }
    counter = CounterStep(counter);
  }

  const std::string name = Host_.BitmapBase() + counter + ".BMP";
  const Dib& picture = *Watcher_.HeldImage;
  // Written from the picture's own rows, away from the window, which goes on answering.
  // What a menu command does meanwhile cannot reach this write: its name, its picture
  // and the tick's order are fixed here (no other tick starts until this one ends).
  const std::string header = BmpFileHeader(picture);
  Status written;
  System_.RunAside([&] { written = System_.Files->WriteWhole(name, {header, picture.Packed()}); });
  if (Host_.Ended()) return StageOutcome::Ended;  // E&xit meanwhile
  // Saved once it is in place, whatever failed after that: not saved again as a new number.
  if (!written.Written()) return BitmapRecovery();
  SavedAs_ = "Saved: " + name + AfterWriteNote(written);
  System_.Windows->SetText(role::kBitmapStatus, *SavedAs_);
  Watcher_.Seen.PictureDone.Set(*PictureGeneration_);
  return StageOutcome::WentOn;
}

StageOutcome CaptureTick::BitmapRecovery() {
  // The picture stays on the clipboard and the counter at the number that failed: the
  // next tick tries again with whatever base the user chooses now.
  System_.Windows->SetState(FormId::startfrm, WindowState::Normal);
  System_.Messages->ShowOk("Cannot find the path for .bmp file or cannot save the .bmp file!", MsgIcon::None,
                           kRegisteredTitle);
  Host_.ChangeBitmapDefault();
  return StageOutcome::Recovered;
}

// ---- The print stage

void CaptureTick::PrintStage() {
  Timers& clock = *System_.Clock;
  WindowSystem& windows = *System_.Windows;
  if (OffersPicture()) {
    // A picture that could not be printed stays, said once, and is not tried again
    // while it stays: the watchdog would only bring the surface up once more.
    if (Watcher_.Seen.NotPrinted.Is(Clip_.Generation())) {
      KeepClipboard_ = KeepClipboard_ || !SavedAs_;
      PictureSettled_ = true;
      return;
    }
    clock.SwitchOff(TimerId::Timer1);
    clock.SwitchOn(TimerId::tim);
    // A failure from here on leaves the surface up and the watcher off: the watchdog
    // restores both.
    Watcher_.PrintUnderWay = true;
    if (!TakePicture()) return;
    Status printed = windows.SetPicture(role::kPrintPicture, *Watcher_.HeldImage);
    if (printed.Ok()) {
      windows.Show(FormId::Form2);
      windows.Repaint(FormId::startfrm);
      printed = System_.Print->PrintForm(FormId::Form2);
    }
    if (!printed.Ok()) {
      NotPrinted(printed.Description);
      return;
    }
    Watcher_.Seen.PictureDone.Set(*PictureGeneration_);
    windows.Hide(FormId::Form2);
    // Hidden, the surface needs its picture no more.
    windows.ClearPicture(role::kPrintPicture);
  }
  clock.SwitchOn(TimerId::Timer1);
  clock.SwitchOff(TimerId::tim);
  Watcher_.PrintUnderWay = false;
}

void CaptureTick::NotPrinted(const std::string& why) {
  Watcher_.Seen.NotPrinted.Set(*PictureGeneration_);
  // Printed nowhere and saved nowhere: it stays on the clipboard. Saved, it is emptied
  // as any capture.
  if (!SavedAs_) KeepClipboard_ = true;
  const std::string said = "Not printed: " + why;
  System_.Windows->SetText(role::kBitmapStatus, SavedAs_ ? *SavedAs_ + ". " + said : said);
}

void PrintWatchdog(Platform& system, WatcherState& watcher) {
  if (!watcher.PrintUnderWay) return;
  system.Windows->Hide(FormId::Form2);
  system.Windows->ClearPicture(role::kPrintPicture);
  system.Clock->SwitchOn(TimerId::Timer1);
  system.Clock->SwitchOff(TimerId::tim);
  watcher.PrintUnderWay = false;
}

// ---- The end of the tick

void CaptureTick::EmptyClipboardIfUnchanged() {
  if (KeepClipboard_ || Clip_.Generation() != LookedAt_ || !Clip_.Formats().Any()) return;
  // Under ignore: a copy that could not be emptied is found again by the next tick, which
  // knows what it took of it already (WatcherState::Seen) and tries to empty it again.
  static_cast<void>(Clip_.Empty());
}

}  // namespace capsmith
