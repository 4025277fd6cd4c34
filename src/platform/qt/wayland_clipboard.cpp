#include "platform/qt/wayland_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/qt/qt_aside.h"
#include "platform/qt/qt_image_dib.h"
#include "platform/qt/selection_facts.h"

namespace capsmith {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The whole of one transfer is bounded too: a trickling owner must not hold the window for
// long (a 1 GiB text comes through a pipe in about a second).
constexpr milliseconds kWholeWait{5000};
// How long the compositor may take over a round trip while we connect.
constexpr milliseconds kConnectWait{2000};
// Connecting again after the connection was lost: first soon, then ever less often.
constexpr milliseconds kFirstAttempt{250};
constexpr milliseconds kLastAttempt{5000};
// A connection lost again within this time after it was made goes on waiting longer.
constexpr std::chrono::seconds kSteady{30};

Status Failed(int code, const std::string& what) { return Status::Failure(code, what); }

// Closes the read end of a transfer on every way out, a failed allocation included.
struct FdCloser {
  int Fd;
  ~FdCloser() { close(Fd); }
};

std::uint64_t LimitFor(const std::string& mimeType) {
  return selection::IsOneOf(selection::kWaylandTextTypes, mimeType) ? selection::kTextBytes
                                                                    : selection::kPictureBytes;
}

}  // namespace

// The globals the registry announces that we want, collected before binding.
struct WaylandClipboard::Globals {
  std::uint32_t SeatName = 0, SeatVersion = 0;
  std::uint32_t ManagerName[8] = {};
  std::uint32_t ManagerVersion[8] = {};

  static void Global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* self = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->SeatName == 0) {
      self->SeatName = name;
      self->SeatVersion = version;
    }
    for (std::size_t i = 0; wayland::kDataControlProtocols[i]; ++i) {
      if (std::strcmp(interface, wayland::kDataControlProtocols[i]->GlobalName) == 0) {
        self->ManagerName[i] = name;
        self->ManagerVersion[i] = version;
      }
    }
  }
  static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
};

WaylandClipboard::WaylandClipboard() { ListImageTypes(); }

std::unique_ptr<WaylandClipboard> WaylandClipboard::Connect(const char* displayName) {
  std::unique_ptr<WaylandClipboard> clipboard(new WaylandClipboard());
  if (displayName) clipboard->DisplayName_ = displayName;
  std::string why;
  if (!clipboard->Open(why)) return nullptr;
  return clipboard;
}

bool WaylandClipboard::Open(std::string& why) {
  Display_ = wl_display_connect(DisplayName_.empty() ? nullptr : DisplayName_.c_str());
  if (!Display_) {
    why = std::strerror(errno);
    return false;
  }
  DeviceGone_ = false;
  static const wl_registry_listener kRegistry = {Globals::Global, Globals::GlobalRemove};
  // Kept as long as the registry: it goes on telling globals that come later (a new seat).
  Globals_ = std::make_unique<Globals>();
  const Globals& globals = *Globals_;
  Registry_ = wl_display_get_registry(Display_);
  wl_registry_add_listener(Registry_, &kRegistry, Globals_.get());
  // Bounded, as every wait on the compositor: one that accepts and never answers must not
  // hold the program.
  if (!Sync(kConnectWait)) {
    why = Healthy() ? "the compositor did not answer" : Trouble();
    Close();
    return false;
  }
  for (std::size_t i = 0; wayland::kDataControlProtocols[i]; ++i) {
    if (globals.ManagerName[i] == 0) continue;
    Protocol_ = wayland::kDataControlProtocols[i];
    Manager_ = static_cast<wl_proxy*>(
        wl_registry_bind(Registry_, globals.ManagerName[i], Protocol_->ManagerInterface,
                         std::min(globals.ManagerVersion[i], Protocol_->WatchVersion)));
    break;
  }
  if (!Manager_ || globals.SeatName == 0) {
    why = globals.SeatName == 0 ? "the compositor has no seat" : "the compositor offers no data-control";
    Close();
    return false;
  }
  Seat_ = static_cast<wl_proxy*>(wl_registry_bind(Registry_, globals.SeatName, &wl_seat_interface, 1));
  Device_ = Protocol_->GetDevice(Manager_, reinterpret_cast<wl_seat*>(Seat_));
  Protocol_->ListenDevice(Device_, this);
  // The compositor tells the selection there is now at once: known before the first look.
  if (!Sync(kConnectWait) || !Healthy()) {
    why = Healthy() ? "the compositor did not answer" : Trouble();
    Close();
    return false;
  }
  if (QCoreApplication::instance()) {
    Notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(Display_), QSocketNotifier::Read);
    QObject::connect(Notifier_.get(), &QSocketNotifier::activated, [this] {
      ReadSocket();
      if (!Healthy()) Lose(Trouble());
    });
  }
  ConnectedAt_ = Clock::now();
  return true;
}

