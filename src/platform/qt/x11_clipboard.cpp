#include "platform/qt/x11_clipboard.h"

#include <xcb/xfixes.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QImageReader>
#include <QList>
#include <QSocketNotifier>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/qt/qt_image_dib.h"

namespace capsmith {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long an owner may take to answer. The watcher asks on the UI thread five times a
// second, so a look at the targets (cheap for any owner) gets little; data may need
// encoding first (a PNG of a whole screen), and an INCR transfer may go on as long as
// chunks keep coming.
constexpr milliseconds kTargetsWait{300};
constexpr milliseconds kHintWait{300};
constexpr milliseconds kDataWait{700};
constexpr milliseconds kChunkWait{1000};

constexpr std::size_t kPropertyCount = 4;
constexpr std::uint64_t kMostReserved = std::uint64_t{1} << 30;

const char* const kTextTargetNames[] = {
    "UTF8_STRING", "text/plain;charset=utf-8", "text/plain;charset=UTF-8", "STRING", "TEXT", "text/plain"};
const char* const kBmpTargetNames[] = {"image/bmp", "image/x-bmp", "image/x-MS-bmp"};
const char* const kMetaTargetNames[] = {"TARGETS", "MULTIPLE",         "TIMESTAMP",       "SAVE_TARGETS",
                                        "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY", "LENGTH"};
// Marks a copy its owner wants kept out of clipboard monitors and histories.
const char* const kPasswordHint = "x-kde-passwordManagerHint";

Status Failed(int code, const char* what) {
  return Status::Failure(code, std::string(std::strerror(code)) + " (" + what + ")");
}

}  // namespace

X11Clipboard::X11Clipboard(const char* displayName) {
  int screenNumber = 0;
  xcb_connection_t* conn = xcb_connect(displayName, &screenNumber);
  if (xcb_connection_has_error(conn)) {
    xcb_disconnect(conn);
    return;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) {
    xcb_disconnect(conn);
    return;
  }
  Conn_ = conn;
  Window_ = xcb_generate_id(Conn_);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;  // INCR chunks
  Sent(xcb_create_window(Conn_, XCB_COPY_FROM_PARENT, Window_, screens.data->root, 0, 0, 1, 1, 0,
                         XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events));
  InternAtoms();

  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(Conn_, &xcb_xfixes_id);
  if (xfixes && xfixes->present) {
    // The server wants the version asked before any other XFixes request.
    std::unique_ptr<xcb_xfixes_query_version_reply_t, void (*)(void*)> version(
        xcb_xfixes_query_version_reply(Conn_, Sent(xcb_xfixes_query_version(Conn_, 5, 0)), nullptr),
        std::free);
    if (version && version->major_version >= 1) {
      HaveXFixes_ = true;
      XFixesNotify_ = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
      Sent(xcb_xfixes_select_selection_input(Conn_, Window_, Clipboard_,
                                             XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                                 XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                                 XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE));
    }
  }
  // Newer XWayland names itself by an extension of its own.
  std::unique_ptr<xcb_query_extension_reply_t, void (*)(void*)> xwayland(
      xcb_query_extension_reply(Conn_, Sent(xcb_query_extension(Conn_, 8, "XWAYLAND")), nullptr), std::free);
  EmptyByOwning_ = xwayland && xwayland->present;
  // Asked after subscribing, so that no change can fall between the two.
  Owner_ = QueryOwner();
  if (xcb_connection_has_error(Conn_)) {
    xcb_disconnect(Conn_);
    Conn_ = nullptr;
    return;
  }
  if (QCoreApplication::instance()) {
    Notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(Conn_), QSocketNotifier::Read);
    QObject::connect(Notifier_.get(), &QSocketNotifier::activated, [this] { ReadSocket(); });
  }
}

X11Clipboard::~X11Clipboard() {
  Notifier_.reset();
  if (Conn_) xcb_disconnect(Conn_);
}

