#include "platform/qt/x11_clipboard.h"

#include <xcb/xfixes.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "platform/qt/qt_aside.h"
#include "platform/qt/qt_image_dib.h"
#include "platform/qt/selection_facts.h"
#include "platform/qt/x11_compound_text.h"

namespace capsmith {
namespace {

constexpr std::size_t kMostNamedPerLook = 256;
constexpr std::size_t kMostNamesKept = 4096;
constexpr std::size_t kMostOtherPictureTypes = 16;  // image/ types no reader here claims, tried in turn
constexpr std::size_t kMostKeepers = 8;             // owners known to put copies back

// How the put-back watch names what a copy offers and what was read of it: a keeper offers
// the same content under its own toolkit's list of targets, so the kinds are compared, and
// the text or picture as this clipboard hands it over.
const std::string kTextKind = "text";
const std::string kPictureKind = "picture";
const std::string kOtherKind = "other";

Status Failed(int code, std::string what) { return Status::Failure(code, std::move(what)); }

// "1 GiB", "64 KiB": the largest unit that fits, rounded down.
std::string SizeText(std::uint64_t bytes) {
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (unit < 4 && bytes >= (std::uint64_t{1} << (10 * (unit + 1)))) ++unit;
  return std::to_string(bytes >> (10 * unit)) + " " + kUnits[unit];
}

}  // namespace

X11Clipboard::X11Clipboard(const char* displayName, const X11TransferLimits& limits) : Limits_(limits) {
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
  // A read aside leaves the notifier off until it is back.
  if (Notifier_ && !Aside_ && xcb_connection_has_error(Conn_)) Notifier_->setEnabled(false);
}

void X11Clipboard::InternAtoms() {
  std::vector<std::string> names = {"CLIPBOARD", "TARGETS", "INCR", selection::kSecretMark,
                                    selection::kCompoundText};
  const std::size_t propertiesAt = names.size();
  for (std::size_t i = 0; i < kPropertyCount; ++i) names.push_back("CAPSMITH_SELECTION_" + std::to_string(i));
  const std::size_t textAt = names.size();
  names.insert(names.end(), std::begin(selection::kX11TextTypes), std::end(selection::kX11TextTypes));
  const std::size_t metaAt = names.size();
  names.insert(names.end(), std::begin(selection::kBookkeepingTypes), std::end(selection::kBookkeepingTypes));
  names.insert(names.end(), std::begin(selection::kX11BookkeepingTypes),
               std::end(selection::kX11BookkeepingTypes));
  const std::size_t imageAt = names.size();
  std::vector<std::string> imageFormats;
  for (const selection::PictureType& type : selection::PictureTypes()) {
    names.push_back(type.Name);
    imageFormats.push_back(type.QtFormat);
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
  CompoundText_ = atoms[4];
  const auto at = [&](std::size_t i) { return atoms.begin() + static_cast<std::ptrdiff_t>(i); };
  Properties_.assign(at(propertiesAt), at(textAt));
  TextTargets_.assign(at(textAt), at(metaAt));
  MetaTargets_.assign(at(metaAt), at(imageAt));
  for (std::size_t i = imageAt; i < atoms.size(); ++i)
    ImageTargets_.push_back({atoms[i], imageFormats[i - imageAt], names[i]});
  for (xcb_atom_t atom : MetaTargets_) KnownTargets_[atom] = Known::Meta;
  for (const ImageTarget& image : ImageTargets_) KnownTargets_[image.Atom] = Known::Image;
  for (xcb_atom_t atom : TextTargets_) KnownTargets_[atom] = Known::Text;
  KnownTargets_[Hint_] = Known::Hint;
  KnownTargets_.erase(XCB_NONE);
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
  // socket, what is still in it is read when the loop says so, before the next tick; an
  // application object whose loop is not running (yet, or in a test) reads it here.
  if (Notifier_ && QThread::currentThread()->loopLevel() > 0) {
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
  if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
    LateAnswer(*reinterpret_cast<const xcb_selection_notify_event_t*>(event));
    return;
  }
  if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY) {
    const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
    Keepers_.erase(std::remove(Keepers_.begin(), Keepers_.end(), gone), Keepers_.end());
    return;
  }
  if (!HaveXFixes_ || (event->response_type & 0x7F) != XFixesNotify_) return;
  const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
  if (notify->selection != Clipboard_) return;
  // A destroyed owner window or a closed owner leaves the selection without owner.
  const bool set = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER;
  SelectionChanged(set ? notify->owner : XCB_NONE, notify->selection_timestamp, notify->timestamp);
}

void X11Clipboard::LateAnswer(const xcb_selection_notify_event_t& notify) {
  if (!Late_.Pending || notify.requestor != Window_ || notify.selection != Clipboard_ ||
      notify.target != Late_.Target)
    return;
  if (notify.property != Late_.Property &&
      !(notify.property == XCB_NONE && (notify.time == Late_.Time || notify.time == XCB_CURRENT_TIME)))
    return;
  Late_.Pending = false;
  const bool current = Late_.Generation == Generation_;
  // A late secret mark is of no use: the owner that missed its time is not asked for more
  // while it stays the owner. A late list shows an owner that was slow, not hung (on a
  // busy machine, with several clipboard tools asking it at once): its copy is looked at
  // once more, which it now answers in time, rather than left on the clipboard for good.
  if (notify.target == Targets_ || notify.target == Hint_) {
    if (notify.property != XCB_NONE) RetireProperty(Late_.Slot);
    const bool forgivenAlready = HaveForgiven_ && ForgivenOwner_ == Owner_ && ForgivenTime_ == OwnerTime_;
    if (notify.target == Targets_ && notify.property != XCB_NONE && current && OwnerIsUnresponsive() &&
        !forgivenAlready) {
      HaveUnresponsive_ = false;
      HaveForgiven_ = true;
      ForgivenOwner_ = Owner_;
      ForgivenTime_ = OwnerTime_;
      TextFailure_.reset();
      PictureFailure_.reset();
      Stale_ = true;
      Tell();
    }
    return;
  }
  if (notify.property == XCB_NONE) return;
  const std::uint64_t limit =
      std::find(TextTargets_.begin(), TextTargets_.end(), notify.target) != TextTargets_.end()
          ? Limits_.TextBytes
          : Limits_.PictureBytes;
  Reply reply;
  Outcome outcome = Outcome::Refused;
  try {
    PropertyReply head = TakeSlice(notify.property, 0);
    // Handed over in pieces (INCR), it would have to be waited for again: left alone.
    if (head && head->type != XCB_NONE && head->type != Incr_ &&
        static_cast<std::uint64_t>(xcb_get_property_value_length(head.get())) + head->bytes_after <= limit) {
      reply.Type = head->type;
      reply.Format = head->format;
      outcome = ReadSlices(notify.property, std::move(head), limit,
                           [&](const char* data, std::size_t size) { reply.Data.append(data, size); });
    }
  } catch (const std::bad_alloc&) {
    outcome = Outcome::Refused;
  }
  // Whatever it wrote is not looked for there again.
  RetireProperty(Late_.Slot);
  if (outcome != Outcome::Data || !current || !OwnerIsUnresponsive()) return;
  LateReply_ = std::move(reply);
  LateTarget_ = notify.target;
  LateGeneration_ = Generation_;
  Tell();
}

bool X11Clipboard::MayTakeLate(bool text) const {
  // Only what would have been read had the owner answered in time: the copy looked at, not
  // marked secret, offering that kind.
  return Conn_ && !Stale_ && Generation_ == LookedGeneration_ && (text ? Cached_.Text : Cached_.Bitmap) &&
         !Cached_.Secret && OwnerIsUnresponsive() && LateReply_ && LateGeneration_ == Generation_;
}

std::optional<X11Clipboard::Reply> X11Clipboard::TakeLateReply(const std::vector<xcb_atom_t>& targets) {
  if (!LateReply_ || LateGeneration_ != Generation_ ||
      std::find(targets.begin(), targets.end(), LateTarget_) == targets.end())
    return std::nullopt;
  std::optional<Reply> taken = std::move(LateReply_);
  LateReply_.reset();
  return taken;
}

void X11Clipboard::SelectionChanged(xcb_window_t owner, xcb_timestamp_t ownerTime,
                                    xcb_timestamp_t eventTime) {
  Owner_ = owner;
  OwnerTime_ = ownerTime;
  EventTime_ = eventTime;
  ++Generation_;
  Stale_ = true;
  TextFailure_.reset();
  PictureFailure_.reset();
  LookedText_.reset();
  LookedPicture_.reset();
  PutBack_.Changed();
  Late_.Pending = false;
  LateReply_.reset();
  Tell();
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

void X11Clipboard::GiveUpOnOwner(xcb_window_t owner, xcb_timestamp_t ownerTime, Status why) {
  // What it offered still stands: its copy is left on the clipboard, and every read of
  // it fails at once with this reason until the selection changes.
  HaveUnresponsive_ = true;
  UnresponsiveOwner_ = owner;
  UnresponsiveTime_ = ownerTime;
  UnresponsiveWhy_ = std::move(why);
}

void X11Clipboard::Refresh() {
  const std::uint64_t generation = Generation_;
  Stale_ = false;  // a change that arrives while we ask marks it stale again
  Cached_ = {};
  OfferedTargets_.clear();
  OtherImageTargets_.clear();
  // Whatever is decided here describes this selection, unless it changes meanwhile.
  const auto looked = [&] { LookedGeneration_ = generation; };
  const auto changed = [&] {
    Cached_ = {};
    OfferedTargets_.clear();
    OtherImageTargets_.clear();
    Stale_ = true;
  };
  if (!Conn_ || Owner_ == XCB_NONE || Owner_ == Window_) return looked();  // ours: emptied
  const xcb_window_t owner = Owner_;
  const xcb_timestamp_t ownerTime = OwnerTime_;
  if (OwnerIsUnresponsive()) {
    Cached_.Text = true;
    return looked();
  }
  Reply targets;
  const Outcome outcome = Fetch(Targets_, selection::kListWait, Limits_.TargetsBytes, targets);
  if (outcome == Outcome::Changed) return changed();
  if (outcome == Outcome::TooBig) {
    // What it holds is unknown, and not worth learning: offered as text, whose read then
    // fails with the reason, so that the copy is left instead of emptied unseen.
    TextFailure_ =
        Failed(EFBIG, "the clipboard's list of formats is larger than " + SizeText(Limits_.TargetsBytes));
    PictureFailure_ = TextFailure_;
    Cached_.Text = true;
    return looked();
  }
  if (outcome == Outcome::Timeout || outcome == Outcome::TooSlow) {
    GiveUpOnOwner(owner, ownerTime, Failed(ETIMEDOUT, "the clipboard's owner did not answer"));
    // What it holds is unknown: offered as text, whose read then fails with the reason.
    Cached_.Text = true;
    return looked();
  }
  if (outcome != Outcome::Data || targets.Format != 32) {
    // An owner without TARGETS (or with a broken answer) still holds something.
    Cached_.Other = true;
    return looked();
  }
  Classify(targets.Data);
  std::string().swap(targets.Data);

  if (HasTarget(Hint_)) {
    Reply hint;
    const Outcome hintOutcome = Fetch(Hint_, selection::kMarkWait, selection::kSecretMarkBytes, hint);
    if (hintOutcome == Outcome::Changed) return changed();
    if (!hint.Data.empty() && hint.Data.back() == '\0') hint.Data.pop_back();
    // Marked but unreadable (refused, or not answered in time): kept out of capture all
    // the same, to be safe with passwords. Not asked again until the selection changes.
    Cached_.Secret = hintOutcome != Outcome::Data || hint.Data == selection::kSecretValue;
  }
  // Judged after the mark: a copy marked secret is not read.
  if (!Cached_.Secret) {
    const bool putBack = IsPutBack();
    if (Generation_ != generation) return changed();
    if (putBack) {
      // Left to the keeper: it offers nothing, so it is neither taken nor emptied again.
      Cached_ = {};
      OfferedTargets_.clear();
      OtherImageTargets_.clear();
      LookedText_.reset();
      LookedPicture_.reset();
    }
  }
  looked();
}

bool X11Clipboard::IsPutBack() {
  std::vector<std::string> kinds;
  if (Cached_.Text) kinds.push_back(kTextKind);
  if (Cached_.Bitmap) kinds.push_back(kPictureKind);
  if (Cached_.Other) kinds.push_back(kOtherKind);
  const xcb_window_t owner = Owner_;
  const bool keeper = std::find(Keepers_.begin(), Keepers_.end(), owner) != Keepers_.end();
  const bool putBack = PutBack_.IsPutBack(
      kinds,
      [&](const std::string& kind, std::uint64_t) -> const std::string* {
        // Read as a capture would read it; when it is not the copy put back, the capture takes
        // what was read here without asking again.
        const bool text = kind == kTextKind;
        if (!text && kind != kPictureKind) return nullptr;
        std::optional<std::string>& looked = text ? LookedText_ : LookedPicture_;
        looked.emplace();
        Status read;
        Aside([&] { read = text ? ReadText(*looked) : ReadBitmap(*looked); });
        if (!read.Ok()) {
          looked.reset();
          return nullptr;
        }
        return &*looked;
      },
      keeper);
  if (putBack && !keeper) RememberKeeper(owner);
  return putBack;
}

void X11Clipboard::RememberKeeper(xcb_window_t owner) {
  // Known by its window for as long as that window lives (told by its DestroyNotify): the
  // number of a window destroyed soon names another client's, xclip's say. One that is
  // gone already is not remembered at all.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  if (xcb_generic_error_t* error = xcb_request_check(
          Conn_, Sent(xcb_change_window_attributes_checked(Conn_, owner, XCB_CW_EVENT_MASK, &mask)))) {
    std::free(error);
    return;
  }
  Keepers_.push_back(owner);
  if (Keepers_.size() > kMostKeepers) Keepers_.erase(Keepers_.begin());
}

