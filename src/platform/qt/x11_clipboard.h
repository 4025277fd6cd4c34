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
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/clipboard.h"
#include "platform/qt/put_back.h"
#include "platform/qt/selection_facts.h"

class QSocketNotifier;

namespace capsmith {

// How much one copy may bring, and for how long. A copy over a size is not taken at all;
// a transfer that runs out of time is abandoned and its owner treated as one that does
// not answer.
struct X11TransferLimits {
  std::uint64_t TextBytes = selection::kTextBytes;
  // A list of formats, 4 bytes each: four million are read and sorted out in a fraction of
  // a second. A longer one is not worth what it costs: its copy is left with the reason.
  std::uint64_t TargetsBytes = std::uint64_t{16} << 20;
  std::uint64_t PictureBytes = selection::kPictureBytes;
  // Any transfer may take this long in all, and a second more for every BytesPerSecond
  // it has brought: a big copy from a quick owner arrives whole, while one trickling in
  // small pieces is given up on after a few seconds.
  std::chrono::milliseconds TransferTime{3000};
  std::uint64_t BytesPerSecond = std::uint64_t{32} << 20;
};

class X11Clipboard final : public Clipboard {
 public:
  // displayName as for xcb_connect (null: $DISPLAY). Without a usable display the
  // clipboard always offers nothing, and emptying it succeeds.
  explicit X11Clipboard(const char* displayName = nullptr, const X11TransferLimits& limits = {});
  ~X11Clipboard() override;

  // Text under any of the X11 text targets counts as text; any image/ type as a picture,
  // whether or not it can be read (a failed read leaves it on the clipboard, with the
  // reason). An owner that does not say in time what it holds is offered as text, so
  // that the attempt fails with the reason instead of the copy being emptied unseen.
  // When the selection changes hands during the look, nothing is offered and the look
  // is left to the next call, which asks the new owner.
  ClipboardFormats Formats() override;
  // UTF8_STRING first, then COMPOUND_TEXT (converted to UTF-8), then the other text
  // targets byte for byte (an owner offering only STRING gives Latin-1, passed on
  // unconverted); a single trailing NUL that some owners append is dropped, as the text
  // ends there on Windows too. Fails without asking the owner when the clipboard changed
  // since the last Formats(), or holds a secret; a failed read (no answer, too slow, too
  // big, no memory) is not tried again for the same copy.
  Status GetText(std::string& text) override;
  // image/bmp passed through at its own depth; PNG or any picture Qt reads converted;
  // the same rules as for text.
  Status GetBitmap(std::string& packedDib) override;
  // Gives up the selection as of the last change we saw: a newer copy, made after that
  // look and not yet seen, survives and is seen on the next look. On XWayland it is owned
  // with no formats instead (see EmptyByOwning). A clipboard keeper that puts the copy
  // back at once (PutBackWatch) is left alone: the copy it puts back offers nothing.
  Status Empty() override;
  // Whether emptying takes the selection, offering nothing, rather than leaving it without
  // owner. A compositor's bridge passes an owner that offers nothing on to its Wayland
  // clients as an empty clipboard, where a selection left without owner is not passed on
  // at all. On by itself on XWayland.
  void EmptyByOwning(bool on) { EmptyByOwning_ = on; }
  std::uint64_t Generation() override;
  // With XFixes and the event loop watching our connection, every change of owner comes
  // as an event the moment it happens; without, changes are found only by asking.
  bool TellsEveryChange() override { return Conn_ && HaveXFixes_ && Notifier_; }
  void SetChangeCallback(std::function<void()> changed) override { Changed_ = std::move(changed); }
  // A read that failed is not tried again while the copy stays the selection, and a late
  // answer that brings it after all is told through the change callback.
  bool RetriesFailedReads() override { return false; }

  bool Connected() const { return Conn_ != nullptr; }
  // Requests sent on our connection since it was opened (from xcb's sequence numbers,
  // so a request sent without our knowing is counted at our next one).
  std::uint64_t RequestCount() const { return LastSequence_; }
  // Transfers that came in INCR chunks.
  std::uint64_t IncrTransfers() const { return IncrTransfers_; }