void X11Clipboard::ReadSocket() {
  if (!Conn_) return;
  while (xcb_generic_event_t* event = xcb_poll_for_event(Conn_)) {
    Handle(event);
    std::free(event);
  }
  // A closed connection stays readable: stop watching it (the next look lets it go).
  if (Notifier_ && xcb_connection_has_error(Conn_)) Notifier_->setEnabled(false);
}

void X11Clipboard::InternAtoms() {
  std::vector<std::string> names = {"CLIPBOARD", "TARGETS", "INCR", kPasswordHint};
  for (std::size_t i = 0; i < kPropertyCount; ++i) names.push_back("CAPSMITH_SELECTION_" + std::to_string(i));
  const std::size_t textAt = names.size();
  names.insert(names.end(), std::begin(kTextTargetNames), std::end(kTextTargetNames));
  const std::size_t metaAt = names.size();
  names.insert(names.end(), std::begin(kMetaTargetNames), std::end(kMetaTargetNames));
  const std::size_t imageAt = names.size();
  std::vector<std::string> imageFormats;
  for (const char* bmp : kBmpTargetNames) {
    names.push_back(bmp);
    imageFormats.push_back("bmp");
  }
  // PNG next, then whatever else Qt can read, in Qt's order.
  QList<QByteArray> mimes = QImageReader::supportedMimeTypes();
  std::stable_partition(mimes.begin(), mimes.end(), [](const QByteArray& m) { return m == "image/png"; });
  for (const QByteArray& mime : mimes) {
    if (!mime.startsWith("image/") || std::find(names.begin() + static_cast<std::ptrdiff_t>(imageAt),
                                                names.end(), mime.toStdString()) != names.end())
      continue;
    const QList<QByteArray> formats = QImageReader::imageFormatsForMimeType(mime);
    names.push_back(mime.toStdString());
    imageFormats.push_back(formats.isEmpty() ? std::string() : formats.front().toStdString());
  }

  // All asked at once: one round trip.
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const std::string& name : names)
    cookies.push_back(Sent(xcb_intern_atom(Conn_, 0, static_cast<std::uint16_t>(name.size()), name.data())));
  std::vector<xcb_atom_t> atoms;
  for (xcb_intern_atom_cookie_t cookie : cookies) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(Conn_, cookie, nullptr);
    atoms.push_back(reply ? reply->atom : XCB_NONE);
    std::free(reply);
  }
  Clipboard_ = atoms[0];
  Targets_ = atoms[1];
  Incr_ = atoms[2];
  Hint_ = atoms[3];
  Properties_.assign(atoms.begin() + 4, atoms.begin() + 4 + kPropertyCount);
  TextTargets_.assign(atoms.begin() + static_cast<std::ptrdiff_t>(textAt),
                      atoms.begin() + static_cast<std::ptrdiff_t>(metaAt));
  MetaTargets_.assign(atoms.begin() + static_cast<std::ptrdiff_t>(metaAt),
                      atoms.begin() + static_cast<std::ptrdiff_t>(imageAt));
  for (std::size_t i = imageAt; i < atoms.size(); ++i)
    ImageTargets_.push_back({atoms[i], imageFormats[i - imageAt]});
}

xcb_window_t X11Clipboard::QueryOwner() {
  std::unique_ptr<xcb_get_selection_owner_reply_t, void (*)(void*)> reply(
      xcb_get_selection_owner_reply(Conn_, Sent(xcb_get_selection_owner(Conn_, Clipboard_)), nullptr),
      std::free);
  return reply ? reply->owner : XCB_NONE;
}

std::uint64_t X11Clipboard::Generation() {
  Drain();
  return Generation_;
}

ClipboardFormats X11Clipboard::Formats() {
  Drain();
  if (Stale_) Refresh();
  return Cached_;
}

