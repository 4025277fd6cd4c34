#include "platform/qt/x11_window_manager.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

namespace capsmith {
namespace {

// How long a window manager that offers frame estimates gets to give one.
constexpr auto kFrameAnswerTime = std::chrono::milliseconds(1000);

// How long a window manager gets to minimise a window whose hints allow it for that.
constexpr auto kMinimiseAnswerTime = std::chrono::milliseconds(2000);
constexpr std::uint32_t kIconicState = 3;  // WM_STATE

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kMotifHintsFunctions = 1u << 0;
constexpr std::uint32_t kMotifHintsDecorations = 1u << 1;
constexpr std::uint32_t kMotifDecorBorder = 1u << 1;
constexpr std::uint32_t kMotifDecorResizeHandles = 1u << 2;
constexpr std::uint32_t kMotifDecorTitle = 1u << 3;
constexpr std::uint32_t kMotifDecorMenu = 1u << 4;
constexpr std::uint32_t kMotifDecorMinimise = 1u << 5;
constexpr std::uint32_t kMotifDecorMaximise = 1u << 6;
constexpr std::uint32_t kMotifFunctionAll = 1u << 0;  // all but the functions listed
constexpr std::uint32_t kMotifFunctionMinimise = 1u << 3;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Take(T* reply) {
  return Reply<T>(reply, &std::free);
}

xcb_connection_t* QtConnection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  const auto reply = Take(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The 32-bit values of a property (at most `count`); empty when it is missing.
std::vector<std::uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type, std::uint32_t count, xcb_atom_t* typeFound = nullptr) {
  const auto reply =
      Take(xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, count), nullptr));
  if (!reply || reply->format != 32) return {};
  if (typeFound) *typeFound = reply->type;
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

void PutCardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                  const std::vector<std::uint32_t>& values) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 32,
                      static_cast<std::uint32_t>(values.size()), values.data());
}

// A window manager that follows the EWMH runs: the root names a window that names itself.
bool WindowManagerRuns(xcb_connection_t* c, xcb_window_t root, xcb_atom_t check) {
  const auto named = Cardinals(c, root, check, XCB_ATOM_WINDOW, 1);
  if (named.empty()) return false;
  const auto self = Cardinals(c, named[0], check, XCB_ATOM_WINDOW, 1);
  return !self.empty() && self[0] == named[0];
}

bool Supports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t feature) {
  for (std::uint32_t atom : Cardinals(c, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096))
    if (atom == feature) return true;
  return false;
}

// _NET_FRAME_EXTENTS is left, right, top, bottom.
bool ReadExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents, QMargins& frame) {
  const auto v = Cardinals(c, window, extents, XCB_ATOM_CARDINAL, 4);
  if (v.size() != 4) return false;
  frame = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                   static_cast<int>(v[3]));
  return true;
}

}  // namespace

QMargins WindowManagerFrame(QWidget* window) {
  xcb_connection_t* c = QtConnection();
  if (!c) return {};
  const auto id = static_cast<xcb_window_t>(window->winId());
  const auto geometry = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
  if (!geometry) return {};
  const xcb_window_t root = geometry->root;
  if (!WindowManagerRuns(c, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"))) return {};

  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  QMargins frame;
  if (ReadExtents(c, id, extents, frame)) return frame;
  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  if (window->isVisible() || !Supports(c, root, request)) return {};

  // Asked before the window is mapped, the window manager estimates the frame from the
  // window's hints and sets the property.
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  const auto deadline = std::chrono::steady_clock::now() + kFrameAnswerTime;
  while (!ReadExtents(c, id, extents, frame)) {
    if (std::chrono::steady_clock::now() >= deadline) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return frame;
}

void DeclareDecorations(QWidget* window) {
  xcb_connection_t* c = QtConnection();
  const Qt::WindowFlags flags = window->windowFlags();
  // Only windows whose decorations the program chose itself, and that have some.
  if (!c || !window->isWindow() || !(flags & Qt::CustomizeWindowHint) || (flags & Qt::FramelessWindowHint))
    return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t motif = Atom(c, "_MOTIF_WM_HINTS");
  xcb_atom_t type = XCB_ATOM_NONE;
  std::vector<std::uint32_t> hints = Cardinals(c, id, motif, XCB_GET_PROPERTY_TYPE_ANY, 5, &type);
  if (hints.size() >= 3 && (hints[0] & kMotifHintsDecorations)) return;  // said already
  if (hints.empty()) type = motif;
  hints.resize(5, 0);
  std::uint32_t decorations = kMotifDecorBorder;
  if (flags & Qt::WindowTitleHint) decorations |= kMotifDecorTitle;
  if (flags & Qt::WindowSystemMenuHint) decorations |= kMotifDecorMenu;
  if (flags & Qt::WindowMinimizeButtonHint) decorations |= kMotifDecorMinimise;
  if (flags & Qt::WindowMaximizeButtonHint) decorations |= kMotifDecorMaximise;
  if (window->minimumSize() != window->maximumSize()) decorations |= kMotifDecorResizeHandles;
  hints[0] |= kMotifHintsDecorations;
  hints[2] = decorations;
  PutCardinals(c, id, motif, type, hints);
  xcb_flush(c);
}

void MinimiseWindow(QWidget* window) {
  xcb_connection_t* c = QtConnection();
  if (!c || !window->testAttribute(Qt::WA_WState_Created)) {
    window->showMinimized();
    return;
  }
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t motif = Atom(c, "_MOTIF_WM_HINTS");
  xcb_atom_t type = XCB_ATOM_NONE;
  const std::vector<std::uint32_t> hints = Cardinals(c, id, motif, XCB_GET_PROPERTY_TYPE_ANY, 5, &type);
  const bool denied = hints.size() >= 2 && (hints[0] & kMotifHintsFunctions) &&
                      ((hints[1] & kMotifFunctionAll) != 0) == ((hints[1] & kMotifFunctionMinimise) != 0);
  if (!denied) {
    window->showMinimized();
    return;
  }
  // One connection carries both requests in order: the window manager learns that the
  // function is allowed before the request to minimise arrives.
  std::vector<std::uint32_t> allowed = hints;
  allowed[1] ^= kMotifFunctionMinimise;
  PutCardinals(c, id, motif, type, allowed);
  window->showMinimized();
  xcb_flush(c);

  // A window manager reads the hints when it comes to their change, by which time they
  // might be back already: they are put back once the window is minimised (or it has not
  // been in time, as with no window manager at all).
  const xcb_atom_t wmState = Atom(c, "WM_STATE");
  const auto deadline = std::chrono::steady_clock::now() + kMinimiseAnswerTime;
  auto* wait = new QTimer(window);
  QObject::connect(wait, &QTimer::timeout, window, [=] {
    const auto state = Cardinals(c, id, wmState, wmState, 1);
    const bool minimised = !state.empty() && state[0] == kIconicState;
    if (!minimised && std::chrono::steady_clock::now() < deadline) return;
    PutCardinals(c, id, motif, type, hints);
    xcb_flush(c);
    wait->stop();
    wait->deleteLater();
  });
  wait->start(20);
}

}  // namespace capsmith
