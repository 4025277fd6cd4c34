// A CLIPBOARD owner that behaves as the end-to-end tests need, on the display in $DISPLAY:
//
//   capsmith_clip_owner [--stubborn] silent        answers nothing at all
//   capsmith_clip_owner [--stubborn] mute-data     answers TARGETS (UTF8_STRING), never the text
//   capsmith_clip_owner [--stubborn] secret TEXT [PNG]
//                                                  offers TEXT as UTF8_STRING (and the picture
//                                                  PNG as image/png), marked for password
//                                                  managers as "secret"
//
// It prints "ready" once it owns the selection, "request NAME" for every conversion asked
// of it and "cleared" when someone takes the selection away; then it ends, or with
// --stubborn takes the selection again at once, as a misbehaving program would.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class Mode { Silent, MuteData, Secret };

xcb_connection_t* Conn = nullptr;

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

bool TakeSelection(xcb_window_t window, xcb_atom_t clipboard) {
  xcb_set_selection_owner(Conn, window, clipboard, XCB_CURRENT_TIME);
  std::unique_ptr<xcb_get_selection_owner_reply_t, void (*)(void*)> owner(
      xcb_get_selection_owner_reply(Conn, xcb_get_selection_owner(Conn, clipboard), nullptr), std::free);
  return owner && owner->owner == window;
}

int Usage() {
  std::fprintf(stderr, "usage: capsmith_clip_owner [--stubborn] silent|mute-data|secret TEXT [PNG]\n");
  return 2;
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
  Mode mode;
  std::string text;
  std::string picture;
  if (std::strcmp(argv[arg], "silent") == 0) {
    mode = Mode::Silent;
  } else if (std::strcmp(argv[arg], "mute-data") == 0) {
    mode = Mode::MuteData;
  } else if (std::strcmp(argv[arg], "secret") == 0 && arg + 1 < argc) {
    mode = Mode::Secret;
    text = argv[arg + 1];
    if (arg + 2 < argc) {
      std::ifstream file(argv[arg + 2], std::ios::binary);
      picture.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      if (!file || picture.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[arg + 2]);
        return 1;
      }
    }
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
  const xcb_window_t window = xcb_generate_id(Conn);
  xcb_create_window(Conn, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);

  const xcb_atom_t clipboard = Intern("CLIPBOARD");
  const xcb_atom_t targets = Intern("TARGETS");
  const xcb_atom_t utf8 = Intern("UTF8_STRING");
  const xcb_atom_t hint = Intern("x-kde-passwordManagerHint");
  const xcb_atom_t png = Intern("image/png");
  std::vector<xcb_atom_t> offered = {targets, utf8};
  if (mode == Mode::Secret) offered.push_back(hint);
  if (!picture.empty()) offered.push_back(png);

  if (!TakeSelection(window, clipboard)) {
    std::fprintf(stderr, "cannot take the CLIPBOARD selection\n");
    return 1;
  }
  std::printf("ready\n");

  while (xcb_generic_event_t* event = xcb_wait_for_event(Conn)) {
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_SELECTION_CLEAR) {
      std::printf("cleared\n");
      if (!stubborn || !TakeSelection(window, clipboard)) {
        std::free(event);
        break;
      }
    } else if (type == XCB_SELECTION_REQUEST) {
      const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
      std::printf("request %s\n", NameOf(request->target).c_str());
      const bool answer = mode == Mode::Secret || (mode == Mode::MuteData && request->target == targets);
      if (answer) {
        // An obsolete requestor names no property: the target is used instead (ICCCM).
        const xcb_atom_t property = request->property == XCB_NONE ? request->target : request->property;
        bool known = true;
        if (request->target == targets) {
          xcb_change_property(Conn, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                              static_cast<std::uint32_t>(offered.size()), offered.data());
        } else if (request->target == utf8) {
          xcb_change_property(Conn, XCB_PROP_MODE_REPLACE, request->requestor, property, utf8, 8,
                              static_cast<std::uint32_t>(text.size()), text.data());
        } else if (request->target == png && !picture.empty()) {
          // Small pictures only: in one piece, without INCR.
          xcb_change_property(Conn, XCB_PROP_MODE_REPLACE, request->requestor, property, png, 8,
                              static_cast<std::uint32_t>(picture.size()), picture.data());
        } else if (request->target == hint && mode == Mode::Secret) {
          xcb_change_property(Conn, XCB_PROP_MODE_REPLACE, request->requestor, property, hint, 8, 6,
                              "secret");
        } else {
          known = false;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = known ? property : XCB_NONE;
        xcb_send_event(Conn, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
      }
      xcb_flush(Conn);
    }
    std::free(event);
  }
  xcb_disconnect(Conn);
  return 0;
}