bool X11Clipboard::HasTarget(xcb_atom_t atom) const {
  return atom != XCB_NONE &&
         std::find(OfferedTargets_.begin(), OfferedTargets_.end(), atom) != OfferedTargets_.end();
}

void X11Clipboard::NameAtoms(const std::vector<xcb_atom_t>& atoms) {
  if (atoms.empty()) return;
  if (AtomNames_.size() + atoms.size() > kMostNamesKept) AtomNames_.clear();
  // Asked of the server, not of the owner: all at once, one round trip.
  std::vector<xcb_get_atom_name_cookie_t> cookies;
  for (xcb_atom_t atom : atoms) cookies.push_back(Sent(xcb_get_atom_name(Conn_, atom)));
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    std::unique_ptr<xcb_get_atom_name_reply_t, void (*)(void*)> reply(
        xcb_get_atom_name_reply(Conn_, cookies[i], nullptr), std::free);
    AtomNames_[atoms[i]] =
        reply ? std::string(xcb_get_atom_name_name(reply.get()),
                            static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())))
              : std::string();
  }
}

const std::string& X11Clipboard::AtomName(xcb_atom_t atom) const {
  static const std::string kNone;
  const auto it = AtomNames_.find(atom);
  return it == AtomNames_.end() ? kNone : it->second;
}