void WaylandClipboard::ListImageTypes() {
  for (const selection::PictureType& type : selection::PictureTypes()) {
    ImageTypes_.push_back(type.Name);
    ImageFormats_.push_back(type.QtFormat);
  }
}

WaylandClipboard::~WaylandClipboard() {
  Notifier_.reset();
  Close();
}

void WaylandClipboard::Close() {
  // Possibly from inside the notifier's own signal: it goes once that has returned.
  if (Notifier_) {
    Notifier_->setEnabled(false);
    Notifier_.release()->deleteLater();
  }
  if (Protocol_) {
    for (Offer& offer : Announced_) Protocol_->DestroyOffer(offer.Proxy);
    if (Current_.Proxy) Protocol_->DestroyOffer(Current_.Proxy);
    if (Device_) Protocol_->DestroyDevice(Device_);
    if (Manager_) Protocol_->DestroyManager(Manager_);
  }
  Announced_.clear();
  Current_ = {};
  Prefetched_.reset();
  Device_ = Manager_ = nullptr;
  if (Seat_) wl_proxy_destroy(Seat_);
  if (Registry_) wl_registry_destroy(Registry_);
  Seat_ = nullptr;
  Registry_ = nullptr;
  if (Display_) wl_display_disconnect(Display_);
  Display_ = nullptr;
  Cached_ = {};
  Stale_ = false;
}

// ---- events

void WaylandClipboard::DataOffer(wl_proxy* offer) {
  Announced_.push_back({offer, {}});
  Protocol_->ListenOffer(offer, this);
}

void WaylandClipboard::OfferMimeType(wl_proxy* offer, const char* mimeType) {
  for (Offer& announced : Announced_) {
    if (announced.Proxy == offer) announced.MimeTypes.emplace_back(mimeType);
  }
}

void WaylandClipboard::Selection(wl_proxy* offer) {
  if (!offer && !Current_.Proxy) return;  // still empty (our own emptying coming back)
  if (Current_.Proxy && Current_.Proxy != offer) Protocol_->DestroyOffer(Current_.Proxy);
  Offer next{offer, {}};
  const auto found = std::find_if(Announced_.begin(), Announced_.end(),
                                  [&](const Offer& announced) { return announced.Proxy == offer; });
  if (found != Announced_.end()) {
    next = std::move(*found);
    Announced_.erase(found);
  }
  Current_ = std::move(next);
  PutBack_.Changed();
  ++Generation_;
  Stale_ = true;
  OwnerMissedDeadline_ = false;
  TextFailure_.reset();
  PictureFailure_.reset();
  Prefetched_.reset();
  if (Changed_) Changed_();
}

void WaylandClipboard::PrimarySelection(wl_proxy* offer) { DropOffer(offer); }

void WaylandClipboard::DropOffer(wl_proxy* proxy) {
  if (!proxy || proxy == Current_.Proxy) return;
  const auto found = std::find_if(Announced_.begin(), Announced_.end(),
                                  [&](const Offer& announced) { return announced.Proxy == proxy; });
  if (found == Announced_.end()) return;
  Protocol_->DestroyOffer(proxy);
  Announced_.erase(found);
}

void WaylandClipboard::Finished() {
  // The seat is gone. Not closed here, in the middle of dispatching: the next look makes
  // the connection again, on the seat there is then.
  DeviceGone_ = true;
}

// ---- reading what the compositor sent, and a connection that fails

