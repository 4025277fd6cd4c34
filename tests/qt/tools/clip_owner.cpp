// A CLIPBOARD owner that behaves as the end-to-end tests need, on the display in $DISPLAY:
//
//   capsmith_clip_owner [--stubborn] silent        answers nothing at all
//   capsmith_clip_owner [--stubborn] mute-data     answers TARGETS (UTF8_STRING), never the text
//   capsmith_clip_owner [--stubborn] secret TEXT [PNG]
//                                                  offers TEXT as UTF8_STRING (and the picture
//                                                  PNG as image/png), marked for password
//                                                  managers as "secret"
//   capsmith_clip_owner slow MS TEXT               an honest owner of TEXT that takes MS ms
//                                                  over every answer, TARGETS included
//   capsmith_clip_owner handover MS TEXT SECRET    offers TEXT; when asked for its TARGETS, a
//                                                  second window of it takes the selection
//                                                  with SECRET marked "secret", and the first
//                                                  answers MS ms later all the same
//   capsmith_clip_owner trickle MS TEXT            hands TEXT over by INCR, four bytes every
//                                                  MS ms, again and again, never ending
//   capsmith_clip_owner huge-text BYTES [announce] a text of BYTES bytes made as it is sent,
//                                                  by INCR as fast as it is taken; "announce"
//                                                  says the size at the start (as Qt and GTK
//                                                  do; xclip says nothing)
//   capsmith_clip_owner retake MS                  answers nothing and takes the selection
//                                                  again every MS ms: a new copy each time
//   capsmith_clip_owner many-targets N TEXT [incr] an honest owner of TEXT (UTF8_STRING) that
//                                                  lists N targets, all but the last few made
//                                                  up; "incr" hands the list over by INCR, in
//                                                  pieces of 256 KiB, as GTK does a long one
//   capsmith_clip_owner offer TEXT [PNG]          an honest owner of TEXT under the text targets
//                                                  a toolkit offers (and of the picture PNG as
//                                                  image/png)
//   capsmith_clip_owner keeper                     a clipboard keeper: keeps each new copy's
//                                                  data and puts it back, under its own list of
//                                                  targets, whenever the clipboard is emptied
//   capsmith_clip_owner watch                      owns nothing: tells the changes of owner
//   capsmith_clip_owner empty                      leaves the clipboard without owner, as the
//                                                  program empties it, and ends
//
// It prints "window 0xID" (its window) and "ready" once it owns the selection, "request
// NAME" for every conversion asked of it ("secret request NAME" for the second window of
// handover), "piece N" for every INCR piece it wrote, and "cleared" when someone takes the
// selection away; then it ends, or with --stubborn takes the selection again at once, as a
// misbehaving program would (handover and retake go on regardless). keeper and watch print
// "emptied" each time the clipboard is left without owner and "owner 0xID" (the new owner's
// window) for every other change (keeper: "kept N" once it has read a copy of N targets,
// "restored" each time it puts one back).
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class Mode { Silent, MuteData, Secret, Slow, Handover, Trickle, HugeText, Retake, ManyTargets, Offer };

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

xcb_connection_t* Conn = nullptr;
xcb_window_t Root = XCB_NONE;

