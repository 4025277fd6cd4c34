#pragma once
// The CLIPBOARD selection read through an X connection of our own, not QClipboard: Qt
// waits up to 5 s on an owner that does not answer, converts text through the locale, and
// asks some 16 X requests to learn whether there is an image. Here the XFixes change events
// tell when to look, so a tick on an unchanged clipboard sends the server nothing; an owner
// gets a bounded time to answer and, once it has missed it, is not waited for again until
// the selection changes.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard.h"

class QSocketNotifier;

namespace capsmith {

class X11Clipboard final : public Clipboard {
 public:
  // displayName as for xcb_connect (null: $DISPLAY). Without a usable display the
  // clipboard always offers nothing, and emptying it succeeds.
  explicit X11Clipboard(const char* displayName = nullptr);
  ~X11Clipboard() override;

  ClipboardFormats Formats() override;
  // UTF8_STRING first, then the other text targets, byte for byte (an owner offering only
  // STRING gives Latin-1, passed on unconverted); a single trailing NUL that some owners
  // append is dropped, as the text ends there on Windows too. INCR transfers have no limit
  // on their total time, only on the silence between chunks.
  Status GetText(std::string& text) override;
  // image/bmp passed through at its own depth; PNG or any picture Qt reads converted.
  Status GetBitmap(std::string& packedDib) override;
  // Gives up the selection as of the last change we saw: a newer copy, made after that
  // look and not yet seen, survives and is seen on the next look. On XWayland it is owned
  // with no formats instead (see EmptyByOwning).
  Status Empty() override;
  // Whether emptying takes the selection, offering nothing, rather than leaving it without
  // owner. A compositor's bridge passes an owner that offers nothing on to its Wayland
  // clients as an empty clipboard, where a selection left without owner is not passed on
  // at all. On by itself on XWayland.
  void EmptyByOwning(bool on) { EmptyByOwning_ = on; }
  std::uint64_t Generation() override;

  bool Connected() const { return Conn_ != nullptr; }
  // Requests sent on our connection since it was opened (from xcb's sequence numbers,
  // so a request sent without our knowing is counted at our next one).
  std::uint64_t RequestCount() const { return LastSequence_; }
  // Transfers that came in INCR chunks.
  std::uint64_t IncrTransfers() const { return IncrTransfers_; }

 private:
  enum class Outcome { Data, Refused, Timeout };
  struct ImageTarget {
    xcb_atom_t Atom;
    std::string QtFormat;  // Qt's format name, empty to guess from the bytes
  };
  using EventMatch = std::function<bool(const xcb_generic_event_t*)>;
  using Deadline = std::chrono::steady_clock::time_point;

  // Reads what the server has sent into xcb's queue (one system call), noting changes.
  void ReadSocket();

  template <class Cookie>
  Cookie Sent(Cookie cookie) {
    LastSequence_ = cookie.sequence;
    return cookie;
  }
  void InternAtoms();
  xcb_window_t QueryOwner();
  void Drain();
  void Handle(const xcb_generic_event_t* event);
  void AnswerAsOwner(const xcb_selection_request_event_t& request);
  void SelectionChanged(xcb_window_t owner, xcb_timestamp_t ownerTime, xcb_timestamp_t eventTime);
  void Refresh();
  void Classify();
  bool OwnerIsUnresponsive() const;
  void GiveUpOnOwner(xcb_window_t owner, xcb_timestamp_t ownerTime);
  Outcome Fetch(xcb_atom_t target, std::chrono::milliseconds firstAnswer, std::string& data,
                std::uint8_t* format = nullptr);
  Outcome ReadIncr(xcb_atom_t property, std::string& data);
  std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> TakeProperty(xcb_atom_t property);
  std::unique_ptr<xcb_generic_event_t, void (*)(void*)> WaitFor(Deadline deadline, const EventMatch& match);
  bool HasTarget(xcb_atom_t atom) const;

  xcb_connection_t* Conn_ = nullptr;
  xcb_window_t Window_ = XCB_NONE;  // unmapped InputOnly window: the requestor
  bool HaveXFixes_ = false;
  bool EmptyByOwning_ = false;
  // With an event loop, the loop tells when the server has sent something, so a look at an
  // unchanged clipboard costs not even a system call; without one, each look reads.
  std::unique_ptr<QSocketNotifier> Notifier_;
  std::uint8_t XFixesNotify_ = 0;  // response type of the XFixes selection notify

  xcb_atom_t Clipboard_ = XCB_NONE, Targets_ = XCB_NONE, Incr_ = XCB_NONE, Hint_ = XCB_NONE;
  std::vector<xcb_atom_t> Properties_;  // used in turn, so a late answer cannot pass for a new one
  std::size_t NextProperty_ = 0;
  std::vector<xcb_atom_t> TextTargets_;    // in order of preference
  std::vector<ImageTarget> ImageTargets_;  // BMP first, then PNG, then the rest
  std::vector<xcb_atom_t> MetaTargets_;

  // The selection as the last change event (or the first look) told it.
  xcb_window_t Owner_ = XCB_NONE;
  xcb_timestamp_t OwnerTime_ = XCB_CURRENT_TIME;  // when the owner took it
  xcb_timestamp_t EventTime_ = XCB_CURRENT_TIME;  // server time of the change event
  std::uint64_t Generation_ = 1;
  bool Stale_ = true;
  ClipboardFormats Cached_;
  std::vector<xcb_atom_t> OfferedTargets_;

  bool HaveUnresponsive_ = false;
  xcb_window_t UnresponsiveOwner_ = XCB_NONE;
  xcb_timestamp_t UnresponsiveTime_ = XCB_CURRENT_TIME;

  std::uint64_t LastSequence_ = 0;
  std::uint64_t IncrTransfers_ = 0;
};

// The Linux program's clipboard; always empty when there is no X display.
std::unique_ptr<Clipboard> MakeX11Clipboard();

}  // namespace capsmith