void WaylandClipboard::ReadSocket() {
  if (!Display_) return;
  while (wl_display_prepare_read(Display_) != 0) {
    // A broken connection dispatches nothing more, and its queue never empties.
    if (wl_display_dispatch_pending(Display_) < 0) return;
  }
  wl_display_flush(Display_);
  pollfd fd{wl_display_get_fd(Display_), POLLIN, 0};
  if (poll(&fd, 1, 0) > 0)
    wl_display_read_events(Display_);
  else
    wl_display_cancel_read(Display_);
  wl_display_dispatch_pending(Display_);
}

void WaylandClipboard::Drain() {
  if (!Display_) {
    // Tried again when it is time, also where no timer does it (no event loop).
    if (Lost() && Clock::now() >= NextAttempt_) TryAgain();
    return;
  }
  // With the loop watching the socket, what has arrived is read before the next tick, and
  // a look costs not even a system call; without one, each look reads.
  if (Notifier_)
    wl_display_dispatch_pending(Display_);
  else
    ReadSocket();
  if (!Healthy()) Lose(Trouble());
}

bool WaylandClipboard::Healthy() const {
  return Display_ && wl_display_get_error(Display_) == 0 && !DeviceGone_;
}

std::string WaylandClipboard::Trouble() const {
  if (!Display_) return "not connected";
  if (DeviceGone_ && wl_display_get_error(Display_) == 0)
    return "the compositor ended the clipboard's device";
  const int error = wl_display_get_error(Display_);
  if (error != EPROTO) return std::strerror(error);
  const wl_interface* object = nullptr;
  std::uint32_t id = 0;
  const std::uint32_t code = wl_display_get_protocol_error(Display_, &object, &id);
  return "protocol error " + std::to_string(code) + " on " + (object ? object->name : "an object");
}

void WaylandClipboard::Lose(const std::string& why) {
  // The compositor went away, dropped us (sway does when we could not read its news for a
  // while) or took our device: nothing is offered until the connection is made again.
  Close();
  LostWhy_ = "the connection to the Wayland compositor was lost (" + why + ")";
  std::fprintf(stderr, "xcapt32: %s; connecting again\n", LostWhy_.c_str());
  ToldCannotConnect_ = false;
  const bool shortLived = Clock::now() - ConnectedAt_ < kSteady;
  AttemptDelay_ = shortLived ? std::clamp(AttemptDelay_ * 2, kFirstAttempt, kLastAttempt) : kFirstAttempt;
  ScheduleTryAgain();
  ++Generation_;
  Stale_ = true;
  if (Changed_) Changed_();
}

void WaylandClipboard::ScheduleTryAgain() {
  NextAttempt_ = Clock::now() + AttemptDelay_;
  if (!QCoreApplication::instance()) return;
  if (!AttemptTimer_) {
    AttemptTimer_ = std::make_unique<QTimer>();
    AttemptTimer_->setSingleShot(true);
    QObject::connect(AttemptTimer_.get(), &QTimer::timeout, [this] { TryAgain(); });
  }
  AttemptTimer_->start(AttemptDelay_);
}

void WaylandClipboard::TryAgain() {
  if (Display_ || !Lost()) return;
  std::string why;
  if (Open(why)) {
    std::fprintf(stderr, "xcapt32: connected to the Wayland compositor again\n");
    LostWhy_.clear();
    if (AttemptTimer_) AttemptTimer_->stop();
    ++Generation_;
    Stale_ = true;
    if (Changed_) Changed_();
    return;
  }
  if (!ToldCannotConnect_) {
    std::fprintf(stderr,
                 "xcapt32: cannot connect to the Wayland compositor (%s); trying again every %lld s\n",
                 why.c_str(), static_cast<long long>(kLastAttempt.count() / 1000));
    ToldCannotConnect_ = true;
  }
  AttemptDelay_ = std::min(AttemptDelay_ * 2, kLastAttempt);
  ScheduleTryAgain();
}

// ---- the clipboard interface

std::uint64_t WaylandClipboard::Generation() {
  Drain();
  return Generation_;
}

ClipboardFormats WaylandClipboard::Formats() {
  Drain();
  LookedAt_ = Generation_;
  if (Lost()) {
    ClipboardFormats unreachable;
    unreachable.Text = true;
    return unreachable;
  }
  if (Stale_) Classify();
  return Cached_;
}