void X11Clipboard::Classify(const std::string& list) {
  // One look-up for each target, however long the list: the known ones in a table, the
  // others named by the server, a bounded number of them for each look.
  std::vector<xcb_atom_t> unnamed;
  std::unordered_set<xcb_atom_t> toName;
  for (std::size_t at = 0; at + 4 <= list.size(); at += 4) {
    xcb_atom_t target = XCB_NONE;
    std::memcpy(&target, list.data() + at, 4);
    if (target == XCB_NONE) continue;
    const auto known = KnownTargets_.find(target);
    if (known != KnownTargets_.end()) {
      if (known->second == Known::Meta) continue;
      if (known->second == Known::Text) Cached_.Text = true;
      if (known->second == Known::Image) Cached_.Bitmap = true;
      if (!HasTarget(target)) OfferedTargets_.push_back(target);
    } else if (AtomNames_.count(target)) {
      ClassifyNamed(target);
    } else if (toName.count(target)) {
      // named below
    } else if (toName.size() < kMostNamedPerLook) {
      toName.insert(target);
      unnamed.push_back(target);
    } else {
      Cached_.Other = true;  // more than one look names: taken for content of another kind
    }
  }
  NameAtoms(unnamed);
  for (xcb_atom_t target : unnamed) ClassifyNamed(target);
}