void X11Clipboard::Drain() {
  if (!Conn_) return;
  // Only what has already arrived: no request, no waiting. With the loop watching the
  // socket, what is still in it is read when the loop says so, before the next tick.
  if (Notifier_) {
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(Conn_)) {
      Handle(event);
      std::free(event);
    }
  } else {
    ReadSocket();
  }
  if (!HaveXFixes_) {  // a server without XFixes: ask the owner each time instead
    const xcb_window_t owner = QueryOwner();
    if (owner != Owner_) SelectionChanged(owner, XCB_CURRENT_TIME, XCB_CURRENT_TIME);
  }
  if (xcb_connection_has_error(Conn_)) {  // the server went away: nothing is offered any more
    xcb_disconnect(Conn_);
    Conn_ = nullptr;
    Cached_ = {};
    Stale_ = false;
  }
}

void X11Clipboard::Handle(const xcb_generic_event_t* event) {
  if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST) {
    AnswerAsOwner(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
    return;
  }
  if (!HaveXFixes_ || (event->response_type & 0x7F) != XFixesNotify_) return;
  const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
  if (notify->selection != Clipboard_) return;
  // A destroyed owner window or a closed owner leaves the selection without owner.
  const bool set = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER;
  SelectionChanged(set ? notify->owner : XCB_NONE, notify->selection_timestamp, notify->timestamp);
}

void X11Clipboard::SelectionChanged(xcb_window_t owner, xcb_timestamp_t ownerTime,
                                    xcb_timestamp_t eventTime) {
  Owner_ = owner;
  OwnerTime_ = ownerTime;
  EventTime_ = eventTime;
  ++Generation_;
  Stale_ = true;
}

void X11Clipboard::AnswerAsOwner(const xcb_selection_request_event_t& request) {
  // While we hold the emptied selection: TARGETS is an empty list (listing TARGETS itself,
  // as ICCCM would have it, makes mutter's bridge offer "TARGETS" to Wayland clients), and
  // everything else is refused.
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = XCB_NONE;
  const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
  if (request.owner == Window_ && request.selection == Clipboard_ && request.target == Targets_) {
    Sent(xcb_change_property(Conn_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 0,
                             nullptr));
    notify.property = property;
  }
  Sent(xcb_send_event(Conn_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                      reinterpret_cast<const char*>(&notify)));
  xcb_flush(Conn_);
}

bool X11Clipboard::OwnerIsUnresponsive() const {
  return HaveUnresponsive_ && UnresponsiveOwner_ == Owner_ && UnresponsiveTime_ == OwnerTime_;
}

void X11Clipboard::GiveUpOnOwner(xcb_window_t owner, xcb_timestamp_t ownerTime) {
  HaveUnresponsive_ = true;
  UnresponsiveOwner_ = owner;
  UnresponsiveTime_ = ownerTime;
  // Something is there that cannot be read: offered as "other", so the watcher empties it
  // away instead of asking again on every tick.
  if (owner == Owner_ && ownerTime == OwnerTime_) {
    Cached_ = {};
    Cached_.Other = true;
    OfferedTargets_.clear();
  }
}

void X11Clipboard::Refresh() {
  Stale_ = false;  // a change that arrives while we ask marks it stale again
  Cached_ = {};
  OfferedTargets_.clear();
  if (!Conn_ || Owner_ == XCB_NONE || Owner_ == Window_) return;  // ours: emptied
  const xcb_window_t owner = Owner_;
  const xcb_timestamp_t ownerTime = OwnerTime_;
  if (OwnerIsUnresponsive()) {
    Cached_.Other = true;
    return;
  }
  std::string data;
  std::uint8_t format = 0;
  const Outcome outcome = Fetch(Targets_, kTargetsWait, data, &format);
  if (outcome == Outcome::Timeout) {
    GiveUpOnOwner(owner, ownerTime);
    return;
  }
  if (outcome == Outcome::Refused || format != 32) {
    // An owner without TARGETS (or with a broken answer) still holds something.
    Cached_.Other = true;
    return;
  }
  OfferedTargets_.resize(data.size() / 4);
  std::memcpy(OfferedTargets_.data(), data.data(), OfferedTargets_.size() * 4);
  Classify();

  if (HasTarget(Hint_)) {
    std::string hint;
    const Outcome hintOutcome = Fetch(Hint_, kHintWait, hint);
    if (!hint.empty() && hint.back() == '\0') hint.pop_back();
    // Marked but unreadable (refused, or not answered in time): kept out of capture all
    // the same, to be safe with passwords. Not asked again until the selection changes.
    Cached_.Secret = hintOutcome != Outcome::Data || hint == "secret";
  }
}