bool WaylandClipboard::Offers(const std::string& mimeType) const {
  return std::find(Current_.MimeTypes.begin(), Current_.MimeTypes.end(), mimeType) !=
         Current_.MimeTypes.end();
}

void WaylandClipboard::Classify() {
  const std::uint64_t generation = Generation_;
  Stale_ = false;
  Cached_ = {};
  if (!Device_ || !Current_.Proxy) return;
  bool hinted = false;
  for (const std::string& type : Current_.MimeTypes) {
    if (type == selection::kSecretMark) {
      hinted = true;
    } else if (selection::IsOneOf(selection::kWaylandTextTypes, type)) {
      Cached_.Text = true;
    } else if (std::find(ImageTypes_.begin(), ImageTypes_.end(), type) != ImageTypes_.end()) {
      Cached_.Bitmap = true;
    } else if (!selection::IsOneOf(selection::kBookkeepingTypes, type)) {
      Cached_.Other = true;
    }
  }
  if (hinted) {
    std::string hint;
    const Outcome outcome =
        Fetch(selection::kSecretMark, selection::kSecretMarkBytes, selection::kMarkWait, hint);
    // Replaced while the mark was read (the event loop runs meanwhile): nothing is said of
    // the old one, and the next look classifies the new one.
    if (Generation_ != generation) {
      Cached_ = {};
      return;
    }
    if (!hint.empty() && hint.back() == '\0') hint.pop_back();
    // Marked but unreadable: kept out of capture all the same, to be safe with passwords.
    Cached_.Secret = outcome != Outcome::Data || hint == selection::kSecretValue;
  }
  // Judged after the mark: a copy marked secret is not read.
  if (!Cached_.Secret && IsPutBack()) Cached_ = {};  // offers nothing: left to the manager
  if (Generation_ != generation) Cached_ = {};
}

bool WaylandClipboard::IsPutBack() {
  // Read as the capture would read it, so that a copy that is not put back is read once.
  const bool putBack = PutBack_.IsPutBack(
      Current_.MimeTypes, [&](const std::string& type, std::uint64_t) -> const std::string* {
        if (!Offers(type)) return nullptr;
        // Into a string of its own: a change while it comes (the event loop runs
        // meanwhile) drops what was prefetched, and what came is then not this copy's.
        const std::uint64_t generation = Generation_;
        std::string data;
        const Outcome result = Fetch(type, LimitFor(type), selection::kDataWait, data);
        if (Generation_ != generation) return nullptr;
        Prefetched_ = Prefetch{type, result, std::move(data)};
        return result == Outcome::Data ? &Prefetched_->Data : nullptr;
      });
  if (putBack) Prefetched_.reset();
  return putBack;
}

WaylandClipboard::Outcome WaylandClipboard::Take(const std::string& mimeType, std::uint64_t limit,
                                                 std::string& data) {
  if (Prefetched_ && Prefetched_->MimeType == mimeType) {
    const Outcome outcome = Prefetched_->Result;
    data = std::move(Prefetched_->Data);
    Prefetched_.reset();
    return outcome;
  }
  Prefetched_.reset();  // of another type: not wanted after all
  return Fetch(mimeType, limit, selection::kDataWait, data);
}

void WaylandClipboard::Remember(const std::string& mimeType, const std::string& data) {
  PutBack_.Took(mimeType, data);
}

Status WaylandClipboard::Unchanged() const {
  if (Generation_ != LookedAt_) return Failed(EAGAIN, "the clipboard changed while it was being looked at");
  if (Lost()) return Failed(ENOTCONN, LostWhy_);
  if (OwnerMissedDeadline_) return Failed(ETIMEDOUT, "the clipboard's owner did not answer");
  return Status::Success();
}

Status WaylandClipboard::ChangedDuringTransfer() {
  // A copy replaced meanwhile may have handed over nothing, or only part of it. The
  // compositor sends the change before it handles the requests that follow it, so one
  // round trip (bounded: the compositor too may be stuck) brings any change in.
  if (!Sync(selection::kMarkWait)) return Failed(EIO, "the Wayland compositor did not answer");
  return Generation_ == LookedAt_ ? Status::Success()
                                  : Failed(EAGAIN, "the clipboard changed while it was being looked at");
}