void X11Clipboard::ClassifyNamed(xcb_atom_t atom) {
  if (AtomName(atom).rfind("image/", 0) != 0) {
    Cached_.Other = true;
    return;
  }
  // A picture in a type nobody here reads is still a picture: it is tried, and when it
  // cannot be read it stays on the clipboard with the reason.
  Cached_.Bitmap = true;
  if (OtherImageTargets_.size() < kMostOtherPictureTypes &&
      std::find(OtherImageTargets_.begin(), OtherImageTargets_.end(), atom) == OtherImageTargets_.end())
    OtherImageTargets_.push_back(atom);
}

std::optional<Status> X11Clipboard::RefuseRead(bool text) {
  const char* const none = text ? "the clipboard holds no text" : "the clipboard holds no picture";
  Drain();
  if (!Conn_) return Failed(ENODATA, none);
  // A tick reads only the copy it has looked at (and checked for the secret mark).
  if (Stale_ || Generation_ != LookedGeneration_)
    return Failed(ECANCELED, "the clipboard changed since it was looked at");
  if (!(text ? Cached_.Text : Cached_.Bitmap)) return Failed(ENODATA, none);
  if (Cached_.Secret) return Failed(EPERM, "its owner marked the copy as secret");
  if (OwnerIsUnresponsive()) return UnresponsiveWhy_;
  const std::optional<Status>& failure = text ? TextFailure_ : PictureFailure_;
  if (failure) return failure;
  return std::nullopt;
}

