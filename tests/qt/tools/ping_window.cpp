// Pings a window the way a window manager does (_NET_WM_PING), one ping after another,
// and measures how long each answer takes: how long the window's program leaves its
// event loop unattended. On the display in $DISPLAY:
//
//   capsmith_ping_window WINDOW [GAP_MS]
//
// WINDOW is the window's id (decimal or 0x hex); a new ping is sent GAP_MS (10) after the
// last answer. On SIGTERM or SIGINT it prints one line and ends:
//
//   pings N longest_ms L
//
// N answered pings, L the longest wait, counting a ping still unanswered at the end as
// waited for until then. The answer is a client message sent to the root window for
// StructureNotify and SubstructureRedirect listeners (Qt's mask): this listens with the
// former, which any client may select beside a window manager's SubstructureRedirect.
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

volatile std::sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }

xcb_atom_t Intern(xcb_connection_t* conn, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> reply(
      xcb_intern_atom_reply(
          conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
      std::free);
  return reply ? reply->atom : XCB_NONE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: capsmith_ping_window WINDOW [GAP_MS]\n");
    return 2;
  }
  const xcb_window_t window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
  const int gapMs = argc == 3 ? std::atoi(argv[2]) : 10;
  int screenNumber = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(conn)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;
  const xcb_atom_t protocols = Intern(conn, "WM_PROTOCOLS");
  const xcb_atom_t ping = Intern(conn, "_NET_WM_PING");
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);

  using Clock = std::chrono::steady_clock;
  std::uint32_t serial = 0;
  bool waiting = false;
  Clock::time_point sent{}, nextAt = Clock::now();
  long long pings = 0;
  double longestMs = 0;
  const int fd = xcb_get_file_descriptor(conn);
  while (!Stop && !xcb_connection_has_error(conn)) {
    const Clock::time_point now = Clock::now();
    if (!waiting && now >= nextAt) {
      // The "timestamp" field carries a serial of our own, so each answer is matched.
      xcb_client_message_event_t message{};
      message.response_type = XCB_CLIENT_MESSAGE;
      message.format = 32;
      message.window = window;
      message.type = protocols;
      message.data.data32[0] = ping;
      message.data.data32[1] = ++serial;
      message.data.data32[2] = window;
      xcb_send_event(conn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
      xcb_flush(conn);
      sent = Clock::now();
      waiting = true;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
      if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (waiting && answer->type == protocols && answer->data.data32[0] == ping &&
            answer->data.data32[1] == serial && answer->data.data32[2] == window) {
          const Clock::time_point got = Clock::now();
          const double ms = std::chrono::duration<double, std::milli>(got - sent).count();
          if (ms > longestMs) longestMs = ms;
          ++pings;
          waiting = false;
          nextAt = got + std::chrono::milliseconds(gapMs);
        }
      }
      std::free(event);
    }
    pollfd wait{fd, POLLIN, 0};
    poll(&wait, 1, waiting ? 5 : gapMs);
  }
  if (waiting) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    if (ms > longestMs) longestMs = ms;
  }
  std::printf("pings %lld longest_ms %.1f\n", pings, longestMs);
  std::fflush(stdout);
  xcb_disconnect(conn);
  return 0;
}
