#pragma once
// One tick of the clipboard watcher, as a pipeline: look at the clipboard, then the text
// stage, the save stage and the print stage, then empty what was looked at. The object
// lives for one tick and owns that tick's state; what lasts between ticks (the last
// text, the unwritten texts, the counter) stays in the application, and so does the
// picture taken, until the tick is over.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace capsmith {

class Application;
struct AppState;
struct Platform;

// How a stage ended, which decides whether the tick goes on.
enum class StageOutcome {
  WentOn,     // the next stage runs
  Recovered,  // the stage's recovery ran (message, change command): the tick ends
  Ended,      // the program is ending (Cancel to the overwrite question)
};

class CaptureTick {
 public:
  explicit CaptureTick(Application& app);
  CaptureTick(const CaptureTick&) = delete;
  CaptureTick& operator=(const CaptureTick&) = delete;

  void Run();

 private:
  // The text stage: appends the new text (after any that an earlier append could not
  // write) to the default text file; a failed open or write enters its recovery (a close
  // failing after a good write does not: the text is on disk).
  StageOutcome TextStage(ClipboardText* newText);
  // keepNewText: the text this tick took (lost: what its code page's form lacks) joins
  // the kept ones; failed: why the text file refused it.
  StageOutcome TextRecovery(bool keepNewText, std::vector<char32_t> lost, const Status& failed);
  bool BeginsAsUtf8(const std::string& path);
  // The save stage: the next numbered BMP, asking before an overwrite; a failed write
  // enters its recovery (one that failed only after the picture was in place does not);
  // Cancel to the question ends the program. saved: it wrote one.
  StageOutcome SaveStage(bool& saved);
  StageOutcome BitmapRecovery();
  // The print stage, under "ignore": a failure leaves the surface up and the watcher
  // off, and the watchdog restores both; the status box says why it was not printed.
  void PrintStage(bool saved);
  void NotPrinted(bool saved, const std::string& why);

  // Reads the clipboard's text or picture; a failure (or a failed allocation) is told in
  // the status box once per copy, and the copy is left for the next tick.
  bool ReadText(ClipboardText& text);
  bool TakePicture();
  bool OffersPicture();
  void NotCaptured(bool picture, const std::string& why);
  void EmptyClipboardIfUnchanged();
  // After a tick that found nothing, with nothing pending (no copy left for the next
  // tick, no text kept for a file, no print under way), the watcher sleeps; so it does
  // after leaving a copy it tried whole, where the clipboard does not read it again.
  void SleepIfIdle(const ClipboardFormats& found);

  Application& App_;  // not owned
  Platform& System_;  // not owned
  AppState& State_;   // not owned
  Clipboard& Clip_;   // not owned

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
  bool PictureTaken_ = false;
  std::uint64_t PictureGeneration_ = 0;
  std::unique_ptr<OpenFile> TextFile_;
  // What the save stage put in the status box, for a print that fails after it.
  std::string SavedAs_;
};

}  // namespace capsmith