std::optional<Status> X11Clipboard::ReadFailed(Outcome outcome, bool text, xcb_window_t owner,
                                               xcb_timestamp_t ownerTime) {
  switch (outcome) {
    case Outcome::Data:
    case Outcome::Refused:
      return std::nullopt;
    case Outcome::Changed:
      return Failed(ECANCELED, "the clipboard changed while it was being read");
    case Outcome::Timeout:
      GiveUpOnOwner(owner, ownerTime, Failed(ETIMEDOUT, "the clipboard's owner did not answer"));
      return UnresponsiveWhy_;
    case Outcome::TooSlow:
      GiveUpOnOwner(owner, ownerTime,
                    Failed(ETIMEDOUT, text ? "the clipboard's owner took too long to hand over the text"
                                           : "the clipboard's owner took too long to hand over the picture"));
      return UnresponsiveWhy_;
    case Outcome::TooBig:
      (text ? TextFailure_ : PictureFailure_) =
          text ? Failed(EFBIG, "the text is larger than " + SizeText(Limits_.TextBytes))
               : Failed(EFBIG, "the picture is larger than " + SizeText(Limits_.PictureBytes));
      return text ? TextFailure_ : PictureFailure_;
  }
  return std::nullopt;
}

Status X11Clipboard::TextFrom(Reply& reply, std::string& text) {
  // Whatever the target asked, the type of the answer says how it is encoded (TEXT leaves
  // the choice to the owner).
  if (reply.Type == CompoundText_) {
    reply.Data = CompoundTextToUtf8(reply.Data);
    // Converted, it may have grown past the limit its bytes kept to.
    if (reply.Data.size() > Limits_.TextBytes) return *ReadFailed(Outcome::TooBig, true, Owner_, OwnerTime_);
  }
  if (!reply.Data.empty() && reply.Data.back() == '\0') reply.Data.pop_back();
  text = std::move(reply.Data);
  return Status::Success();
}

Status X11Clipboard::GetText(std::string& text) {
  Status taken;
  Aside([&] {
    taken = TakeText(text);
    if (taken.Ok()) PutBack_.Took(kTextKind, text);
  });
  return taken;
}

Status X11Clipboard::TakeText(std::string& text) {
  std::optional<Status> refused = RefuseRead(true);
  if (refused && MayTakeLate(true)) {
    try {
      if (std::optional<Reply> late = TakeLateReply(TextTargets_)) return TextFrom(*late, text);
    } catch (const std::bad_alloc&) {
      return Failed(ENOMEM, "there is not enough memory for the text");
    }
  }
  if (refused) return *refused;
  if (LookedText_) {
    text = std::move(*LookedText_);
    LookedText_.reset();
    return Status::Success();
  }
  return ReadText(text);
}

Status X11Clipboard::ReadText(std::string& text) {
  const xcb_window_t owner = Owner_;
  const xcb_timestamp_t ownerTime = OwnerTime_;
  try {
    for (xcb_atom_t target : TextTargets_) {
      if (!HasTarget(target)) continue;
      Reply reply;
      const Outcome outcome = Fetch(target, selection::kDataWait, Limits_.TextBytes, reply);
      if (outcome == Outcome::Refused) continue;
      if (std::optional<Status> failed = ReadFailed(outcome, true, owner, ownerTime)) return *failed;
      return TextFrom(reply, text);
    }
    TextFailure_ = Failed(ENODATA, "the clipboard's owner refused its text");
  } catch (const std::bad_alloc&) {
    TextFailure_ = Failed(ENOMEM, "there is not enough memory for the text");
  }
  return *TextFailure_;
}

Status X11Clipboard::GetBitmap(std::string& packedDib) {
  Status taken;
  Aside([&] {
    taken = TakeBitmap(packedDib);
    if (taken.Ok()) PutBack_.Took(kPictureKind, packedDib);
  });
  return taken;
}

