#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace capsmith {

// What the clipboard offers, as far as the watcher cares.
struct ClipboardFormats {
  bool Text = false;    // format 1: plain text in the system code page
  bool Bitmap = false;  // format 2: a picture the platform can hand over as a packed DIB
  bool Other = false;   // anything else (files, rich text, ...): only ever emptied away
  bool Secret = false;  // its owner asked monitors and histories to leave it alone

  bool Any() const { return Text || Bitmap || Other || Secret; }
};

// A text as the clipboard hands it over, in the forms the core chooses from when it
// writes it.
struct ClipboardText {
  // In the system's code page (ANSI on Windows, UTF-8 on Linux): what the text file has
  // always been given.
  std::string Bytes;
  // The same text in UTF-8 where that is not Bytes (on Windows, a text beyond ASCII);
  // empty where Bytes are UTF-8 already, or the system gave the text in no other form.
  std::string Utf8;
  // The characters Bytes could not hold (the code page's default character stands
  // there), each once, in the order first met; empty when Bytes are the text exactly.
  std::vector<char32_t> Lost;

  // The same text: the forms that are written, not what was lost of it.
  bool operator==(const ClipboardText& other) const { return Bytes == other.Bytes && Utf8 == other.Utf8; }
  bool operator!=(const ClipboardText& other) const { return !(*this == other); }
};

class Clipboard {
 public:
  Clipboard() = default;
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;
  virtual ~Clipboard() = default;

  // What the clipboard holds now. A clipboard that cannot be looked at (held open by
  // another program, an owner that does not answer) offers nothing. Meant to be cheap
  // when nothing changed since the last call: no round trip to the window system.
  virtual ClipboardFormats Formats() = 0;

  // GetText and GetBitmap hand over only what the last Formats() saw: after a change since
  // then (whether or not Generation() shows it yet) they fail and give nothing, so that
  // nothing is read that was not looked at (and checked for a secret).

  // The text, byte for byte as the owner gave it; fails when there is none.
  virtual Status GetText(std::string& text) = 0;

  // The text in every form the system has it in (ClipboardText). Where the clipboard
  // has only one, that of GetText. Fails as GetText does.
  virtual Status ReadText(ClipboardText& text) {
    text = ClipboardText{};
    return GetText(text.Bytes);
  }

  // The picture as a packed DIB (info header, masks, colour table, pixels), unvalidated:
  // the core checks it. Fails when there is none or it cannot be converted.
  virtual Status GetBitmap(std::string& packedDib) = 0;

  // Removes everything from the clipboard; afterwards nobody sees anything there. A copy
  // made after the last look whose change Generation() has not shown yet is left (and
  // this still succeeds): nobody has seen it, and the next look takes it.
  virtual Status Empty() = 0;

  // A number that changes whenever the clipboard's content changes, by whoever (our own
  // Empty() too, at once or when its news comes back); looking changes nothing.
  virtual std::uint64_t Generation() = 0;

  // Whether every change, by whoever, reaches the change callback: then a watcher may
  // sleep until one does. False where a change can go unheard (polling, a viewer chain
  // that a program ahead of us breaks).
  virtual bool TellsEveryChange() { return false; }
  // Whether a copy whose read failed may still be handed over by a later look with no
  // change told (another program holding the clipboard open, a read tried anew each time).
  // Where it may not (a failed read stands until the copy changes, and whatever makes it
  // readable after all is told through the change callback), a watcher that tried
  // everything a copy offered and left it may sleep until the next change.
  virtual bool RetriesFailedReads() { return true; }
  // Called on the user-interface thread, soon after the clipboard may have changed.
  virtual void SetChangeCallback(std::function<void()> changed) { (void)changed; }
};

}  // namespace capsmith