xcb_atom_t Intern(const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> reply(
      xcb_intern_atom_reply(
          Conn, xcb_intern_atom(Conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
      std::free);
  return reply ? reply->atom : XCB_NONE;
}

std::string NameOf(xcb_atom_t atom) {
  std::unique_ptr<xcb_get_atom_name_reply_t, void (*)(void*)> reply(
      xcb_get_atom_name_reply(Conn, xcb_get_atom_name(Conn, atom), nullptr), std::free);
  if (!reply) return "?";
  return std::string(xcb_get_atom_name_name(reply.get()),
                     static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

xcb_window_t NewWindow() {
  const xcb_window_t window = xcb_generate_id(Conn);
  xcb_create_window(Conn, XCB_COPY_FROM_PARENT, window, Root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  return window;
}

bool TakeSelection(xcb_window_t window, xcb_atom_t clipboard) {
  xcb_set_selection_owner(Conn, window, clipboard, XCB_CURRENT_TIME);
  std::unique_ptr<xcb_get_selection_owner_reply_t, void (*)(void*)> owner(
      xcb_get_selection_owner_reply(Conn, xcb_get_selection_owner(Conn, clipboard), nullptr), std::free);
  return owner && owner->owner == window;
}

void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = property;
  xcb_send_event(Conn, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
}

// An INCR transfer in progress: the next piece goes when the requestor deletes the last.
struct Transfer {
  xcb_window_t Requestor = XCB_NONE;
  xcb_atom_t Property = XCB_NONE, Type = XCB_NONE;
  const std::string* Data = nullptr;  // handed over whole in pieces (else made as it goes)
  std::uint8_t Format = 8;
  std::uint64_t Sent = 0, Total = 0;  // Total 0: endless
  bool Due = false;
  bool Done = false;
  Clock::time_point At;
};

int Usage() {
  std::fprintf(
      stderr,
      "usage: capsmith_clip_owner [--stubborn] silent | mute-data | secret TEXT [PNG] | slow MS TEXT |\n"
      "       handover MS TEXT SECRET | trickle MS TEXT | huge-text BYTES [announce] | retake MS |\n"
      "       many-targets N TEXT [incr] | offer TEXT [PNG] | keeper | watch | empty\n");
  return 2;
}

void Say(const char* line) { std::printf("%s\n", line); }

// Tells of the changes of the CLIPBOARD's owner through XFixes; returns its first event code.
std::uint8_t WatchClipboard(xcb_window_t window, xcb_atom_t clipboard) {
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(Conn, &xcb_xfixes_id);
  if (!xfixes || !xfixes->present) return 0;
  std::free(xcb_xfixes_query_version_reply(Conn, xcb_xfixes_query_version(Conn, 5, 0), nullptr));
  xcb_xfixes_select_selection_input(Conn, window, clipboard,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  xcb_flush(Conn);
  return xfixes->first_event;
}

// The keeper's request for one target of the current owner, answered within a second; the
// data whole in one property (INCR transfers are not kept).
bool Ask(xcb_window_t window, xcb_atom_t clipboard, xcb_atom_t target, xcb_timestamp_t time,
         std::vector<xcb_generic_event_t*>& later, std::string& data, xcb_atom_t& type,
         std::uint8_t& format) {
  const xcb_atom_t property = Intern("CAPSMITH_KEEPER");
  xcb_convert_selection(Conn, window, clipboard, target, property, time);
  xcb_flush(Conn);
  const auto deadline = Clock::now() + milliseconds(1000);
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(Conn)) {
      if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) {
        later.push_back(event);  // handled once this copy is kept
        continue;
      }
      const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
      const bool ours = notify->target == target;
      const bool given = ours && notify->property == property;
      std::free(event);
      if (!ours) continue;
      if (!given) return false;
      std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> reply(
          xcb_get_property_reply(
              Conn, xcb_get_property(Conn, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 24),
              nullptr),
          std::free);
      if (!reply || reply->type == Intern("INCR")) return false;
      data.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                  static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
      type = reply->type;
      format = reply->format;
      return true;
    }
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || xcb_connection_has_error(Conn)) return false;
    pollfd fd{xcb_get_file_descriptor(Conn), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
}

// keeper and watch: never end by themselves.
int Keep(bool keeper) {
  const xcb_window_t window = NewWindow();
  const xcb_atom_t clipboard = Intern("CLIPBOARD");
  const xcb_atom_t targets = Intern("TARGETS");
  const xcb_atom_t timestamp = Intern("TIMESTAMP");
  const xcb_atom_t multiple = Intern("MULTIPLE");
  // Told of its own property changes: a zero-length append gives it a server time to own with.
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(Conn, window, XCB_CW_EVENT_MASK, &mask);
  const std::uint8_t xfixes = WatchClipboard(window, clipboard);
  if (!xfixes) {
    std::fprintf(stderr, "the X server has no XFixes\n");
    return 1;
  }
  struct Kept {
    xcb_atom_t Target, Type;
    std::uint8_t Format;
    std::string Data;
  };
  std::vector<Kept> kept;
  bool owning = false;
  Say("ready");
  std::vector<xcb_generic_event_t*> queue;
  for (;;) {
    xcb_flush(Conn);
    xcb_generic_event_t* event = nullptr;
    if (!queue.empty()) {
      event = queue.front();
      queue.erase(queue.begin());
    } else {
      event = xcb_wait_for_event(Conn);
    }
    if (!event) return 1;
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == static_cast<std::uint8_t>(xfixes + XCB_XFIXES_SELECTION_NOTIFY)) {
      const auto notify = *reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
      const bool none =
          notify.subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER || notify.owner == XCB_NONE;
      if (none) {
        Say("emptied");
        if (keeper && !kept.empty()) {
          // Puts the last copy back, as a keeper that keeps the clipboard from being empty.
          xcb_set_selection_owner(Conn, window, clipboard, notify.timestamp);
          owning = true;
          Say("restored");
        }
      } else if (notify.owner != window) {
        std::printf("owner 0x%x\n", notify.owner);
        owning = false;
        if (keeper) {
          std::string list;
          xcb_atom_t listType = XCB_NONE;
          std::uint8_t format = 0;
          std::vector<Kept> copy;
          if (Ask(window, clipboard, targets, notify.selection_timestamp, queue, list, listType, format) &&
              format == 32) {
            for (std::size_t at = 0; at + 4 <= list.size(); at += 4) {
              xcb_atom_t target = XCB_NONE;
              std::memcpy(&target, list.data() + at, 4);
              if (target == targets || target == timestamp || target == multiple) continue;
              Kept k{target, XCB_NONE, 8, {}};
              if (Ask(window, clipboard, target, notify.selection_timestamp, queue, k.Data, k.Type, k.Format))
                copy.push_back(std::move(k));
            }
          }
          if (!copy.empty()) {
            kept = std::move(copy);
            std::printf("kept %zu\n", kept.size());
          }
        }
      }
    } else if (type == XCB_SELECTION_CLEAR) {
      owning = false;
    } else if (type == XCB_SELECTION_REQUEST && keeper) {
      const auto request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
      const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
      xcb_atom_t given = XCB_NONE;
      if (owning && request.target == targets) {
        // Its own toolkit's list: the kept targets backwards, with its bookkeeping ones.
        std::vector<xcb_atom_t> list = {timestamp, targets, multiple};
        for (auto k = kept.rbegin(); k != kept.rend(); ++k) list.push_back(k->Target);
        xcb_change_property(Conn, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(list.size()), list.data());
        given = property;
      }
      for (const Kept& k : kept)
        if (owning && request.target == k.Target) {
          xcb_change_property(Conn, XCB_PROP_MODE_REPLACE, request.requestor, property, k.Type, k.Format,
                              static_cast<std::uint32_t>(k.Data.size() * 8 / k.Format), k.Data.data());
          given = property;
        }
      Notify(request, given);
    }
    std::free(event);
    if (xcb_connection_has_error(Conn)) return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  bool stubborn = false;
  if (arg < argc && std::strcmp(argv[arg], "--stubborn") == 0) {
    stubborn = true;
    ++arg;
  }
  if (arg >= argc) return Usage();
  const std::string name = argv[arg];
  const int left = argc - arg - 1;
  char** args = argv + arg + 1;
  Mode mode = Mode::Silent;
  std::string text, secret, picture;
  int delayMs = 0;
  std::uint64_t hugeBytes = 0;
  bool announce = false;
  std::uint64_t manyTargets = 0;
  bool listByIncr = false;
  bool keep = false;
  if (name == "silent" && left == 0) {
    mode = Mode::Silent;
  } else if (name == "mute-data" && left == 0) {
    mode = Mode::MuteData;
  } else if ((name == "secret" || name == "offer") && (left == 1 || left == 2)) {
    mode = name == "secret" ? Mode::Secret : Mode::Offer;
    text = args[0];
    if (left == 2) {
      std::ifstream file(args[1], std::ios::binary);
      picture.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      if (!file || picture.empty()) {
        std::fprintf(stderr, "cannot read %s\n", args[1]);
        return 1;
      }
    }
  } else if ((name == "slow" || name == "trickle") && left == 2) {
    mode = name == "slow" ? Mode::Slow : Mode::Trickle;
    delayMs = std::atoi(args[0]);
    text = args[1];
    if (text.empty()) return Usage();
  } else if (name == "handover" && left == 3) {
    mode = Mode::Handover;
    delayMs = std::atoi(args[0]);
    text = args[1];
    secret = args[2];
  } else if (name == "huge-text" && (left == 1 || (left == 2 && std::strcmp(args[1], "announce") == 0))) {
    mode = Mode::HugeText;
    hugeBytes = std::strtoull(args[0], nullptr, 10);
    announce = left == 2;
  } else if (name == "retake" && left == 1) {
    mode = Mode::Retake;
    delayMs = std::atoi(args[0]);
  } else if (name == "many-targets" && (left == 2 || (left == 3 && std::strcmp(args[2], "incr") == 0))) {
    mode = Mode::ManyTargets;
    manyTargets = std::strtoull(args[0], nullptr, 10);
    text = args[1];
    listByIncr = left == 3;
    if (manyTargets < 2) return Usage();
  } else if ((name == "keeper" || name == "watch" || name == "empty") && left == 0) {
    keep = true;
  } else {
    return Usage();
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  int screenNumber = 0;
  Conn = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(Conn)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(Conn));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  Root = screens.data->root;
  if (name == "empty") {
    xcb_set_selection_owner(Conn, XCB_NONE, Intern("CLIPBOARD"), XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(Conn, xcb_get_input_focus(Conn), nullptr));  // done when it returns
    xcb_disconnect(Conn);
    return 0;
  }
  if (keep) return Keep(name == "keeper");
  const xcb_window_t window = NewWindow();
  xcb_window_t secretWindow = XCB_NONE;  // handover's second owner

  const xcb_atom_t clipboard = Intern("CLIPBOARD");
  const xcb_atom_t targets = Intern("TARGETS");
  const xcb_atom_t utf8 = Intern("UTF8_STRING");
  const xcb_atom_t hint = Intern("x-kde-passwordManagerHint");
  const xcb_atom_t png = Intern("image/png");
  const xcb_atom_t incr = Intern("INCR");
  // As GTK and Qt offer a text: the same bytes under every name (the tests' texts are ASCII).
  std::vector<xcb_atom_t> textTargets = {utf8};
  if (mode == Mode::Offer)
    for (const char* other : {"COMPOUND_TEXT", "TEXT", "STRING", "text/plain;charset=utf-8", "text/plain"})
      textTargets.push_back(Intern(other));
  std::vector<xcb_atom_t> offered = {targets};
  offered.insert(offered.end(), textTargets.begin(), textTargets.end());
  if (mode == Mode::Secret) offered.push_back(hint);
  if (!picture.empty()) offered.push_back(png);
  // Made-up targets before the text, asked for in batches: one round trip for each.
  for (std::uint64_t first = 0; mode == Mode::ManyTargets && first + 2 < manyTargets; first += 10000) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (std::uint64_t i = first; i < std::min<std::uint64_t>(first + 10000, manyTargets - 2); ++i) {
      const std::string made = "application/x-capsmith-format-" + std::to_string(i);
      cookies.push_back(xcb_intern_atom(Conn, 0, static_cast<std::uint16_t>(made.size()), made.data()));
    }
    for (xcb_intern_atom_cookie_t cookie : cookies) {
      std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> reply(
          xcb_intern_atom_reply(Conn, cookie, nullptr), std::free);
      offered.insert(offered.end() - 1, reply ? reply->atom : XCB_NONE);
    }
  }
  const std::string listBytes(reinterpret_cast<const char*>(offered.data()), offered.size() * 4);
  const std::vector<xcb_atom_t> secretOffer = {targets, utf8, hint};

  if (!TakeSelection(window, clipboard)) {
    std::fprintf(stderr, "cannot take the CLIPBOARD selection\n");
    return 1;
  }
  std::printf("window 0x%x\nready\n", window);

  std::vector<Transfer> transfers;
  std::string hugeLine;  // the huge text is pieces of these lines
  for (int i = 0; hugeLine.size() < 4000; ++i)
    hugeLine += "a line of the huge text, number " + std::to_string(i) + ", made as it is sent\n";
  const std::size_t hugePiece = 200000;
  std::string hugeBuffer;
  for (std::size_t i = 0; i < hugePiece; ++i) hugeBuffer += hugeLine[i % hugeLine.size()];
  int pieces = 0;
  auto nextRetake = Clock::now() + milliseconds(delayMs);

  for (;;) {
    xcb_flush(Conn);
    int wait = 100;
    const auto now = Clock::now();
    for (const Transfer& t : transfers)
      if (t.Due && !t.Done)
        wait = std::min<int>(
            wait, std::max<int>(0, static_cast<int>(std::chrono::ceil<milliseconds>(t.At - now).count())));
    if (mode == Mode::Retake)
      wait = std::min<int>(
          wait,
          std::max<int>(0, static_cast<int>(std::chrono::ceil<milliseconds>(nextRetake - now).count())));
    pollfd fd{xcb_get_file_descriptor(Conn), POLLIN, 0};
    if (!xcb_poll_for_queued_event(Conn)) poll(&fd, 1, wait);

    while (xcb_generic_event_t* event = xcb_poll_for_event(Conn)) {
      const std::uint8_t type = event->response_type & 0x7F;
      if (type == XCB_SELECTION_CLEAR) {
        const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
        const bool handedOver = mode == Mode::Handover && clear->owner == window && secretWindow != XCB_NONE;
        if (!handedOver) {
          std::printf("cleared\n");
          if (mode != Mode::Retake && (!stubborn || !TakeSelection(window, clipboard))) {
            std::free(event);
            xcb_disconnect(Conn);
            return 0;
          }
        }
      } else if (type == XCB_SELECTION_REQUEST) {
        const auto request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
        const bool fromSecret = request.owner == secretWindow && secretWindow != XCB_NONE;
        std::printf("%srequest %s\n", fromSecret ? "secret " : "", NameOf(request.target).c_str());
        // An obsolete requestor names no property: the target is used instead (ICCCM).
        const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        if (mode == Mode::Handover && !fromSecret && request.target == targets && secretWindow == XCB_NONE) {
          // The copy of a password, made while the previous owner is still answering.
          secretWindow = NewWindow();
          if (TakeSelection(secretWindow, clipboard)) std::printf("secret ready\n");
          xcb_flush(Conn);
        }
        if ((mode == Mode::Slow || mode == Mode::Handover) && !fromSecret)
          std::this_thread::sleep_for(milliseconds(delayMs));
        const std::vector<xcb_atom_t>& list = fromSecret ? secretOffer : offered;
        if (mode == Mode::Silent || mode == Mode::Retake ||
            (mode == Mode::MuteData && request.target != targets)) {
          // no answer at all
        } else if (request.target == targets && listByIncr) {
          const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
          xcb_change_window_attributes(Conn, request.requestor, XCB_CW_EVENT_MASK, &mask);
          const auto size = static_cast<std::uint32_t>(listBytes.size());
          xcb_change_property(Conn, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1, &size);
          Transfer t;
          t.Requestor = request.requestor;
          t.Property = property;
          t.Type = XCB_ATOM_ATOM;
          t.Data = &listBytes;
          t.Format = 32;
          t.Total = listBytes.size();
          transfers.push_back(t);
          Notify(request, property);
        } else if (request.target == targets) {
          xcb_change_property(Conn, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                              static_cast<std::uint32_t>(list.size()), list.data());
          Notify(request, property);
        } else if (request.target == utf8 && (mode == Mode::Trickle || mode == Mode::HugeText)) {
          // Told of the requestor's property changes, to see it take each piece.
          const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
          xcb_change_window_attributes(Conn, request.requestor, XCB_CW_EVENT_MASK, &mask);
          const std::uint32_t size =
              static_cast<std::uint32_t>(std::min<std::uint64_t>(hugeBytes, UINT32_MAX));
          xcb_change_property(Conn, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32,
                              announce ? 1 : 0, &size);
          Transfer t;
          t.Requestor = request.requestor;
          t.Property = property;
          t.Type = utf8;
          t.Total = mode == Mode::HugeText ? hugeBytes : 0;
          transfers.push_back(t);
          Notify(request, property);
        } else if (std::find(textTargets.begin(), textTargets.end(), request.target) != textTargets.end()) {
          const std::string& data = fromSecret ? secret : text;
          xcb_change_property(Conn, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                              static_cast<std::uint32_t>(data.size()), data.data());
          Notify(request, property);
        } else if (request.target == png && !picture.empty() && !fromSecret) {
          // Small pictures only: in one piece, without INCR.
          xcb_change_property(Conn, XCB_PROP_MODE_REPLACE, request.requestor, property, png, 8,
                              static_cast<std::uint32_t>(picture.size()), picture.data());
          Notify(request, property);
        } else if (request.target == hint && (mode == Mode::Secret || fromSecret)) {
          xcb_change_property(Conn, XCB_PROP_MODE_REPLACE, request.requestor, property, hint, 8, 6, "secret");
          Notify(request, property);
        } else {
          Notify(request, XCB_NONE);  // refused
        }
      } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        for (Transfer& t : transfers)
          if (!t.Done && !t.Due && change->window == t.Requestor && change->atom == t.Property &&
              change->state == XCB_PROPERTY_DELETE) {
            t.Due = true;
            t.At = Clock::now() + milliseconds(mode == Mode::Trickle ? delayMs : 0);
          }
      }
      std::free(event);
    }

    for (Transfer& t : transfers) {
      if (!t.Due || t.Done || Clock::now() < t.At) continue;
      t.Due = false;
      const char* data = nullptr;
      std::size_t size = 0;
      if (t.Data) {
        size = static_cast<std::size_t>(std::min<std::uint64_t>(256 * 1024, t.Total - t.Sent));
        data = t.Data->data() + t.Sent;
      } else if (mode == Mode::Trickle) {
        static std::string piece;
        piece.clear();
        for (int i = 0; i < 4; ++i) piece += text[(t.Sent + static_cast<std::uint64_t>(i)) % text.size()];
        data = piece.data();
        size = piece.size();
      } else if (t.Sent < t.Total) {
        size = static_cast<std::size_t>(std::min<std::uint64_t>(hugePiece, t.Total - t.Sent));
        data = hugeBuffer.data();
      }
      t.Sent += size;
      t.Done = size == 0;
      xcb_change_property(Conn, XCB_PROP_MODE_REPLACE, t.Requestor, t.Property, t.Type, t.Format,
                          static_cast<std::uint32_t>(size * 8 / t.Format), data);
      std::printf("piece %d\n", ++pieces);
    }

    if (mode == Mode::Retake && Clock::now() >= nextRetake) {
      if (TakeSelection(window, clipboard)) std::printf("retake\n");
      nextRetake = Clock::now() + milliseconds(delayMs);
    }
    if (xcb_connection_has_error(Conn)) return 1;
  }
}