bool X11Clipboard::HasTarget(xcb_atom_t atom) const {
  return atom != XCB_NONE &&
         std::find(OfferedTargets_.begin(), OfferedTargets_.end(), atom) != OfferedTargets_.end();
}

void X11Clipboard::Classify() {
  auto in = [](const std::vector<xcb_atom_t>& list, xcb_atom_t atom) {
    return std::find(list.begin(), list.end(), atom) != list.end();
  };
  for (xcb_atom_t target : OfferedTargets_) {
    if (target == XCB_NONE || target == Hint_ || in(MetaTargets_, target)) continue;
    if (in(TextTargets_, target)) {
      Cached_.Text = true;
    } else if (std::any_of(ImageTargets_.begin(), ImageTargets_.end(),
                           [&](const ImageTarget& image) { return image.Atom == target; })) {
      Cached_.Bitmap = true;
    } else {
      Cached_.Other = true;
    }
  }
}

Status X11Clipboard::GetText(std::string& text) {
  if (!Formats().Text) return Failed(ENODATA, "the clipboard holds no text");
  const xcb_window_t owner = Owner_;
  const xcb_timestamp_t ownerTime = OwnerTime_;
  for (xcb_atom_t target : TextTargets_) {
    if (!HasTarget(target)) continue;
    std::string data;
    const Outcome outcome = Fetch(target, kDataWait, data);
    if (outcome == Outcome::Timeout) {
      GiveUpOnOwner(owner, ownerTime);
      return Failed(ETIMEDOUT, "the clipboard's owner did not answer");
    }
    if (outcome == Outcome::Refused) continue;
    if (!data.empty() && data.back() == '\0') data.pop_back();
    text = std::move(data);
    return Status::Success();
  }
  return Failed(ENODATA, "the clipboard's owner refused its text");
}

Status X11Clipboard::GetBitmap(std::string& packedDib) {
  if (!Formats().Bitmap) return Failed(ENODATA, "the clipboard holds no picture");
  const xcb_window_t owner = Owner_;
  const xcb_timestamp_t ownerTime = OwnerTime_;
  for (const ImageTarget& image : ImageTargets_) {
    if (!HasTarget(image.Atom)) continue;
    std::string data;
    const Outcome outcome = Fetch(image.Atom, kDataWait, data);
    if (outcome == Outcome::Timeout) {
      GiveUpOnOwner(owner, ownerTime);
      return Failed(ETIMEDOUT, "the clipboard's owner did not answer");
    }
    if (outcome == Outcome::Refused) continue;
    std::string packed =
        EncodedImageToPackedDib(data, image.QtFormat.empty() ? nullptr : image.QtFormat.c_str());
    if (packed.empty()) continue;
    packedDib = std::move(packed);
    return Status::Success();
  }
  // Unreadable in every form offered: from now on it is only something to empty away.
  if (Owner_ == owner && OwnerTime_ == ownerTime) {
    Cached_.Bitmap = false;
    Cached_.Other = true;
  }
  return Failed(EINVAL, "the clipboard's picture cannot be read");
}

Status X11Clipboard::Empty() {
  if (!Conn_) return Status::Success();
  // Not drained first: the time of the change we saw makes the server ignore this when a
  // newer owner has taken the selection since (a copy not yet looked at). Without a known
  // time (the first look, a server without XFixes), whatever is there goes.
  Sent(xcb_set_selection_owner(Conn_, EmptyByOwning_ ? Window_ : XCB_NONE, Clipboard_, OwnerTime_));
  if (xcb_flush(Conn_) <= 0 || xcb_connection_has_error(Conn_))
    return Failed(EIO, "the connection to the X server is broken");
  Owner_ = XCB_NONE;
  Cached_ = {};
  OfferedTargets_.clear();
  Stale_ = false;
  return Status::Success();
}