bool WaylandClipboard::Sync(milliseconds wait) {
  if (!Healthy()) return false;
  bool done = false;
  static const wl_callback_listener kDone = {[](void* data, wl_callback* callback, std::uint32_t) {
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
  }};
  wl_callback* callback = wl_display_sync(Display_);
  wl_callback_add_listener(callback, &kDone, &done);
  wl_display_flush(Display_);
  const Clock::time_point deadline = Clock::now() + wait;
  while (!done && Healthy()) {
    ReadSocket();
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    if (done || !Healthy() || left <= 0) break;
    pollfd fd{wl_display_get_fd(Display_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
  if (!done) wl_callback_destroy(callback);
  return done;
}

Status WaylandClipboard::GetText(std::string& text) {
  Drain();
  if (Status changed = Unchanged(); !changed.Ok()) return changed;
  if (!Cached_.Text) return Failed(ENODATA, "the clipboard holds no text");
  if (TextFailure_) return *TextFailure_;
  try {
    for (const char* type : selection::kWaylandTextTypes) {
      if (!Offers(type)) continue;
      std::string data;
      const Outcome outcome = Take(type, selection::kTextBytes, data);
      // A copy replaced meanwhile hands over nothing: that is not its text. A compositor
      // that does not say whether it was replaced leaves it unread for good.
      if (Status changed = ChangedDuringTransfer(); !changed.Ok()) {
        if (changed.Code == EIO) TextFailure_ = changed;
        return changed;
      }
      switch (outcome) {
        case Outcome::Data:
          Remember(type, data);
          if (!data.empty() && data.back() == '\0') data.pop_back();
          text = std::move(data);
          return Status::Success();
        case Outcome::Timeout:
          OwnerMissedDeadline_ = true;
          return Failed(ETIMEDOUT, "the clipboard's owner did not answer");
        case Outcome::TooSlow:
          TextFailure_ = Failed(ETIMEDOUT, "the clipboard's owner took too long to hand over the text");
          return *TextFailure_;
        case Outcome::TooLarge:
          TextFailure_ = Failed(EFBIG, "the text is larger than 1 GiB");
          return *TextFailure_;
        case Outcome::Failed:
          continue;
      }
    }
    TextFailure_ = Failed(EIO, "the clipboard's owner did not hand over its text");
  } catch (const std::bad_alloc&) {
    TextFailure_ = Failed(ENOMEM, "there is not enough memory for the text");
  }
  return *TextFailure_;
}

Status WaylandClipboard::GetBitmap(std::string& packedDib) {
  Drain();
  if (Status changed = Unchanged(); !changed.Ok()) return changed;
  if (!Cached_.Bitmap) return Failed(ENODATA, "the clipboard holds no picture");
  if (PictureFailure_) return *PictureFailure_;
  std::optional<Status> unreadable;
  try {
    for (std::size_t i = 0; i < ImageTypes_.size(); ++i) {
      if (!Offers(ImageTypes_[i])) continue;
      std::string data;
      const Outcome outcome = Take(ImageTypes_[i], selection::kPictureBytes, data);
      if (Status changed = ChangedDuringTransfer(); !changed.Ok()) {
        if (changed.Code == EIO) PictureFailure_ = changed;
        return changed;
      }
      if (outcome == Outcome::Timeout) {
        OwnerMissedDeadline_ = true;
        return Failed(ETIMEDOUT, "the clipboard's owner did not answer");
      }
      if (outcome == Outcome::TooSlow) {
        PictureFailure_ = Failed(ETIMEDOUT, "the clipboard's owner took too long to hand over the picture");
        return *PictureFailure_;
      }
      if (outcome == Outcome::TooLarge) {
        if (!unreadable || unreadable->Code != EFBIG)
          unreadable = Failed(EFBIG, "the picture is larger than 1 GiB");
        continue;
      }
      if (outcome != Outcome::Data) continue;
      Remember(ImageTypes_[i], data);
      std::string why;
      std::string packed;
      // Decoding a big picture takes as long as its transfer: aside too, touching nothing
      // but its own strings. A change of the selection meanwhile is the core's to see; this
      // picture is the copy that was taken.
      RunAside([&] {
        packed = ConsumeEncodedImage(std::move(data),
                                     ImageFormats_[i].empty() ? nullptr : ImageFormats_[i].c_str(), &why);
      });
      if (!packed.empty()) {
        packedDib = std::move(packed);
        return Status::Success();
      }
      if (!unreadable)
        unreadable = Failed(EINVAL, "the picture (" + ImageTypes_[i] + ") cannot be read: " + why);
    }
    PictureFailure_ =
        unreadable ? *unreadable : Failed(EIO, "the clipboard's owner did not hand over its picture");
  } catch (const std::bad_alloc&) {
    PictureFailure_ = Failed(ENOMEM, "there is not enough memory for the picture");
  }
  return *PictureFailure_;
}

Status WaylandClipboard::Empty() {
  if (!Display_) return Status::Success();
  // Whatever has come in is read first: a copy made since the last look is not cleared
  // unseen but left for the next one.
  ReadSocket();
  if (!Healthy()) {
    Lose(Trouble());
    return Failed(EIO, "the connection to the Wayland compositor is broken");
  }
  if (Generation_ != LookedAt_) return Status::Success();
  Protocol_->SetSelection(Device_, nullptr);
  if (wl_display_flush(Display_) < 0 && errno != EAGAIN) {
    Lose(Trouble());
    return Failed(EIO, "the connection to the Wayland compositor is broken");
  }
  PutBack_.Emptied();
  if (Current_.Proxy) Protocol_->DestroyOffer(Current_.Proxy);
  Current_ = {};
  Cached_ = {};
  Stale_ = false;
  // Our own change counts as one, like anybody's (its news coming back does not count
  // again); it is known to hold nothing without a look.
  ++Generation_;
  LookedAt_ = Generation_;
  return Status::Success();
}

WaylandClipboard::Outcome WaylandClipboard::Fetch(const std::string& mimeType, std::uint64_t limit,
                                                  milliseconds firstAnswer, std::string& data) {
  data.clear();
  if (!Healthy() || !Current_.Proxy) return Outcome::Failed;
  // Only our end is non-blocking: an owner may hand over its whole copy with one plain
  // write(), which on a non-blocking pipe would stop at what the pipe holds (64 KiB).
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Outcome::Failed;
  if (fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) {
    close(fds[0]);
    close(fds[1]);
    return Outcome::Failed;
  }
  Protocol_->Receive(Current_.Proxy, mimeType.c_str(), fds[1]);
  close(fds[1]);  // the request carries a copy to the owner
  wl_display_flush(Display_);
  ++Transfers_;

  const FdCloser reading{fds[0]};
  // A big or slow copy takes seconds to come through the pipe: it is read on a thread of
  // its own while the window goes on answering. That thread touches the pipe alone; what
  // the compositor tells meanwhile is read by the event loop here, and a change of the
  // selection is found once the transfer is back (ChangedDuringTransfer).
  Outcome outcome = Outcome::Timeout;
  try {
    RunAside([&] { outcome = ReadPipe(fds[0], limit, firstAnswer, data); });
  } catch (...) {
    data.clear();
    data.shrink_to_fit();
    throw;
  }
  if (outcome != Outcome::Data) {
    data.clear();
    data.shrink_to_fit();
  }
  return outcome;
}

WaylandClipboard::Outcome WaylandClipboard::ReadPipe(int pipe, std::uint64_t limit, milliseconds firstAnswer,
                                                     std::string& data) {
  const Clock::time_point start = Clock::now();
  Clock::time_point deadline = start + firstAnswer;
  Outcome outcome = Outcome::Timeout;
  char chunk[65536];
  for (;;) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{pipe, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      outcome = Outcome::Failed;
      break;
    }
    if (ready <= 0) continue;
    const ssize_t got = read(pipe, chunk, sizeof chunk);
    if (got == 0) {  // the owner closed its end: all there is has come
      outcome = Outcome::Data;
      break;
    }
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      outcome = Outcome::Failed;
      break;
    }
    if (data.size() + static_cast<std::size_t>(got) > limit) {
      outcome = Outcome::TooLarge;
      break;
    }
    data.append(chunk, static_cast<std::size_t>(got));
    outcome = Outcome::TooSlow;  // unless its end comes in time
    deadline = std::min(Clock::now() + selection::kChunkWait, start + kWholeWait);
  }
  return outcome;
}

}  // namespace capsmith
