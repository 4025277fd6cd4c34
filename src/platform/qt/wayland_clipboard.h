#pragma once
// The Wayland selection read through the compositor's data-control protocol, which tells
// every change to a client whether or not one of its windows has the focus (the XWayland
// bridge passes copies on to X11 only while an X11 window has it, on sway and KWin). The
// change events are read by the event loop as they come, so a look at an unchanged
// selection costs nothing; data comes through a pipe read with a deadline on a thread of
// its own (the window goes on answering meanwhile), and a copy that was tried and not read
// (its owner missed the deadline, it is too big, it cannot be converted) is not tried
// again while it is the selection. A connection the compositor drops or breaks is noticed,
// told, and made again at a gentle pace.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/qt/put_back.h"
#include "platform/qt/wayland_data_control.h"

class QSocketNotifier;
class QTimer;
struct wl_display;
struct wl_registry;

namespace capsmith {

class WaylandClipboard final : public Clipboard, private wayland::DeviceEvents {
 public:
  // The selection of the first seat of the compositor named by displayName (null:
  // $WAYLAND_DISPLAY); null when there is no compositor, it offers no data-control, or it
  // does not answer within a few seconds.
  static std::unique_ptr<WaylandClipboard> Connect(const char* displayName = nullptr);
  ~WaylandClipboard() override;

  // While the connection is lost and not yet made again, text is offered, so that the
  // attempt to read it fails with the reason (for the status box) instead of nothing
  // being said.
  ClipboardFormats Formats() override;
  // text/plain;charset=utf-8 first, then the other text types, byte for byte; a single
  // trailing NUL is dropped as on X11. Fails when the selection changed since Formats().
  // Nothing counts as read before the owner has closed its end of the pipe. A read that
  // failed (no answer, too slow, too big, no memory) is not tried again for the same copy.
  Status GetText(std::string& text) override;
  // image/bmp passed through at its own depth, PNG or any picture Qt reads converted; the
  // same rules as for text, a picture that cannot be converted included.
  Status GetBitmap(std::string& packedDib) override;
  // Clears the selection, unless a copy not yet looked at has arrived meanwhile; the
  // generation changes with it.
  Status Empty() override;
  // A clipboard manager that keeps the clipboard from being empty puts back what was just
  // cleared, at once: such a copy (PutBackWatch) offers nothing, so it is neither captured
  // again nor emptied again (which would start the manager and us taking turns five times
  // a second).
  std::uint64_t Generation() override;

  // Called on the event loop whenever the selection changes by someone else's hand (our
  // own emptying does not count): cheap, so that a watcher can wait for it instead of polling.
  void SetChangeCallback(std::function<void()> callback) override { Changed_ = std::move(callback); }
  // Every change of the selection comes as an event on our connection: none is missed.
  // While the connection is being made again, its coming back is told as a change.
  bool TellsEveryChange() override { return Display_ != nullptr || Lost(); }
  // A read that failed stands while the copy is the selection (an owner that missed its
  // deadline is not asked again), and whatever could make it readable after all (a new
  // copy, the connection made again) comes as a change.
  bool RetriesFailedReads() override { return false; }
  // "ext_data_control_manager_v1" or "zwlr_data_control_manager_v1".
  const char* ProtocolName() const { return Protocol_->GlobalName; }
  // Pipes opened to read from owners so far.
  std::uint64_t Transfers() const { return Transfers_; }
  bool Connected() const { return Display_ != nullptr; }
  // The connection was lost and is not back yet.
  bool Lost() const { return !LostWhy_.empty(); }

 private:
  // Timeout: nothing came in time; TooSlow: data came, its end did not.
  enum class Outcome { Data, Timeout, TooSlow, TooLarge, Failed };
  struct Offer {
    wl_proxy* Proxy = nullptr;
    std::vector<std::string> MimeTypes;
  };
  struct Globals;

  WaylandClipboard();
  bool Open(std::string& why);
  void Close();
  void ListImageTypes();

  // DeviceEvents
  void DataOffer(wl_proxy* offer) override;
  void OfferMimeType(wl_proxy* offer, const char* mimeType) override;
  void Selection(wl_proxy* offer) override;
  void PrimarySelection(wl_proxy* offer) override;
  void Finished() override;

  void ReadSocket();
  void Drain();
  bool Healthy() const;
  std::string Trouble() const;
  void Lose(const std::string& why);
  void TryAgain();
  void ScheduleTryAgain();
  void DropOffer(wl_proxy* proxy);
  void Classify();
  bool Offers(const std::string& mimeType) const;
  Status Unchanged() const;
  Status ChangedDuringTransfer();
  bool Sync(std::chrono::milliseconds wait);
  bool IsPutBack();
  void Remember(const std::string& mimeType, const std::string& data);
  // Asks the owner for mimeType and reads its answer aside (on a thread of its own, the
  // event loop running meanwhile).
  Outcome Fetch(const std::string& mimeType, std::uint64_t limit, std::chrono::milliseconds firstAnswer,
                std::string& data);
  // The answer from the pipe, within the limits of size and time; touches nothing else.
  static Outcome ReadPipe(int pipe, std::uint64_t limit, std::chrono::milliseconds firstAnswer,
                          std::string& data);
  // Fetch, or what the put-back check fetched already of this copy.
  Outcome Take(const std::string& mimeType, std::uint64_t limit, std::string& data);

  std::string DisplayName_;  // empty: $WAYLAND_DISPLAY
  wl_display* Display_ = nullptr;
  wl_registry* Registry_ = nullptr;
  std::unique_ptr<Globals> Globals_;  // what Registry_ told
  wl_proxy* Seat_ = nullptr;
  wl_proxy* Manager_ = nullptr;
  wl_proxy* Device_ = nullptr;
  const wayland::DataControlProtocol* Protocol_ = nullptr;
  std::unique_ptr<QSocketNotifier> Notifier_;
  std::function<void()> Changed_;
  bool DeviceGone_ = false;  // the compositor ended our device (its seat went away)

  // While the connection is lost: why (for the status box), and when to try again.
  std::string LostWhy_;
  std::chrono::steady_clock::time_point NextAttempt_;
  std::chrono::milliseconds AttemptDelay_{0};
  std::chrono::steady_clock::time_point ConnectedAt_;
  bool ToldCannotConnect_ = false;
  std::unique_ptr<QTimer> AttemptTimer_;

  std::vector<Offer> Announced_;  // offers told of, not yet named as a selection
  Offer Current_;                 // the selection (Proxy null: empty)
  std::uint64_t Generation_ = 1;
  std::uint64_t LookedAt_ = 0;  // the generation the last Formats() saw
  bool Stale_ = true;
  bool OwnerMissedDeadline_ = false;  // the current selection's owner did not answer in time
  // Reads of the current selection that failed for good: not tried again.
  std::optional<Status> TextFailure_, PictureFailure_;
  ClipboardFormats Cached_;
  std::vector<std::string> ImageTypes_;    // BMP first, then PNG, then what else Qt reads
  std::vector<std::string> ImageFormats_;  // Qt's format name for each, empty to guess
  std::uint64_t Transfers_ = 0;

  // Knows a copy a clipboard manager puts back after our emptying.
  PutBackWatch PutBack_;
  // What the put-back check read of the current selection when it was not the copy put
  // back: the read that follows takes it instead of asking the owner a second time.
  struct Prefetch {
    std::string MimeType;
    Outcome Result = Outcome::Failed;
    std::string Data;
  };
  std::optional<Prefetch> Prefetched_;
};

}  // namespace capsmith
