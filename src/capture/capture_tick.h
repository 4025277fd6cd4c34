#pragma once
// One tick of the clipboard watcher, as a pipeline: look at the clipboard, then the text
// stage, the save stage and the print stage, then empty what was looked at. The object
// lives for one tick and owns that tick's state; what lasts between ticks is the
// watcher's (WatcherState), and what the tick needs of the program around it comes
// through WatcherHost.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/watcher_state.h"
#include "platform/platform.h"

namespace capsmith {

// What a tick needs of the program around it, and no more: the defaults it writes to as
// they stand now (a change command may change them while the tick runs), the counter it
// steps, the title of its question, the change commands its recoveries open, and the
// program's end.
class WatcherHost {
 public:
  virtual const std::string& TextFilePath() const = 0;
  virtual const std::string& BitmapBase() const = 0;
  // BitmapCounter: the number of the picture file last written, stepped by the save stage.
  virtual std::string& BitmapCounter() = 0;
  virtual const std::string& AppTitle() const = 0;
  // The recoveries' change commands (ChangeTextDefault, ChangeBitmapDefault).
  virtual void ChangeTextDefault() = 0;
  virtual void ChangeBitmapDefault() = 0;
  // Cancel to the overwrite question: the program ends at once.
  virtual void End() = 0;
  // The program is ending (E&xit chosen while a picture was written): the tick stops.
  virtual bool Ended() const = 0;

 protected:
  ~WatcherHost() = default;
};

// How a stage ended, which decides whether the tick goes on.
enum class StageOutcome {
  WentOn,     // the next stage runs
  Recovered,  // the stage's recovery ran (message, change command): the tick ends
  Ended,      // the program is ending (Cancel to the overwrite question)
};

class CaptureTick {
 public:
  // From here until the object goes, a tick runs (WatcherState::TickRunning); the
  // picture it took goes with it.
  CaptureTick(Platform& system, WatcherState& watcher, WatcherHost& host);
  ~CaptureTick();
  CaptureTick(const CaptureTick&) = delete;
  CaptureTick& operator=(const CaptureTick&) = delete;

  void Run();

 private:
  // How a text file's refusal is met: told (the message and the change command), or,
  // for kept texts tried once more where they failed already, not told twice.
  enum class Refusal { Told, Quiet };
  // Which part of a copy could not be read, and which status box says so.
  enum class CopyPart { Text, Picture };

  // The text stage: appends the new text, if any, after the texts kept for a text file
  // (oldest first) to the default text file; a failed open or write enters its recovery
  // (a close failing after a good write does not: the text is on disk).
  [[nodiscard]] StageOutcome TextStage(std::optional<ClipboardText> newText, Refusal onRefusal);
  // The text this tick took, refused by the text file, joins the kept ones (lost: the
  // characters its code page's form lacks).
  void KeepRefusedText(std::vector<char32_t> lost, const Status& failed);
  [[nodiscard]] StageOutcome TextRecovery(Refusal onRefusal);
  [[nodiscard]] bool BeginsAsUtf8(const std::string& path);
  // The save stage: the next numbered BMP, asking before an overwrite; a failed write
  // enters its recovery (one that failed only after the picture was in place does not);
  // Cancel to the question ends the program.
  [[nodiscard]] StageOutcome SaveStage();
  [[nodiscard]] StageOutcome BitmapRecovery();
  // The print stage, under "ignore": a failure leaves the surface up and the watcher
  // off, and the watchdog restores both; the status box says why it was not printed.
  void PrintStage();
  void NotPrinted(const std::string& why);

  // The clipboard's text, or none when it could not be read (a failed allocation too):
  // that is told in the status box once per copy, and the copy left for the next tick.
  [[nodiscard]] std::optional<ClipboardText> ReadText();
  // The clipboard's picture as HeldImage: false when it is not there or not usable.
  [[nodiscard]] bool TakePicture();
  [[nodiscard]] bool OffersPicture();
  void NotCaptured(CopyPart part, const std::string& why);
  void EmptyClipboardIfUnchanged();
  // After a tick that found nothing, with nothing pending (no copy left for the next
  // tick, no text kept for a file, no print under way), the watcher sleeps; so it does
  // after leaving a copy it tried whole, where the clipboard does not read it again.
  void SleepIfIdle(const ClipboardFormats& found);

  Platform& System_;       // not owned
  WatcherState& Watcher_;  // not owned
  WatcherHost& Host_;      // not owned
  Clipboard& Clip_;        // not owned

  // The clipboard as this tick saw or left it: anything newer was not looked at, and
  // emptying it would throw away a copy nobody has seen.
  std::uint64_t LookedAt_ = 0;
  // Left on the clipboard: something offered could not be read (ReadFailed_), a text no
  // file has taken yet, or a picture that was neither printed nor saved.
  bool KeepClipboard_ = false;
  bool ReadFailed_ = false;
  // This tick asked the clipboard for its picture, or it was dealt with already (saved or
  // printed, or not printed) and is not tried again while it stays.
  bool PictureTried_ = false;
  bool PictureSettled_ = false;
  // The clipboard generation whose picture is held, once this tick has taken it.
  std::optional<std::uint64_t> PictureGeneration_;
  std::unique_ptr<OpenFile> TextFile_;
  // What the save stage put in the status box, once it saved the picture: a print that
  // fails after it says both.
  std::optional<std::string> SavedAs_;
};

// The print watchdog (tim's Timer event): a print that failed part-way left the print
// surface up and the watcher off, and this restores both. Nothing while no print is
// under way.
void PrintWatchdog(Platform& system, WatcherState& watcher);

}  // namespace capsmith