void X11Clipboard::Tell() {
  if (Aside_)
    ToldAside_ = true;  // from the transfer's thread: told once it is back
  else if (Changed_)
    Changed_();
}

void X11Clipboard::Aside(const std::function<void()>& read) {
  // A big copy takes seconds to arrive, to decode and to be known again: that runs on a
  // thread of its own while the window goes on answering. Only that thread uses the
  // connection meanwhile: the loop's notifier is off, and a change the transfer sees is
  // told once it is back.
  if (!Notifier_ || Aside_) return read();
  Notifier_->setEnabled(false);
  Aside_ = true;
  struct Back {
    X11Clipboard& Self;
    ~Back() {
      Self.Aside_ = false;
      if (!Self.Conn_) return;
      // What the transfer left in xcb's queue is handled here; the socket, by the loop.
      while (xcb_generic_event_t* event = xcb_poll_for_queued_event(Self.Conn_)) {
        Self.Handle(event);
        std::free(event);
      }
      if (!xcb_connection_has_error(Self.Conn_)) Self.Notifier_->setEnabled(true);
      if (Self.ToldAside_) {
        Self.ToldAside_ = false;
        Self.Tell();
      }
    }
  } back{*this};
  RunAside(read);
}

Status X11Clipboard::TakeBitmap(std::string& packedDib) {
  std::optional<Status> refused = RefuseRead(false);
  if (!refused && LookedPicture_) {
    packedDib = std::move(*LookedPicture_);
    LookedPicture_.reset();
    return Status::Success();
  }
  if (!refused) return ReadBitmap(packedDib);
  if (!MayTakeLate(false)) return *refused;
  std::vector<xcb_atom_t> atoms;
  for (const ImageTarget& image : ImageTargetsOffered()) atoms.push_back(image.Atom);
  std::optional<Reply> late = TakeLateReply(atoms);
  if (!late) return *refused;
  return ReadBitmap(packedDib, &*late);
}

std::vector<X11Clipboard::ImageTarget> X11Clipboard::ImageTargetsOffered() const {
  std::vector<ImageTarget> offered;
  for (const ImageTarget& image : ImageTargets_)
    if (HasTarget(image.Atom)) offered.push_back(image);
  for (xcb_atom_t other : OtherImageTargets_) offered.push_back({other, std::string(), AtomName(other)});
  return offered;
}

Status X11Clipboard::ReadBitmap(std::string& packedDib, Reply* lateReply) {
  const xcb_window_t owner = Owner_;
  const xcb_timestamp_t ownerTime = OwnerTime_;
  std::vector<ImageTarget> tried = ImageTargetsOffered();
  if (lateReply) {
    // Only the target it answered for, whose answer is there already.
    tried.erase(std::remove_if(tried.begin(), tried.end(),
                               [&](const ImageTarget& image) { return image.Atom != LateTarget_; }),
                tried.end());
  }
  std::optional<Status> unreadable;
  try {
    for (const ImageTarget& image : tried) {
      Reply reply;
      const Outcome outcome = lateReply
                                  ? (reply = std::move(*lateReply), Outcome::Data)
                                  : Fetch(image.Atom, selection::kDataWait, Limits_.PictureBytes, reply);
      lateReply = nullptr;
      if (outcome == Outcome::Refused) {
        if (!unreadable) unreadable = Failed(ENODATA, "the clipboard's owner refused its picture");
        continue;
      }
      if (std::optional<Status> failed = ReadFailed(outcome, false, owner, ownerTime)) return *failed;
      std::string why;
      std::string packed = ConsumeEncodedImage(
          std::move(reply.Data), image.QtFormat.empty() ? nullptr : image.QtFormat.c_str(), &why);
      if (!packed.empty()) {
        packedDib = std::move(packed);
        return Status::Success();
      }
      if (!unreadable || unreadable->Code == ENODATA)
        unreadable = Failed(EINVAL, "the picture (" + image.Name + ") cannot be read: " + why);
    }
    PictureFailure_ = unreadable ? *unreadable : Failed(ENODATA, "the clipboard's owner refused its picture");
  } catch (const std::bad_alloc&) {
    PictureFailure_ = Failed(ENOMEM, "there is not enough memory for the picture");
  }
  return *PictureFailure_;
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
  LookedText_.reset();
  LookedPicture_.reset();
  PutBack_.Emptied();
  return Status::Success();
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