 private:
  // Of one request for a target: TooSlow is an INCR transfer that ran out of time,
  // Changed a change of the selection seen before the answer (which may then come
  // from an owner we did not look at).
  enum class Outcome { Data, Refused, Timeout, TooSlow, TooBig, Changed };
  struct ImageTarget {
    xcb_atom_t Atom;
    std::string QtFormat;  // Qt's format name, empty to guess from the bytes
    std::string Name;      // its MIME type
  };
  static constexpr std::size_t kPropertyCount = 16;
  using EventMatch = std::function<bool(const xcb_generic_event_t*)>;
  using Deadline = std::chrono::steady_clock::time_point;
  struct Reply {
    std::string Data;
    xcb_atom_t Type = XCB_NONE;
    std::uint8_t Format = 0;
  };

  // Reads what the server has sent into xcb's queue (one system call), noting changes.
  void ReadSocket();
  // Tells the change callback, now or (during a read aside) once the read is back.
  void Tell();
  // Runs a read on a thread of its own while the event loop runs (see RunAside).
  void Aside(const std::function<void()>& read);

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
  // Sorts out the owner's list of targets (4-byte atoms), at a bounded cost per target.
  void Classify(const std::string& list);
  void ClassifyNamed(xcb_atom_t atom);
  // Whether the copy just looked at is one we emptied, put back by a keeper.
  bool IsPutBack();
  void RememberKeeper(xcb_window_t owner);
  bool OwnerIsUnresponsive() const;
  void GiveUpOnOwner(xcb_window_t owner, xcb_timestamp_t ownerTime, Status why);
  // Why a read of the current copy must fail at once, if it must.
  std::optional<Status> RefuseRead(bool text);
  std::optional<Status> ReadFailed(Outcome outcome, bool text, xcb_window_t owner, xcb_timestamp_t ownerTime);
  Outcome Fetch(xcb_atom_t target, std::chrono::milliseconds firstAnswer, std::uint64_t limit, Reply& reply);
  using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)>;
  using Sink = std::function<void(const char*, std::size_t)>;
  PropertyReply TakeSlice(xcb_atom_t property, std::uint32_t offset);
  Outcome ReadSlices(xcb_atom_t property, PropertyReply slice, std::uint64_t room, const Sink& sink);
  Outcome ReadIncr(std::size_t slot, std::uint64_t limit, Reply& reply);
  void RetireProperty(std::size_t slot);
  void NameAtoms(const std::vector<xcb_atom_t>& atoms);
  const std::string& AtomName(xcb_atom_t atom) const;
  // The event matched, or null at the deadline or (with stopOnChange) once a change of
  // the selection has been seen.
  std::unique_ptr<xcb_generic_event_t, void (*)(void*)> WaitFor(Deadline deadline, const EventMatch& match,
                                                                bool stopOnChange = false);
  bool HasTarget(xcb_atom_t atom) const;

  xcb_connection_t* Conn_ = nullptr;
  xcb_window_t Window_ = XCB_NONE;  // unmapped InputOnly window: the requestor
  bool HaveXFixes_ = false;
  bool EmptyByOwning_ = false;
  // With an event loop, the loop tells when the server has sent something, so a look at an
  // unchanged clipboard costs not even a system call; without one, each look reads.
  std::unique_ptr<QSocketNotifier> Notifier_;
  std::function<void()> Changed_;
  bool Aside_ = false;             // a read runs on another thread
  bool ToldAside_ = false;         // a change it saw is still to be told
  std::uint8_t XFixesNotify_ = 0;  // response type of the XFixes selection notify