X11Clipboard::Outcome X11Clipboard::Fetch(xcb_atom_t target, milliseconds firstAnswer, std::string& data,
                                          std::uint8_t* format) {
  data.clear();
  const xcb_atom_t property = Properties_[NextProperty_++ % Properties_.size()];
  const xcb_timestamp_t time = EventTime_;  // the change we are answering, as ICCCM asks
  Sent(xcb_convert_selection(Conn_, Window_, Clipboard_, target, property, time));
  xcb_flush(Conn_);
  auto answer = WaitFor(Clock::now() + firstAnswer, [&](const xcb_generic_event_t* event) {
    if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
    const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
    if (notify->requestor != Window_ || notify->selection != Clipboard_ || notify->target != target)
      return false;
    if (notify->property == property) return true;
    // A refusal names no property: only its time can tell it from a late one.
    return notify->property == XCB_NONE &&
           (notify->time == time || notify->time == XCB_CURRENT_TIME || time == XCB_CURRENT_TIME);
  });
  if (!answer) return Outcome::Timeout;
  if (reinterpret_cast<const xcb_selection_notify_event_t*>(answer.get())->property == XCB_NONE)
    return Outcome::Refused;
  auto reply = TakeProperty(property);
  if (!reply || reply->type == XCB_NONE) return Outcome::Refused;
  if (format) *format = reply->format;
  if (reply->type == Incr_) {
    // Its value is a lower bound of the size to come.
    if (reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
      std::uint32_t atLeast = 0;
      std::memcpy(&atLeast, xcb_get_property_value(reply.get()), 4);
      data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(atLeast, kMostReserved)));
    }
    return ReadIncr(property, data);
  }
  const int length = xcb_get_property_value_length(reply.get());
  data.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
              static_cast<std::size_t>(length));
  return Outcome::Data;
}

X11Clipboard::Outcome X11Clipboard::ReadIncr(xcb_atom_t property, std::string& data) {
  // Taking the INCR property deleted it, which asks the owner for the first chunk; each
  // chunk taken asks for the next, and an empty one ends the transfer.
  ++IncrTransfers_;
  for (;;) {
    auto chunk = WaitFor(Clock::now() + kChunkWait, [&](const xcb_generic_event_t* event) {
      if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      return notify->window == Window_ && notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE;
    });
    if (!chunk) {
      data.clear();
      return Outcome::Timeout;
    }
    auto reply = TakeProperty(property);
    if (!reply) {
      data.clear();
      return Outcome::Refused;
    }
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0) return Outcome::Data;
    data.append(static_cast<const char*>(xcb_get_property_value(reply.get())),
                static_cast<std::size_t>(length));
  }
}

std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> X11Clipboard::TakeProperty(xcb_atom_t property) {
  // Read whole and deleted in the same request.
  const auto cookie =
      Sent(xcb_get_property(Conn_, 1, Window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4));
  return {xcb_get_property_reply(Conn_, cookie, nullptr), std::free};
}

std::unique_ptr<xcb_generic_event_t, void (*)(void*)> X11Clipboard::WaitFor(Deadline deadline,
                                                                            const EventMatch& match) {
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(Conn_)) {
      if (match(event)) return {event, std::free};
      Handle(event);  // a selection change meanwhile is noted, not lost
      std::free(event);
    }
    if (xcb_connection_has_error(Conn_)) break;
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{xcb_get_file_descriptor(Conn_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
  return {nullptr, std::free};
}

std::unique_ptr<Clipboard> MakeX11Clipboard() {
  auto clipboard = std::make_unique<X11Clipboard>();
  // Inside a Wayland session the X server is XWayland, even where it has no extension that
  // says so (before Xwayland 23.1).
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) clipboard->EmptyByOwning(true);
  return clipboard;
}

}  // namespace capsmith