  X11TransferLimits Limits_;
  xcb_atom_t Clipboard_ = XCB_NONE, Targets_ = XCB_NONE, Incr_ = XCB_NONE, Hint_ = XCB_NONE;
  xcb_atom_t CompoundText_ = XCB_NONE;
  // Used in turn, so a late answer cannot pass for a new one; one an abandoned transfer
  // may still write to is replaced by a new name.
  std::vector<xcb_atom_t> Properties_;
  std::size_t NextProperty_ = 0;
  std::uint64_t Retired_ = 0;
  std::vector<xcb_atom_t> TextTargets_;    // in order of preference
  std::vector<ImageTarget> ImageTargets_;  // BMP first, then PNG, then the rest
  std::vector<xcb_atom_t> MetaTargets_;
  enum class Known { Text, Image, Meta, Hint };
  std::unordered_map<xcb_atom_t, Known> KnownTargets_;     // all of the above, and the secret mark
  std::unordered_map<xcb_atom_t, std::string> AtomNames_;  // of targets not known above

  // The selection as the last change event (or the first look) told it.
  xcb_window_t Owner_ = XCB_NONE;
  xcb_timestamp_t OwnerTime_ = XCB_CURRENT_TIME;  // when the owner took it
  xcb_timestamp_t EventTime_ = XCB_CURRENT_TIME;  // server time of the change event
  std::uint64_t Generation_ = 1;
  std::uint64_t LookedGeneration_ = 0;  // the selection Cached_ describes
  bool Stale_ = true;
  ClipboardFormats Cached_;
  std::vector<xcb_atom_t> OfferedTargets_;     // the known ones, each once
  std::vector<xcb_atom_t> OtherImageTargets_;  // image/ types no reader here claims
  // Reads of this copy that failed for good: not tried again.
  std::optional<Status> TextFailure_, PictureFailure_;

  // The request an owner did not answer in time. A slow owner (a compositor's bridge
  // fetching from a busy client) may still answer: what it then hands over whole, in one
  // property, is kept and taken by the next read of that copy, without asking it again.
  struct LateRequest {
    bool Pending = false;
    xcb_atom_t Target = XCB_NONE;
    xcb_atom_t Property = XCB_NONE;
    std::size_t Slot = 0;
    xcb_timestamp_t Time = XCB_CURRENT_TIME;
    std::uint64_t Generation = 0;
  };
  LateRequest Late_;
  std::optional<Reply> LateReply_;
  xcb_atom_t LateTarget_ = XCB_NONE;
  std::uint64_t LateGeneration_ = 0;
  void LateAnswer(const xcb_selection_notify_event_t& notify);
  bool MayTakeLate(bool text) const;
  // The late answer of this copy for one of these targets, taken out; nothing otherwise.
  std::optional<Reply> TakeLateReply(const std::vector<xcb_atom_t>& targets);
  Status TextFrom(Reply& reply, std::string& text);
  // The reads proper, once the copy may be read: asking the owner.
  Status ReadText(std::string& text);
  // With a late answer, only the target it came for, from that answer.
  Status ReadBitmap(std::string& packedDib, Reply* lateReply = nullptr);
  std::vector<ImageTarget> ImageTargetsOffered() const;
  Status TakeText(std::string& text);
  Status TakeBitmap(std::string& packedDib);

  PutBackWatch PutBack_;
  // Owners seen putting a copy back (their windows while they live, the newest last): the
  // keepers, whose older copies count as put back too.
  std::vector<xcb_window_t> Keepers_;
  // What the look read of this copy to know it (the copy was not put back): handed over by
  // the next read instead of asking the owner again.
  std::optional<std::string> LookedText_, LookedPicture_;

  bool HaveUnresponsive_ = false;
  xcb_window_t UnresponsiveOwner_ = XCB_NONE;
  xcb_timestamp_t UnresponsiveTime_ = XCB_CURRENT_TIME;
  Status UnresponsiveWhy_;
  // The copy whose owner answered its list late and was asked once more (one more look
  // for a slow owner, none more for one that is always late).
  bool HaveForgiven_ = false;
  xcb_window_t ForgivenOwner_ = XCB_NONE;
  xcb_timestamp_t ForgivenTime_ = XCB_CURRENT_TIME;

  std::uint64_t LastSequence_ = 0;
  std::uint64_t IncrTransfers_ = 0;
};

// The Linux program's clipboard; always empty when there is no X display.
std::unique_ptr<Clipboard> MakeX11Clipboard();

}  // namespace capsmith
