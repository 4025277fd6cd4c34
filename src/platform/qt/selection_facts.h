#pragma once
// What the X11 and the Wayland clipboard know alike about a selection: the names its
// text and pictures come under, the mark that keeps a copy out of monitors, how long an
// owner may take and how much one copy may bring. Both clipboards read these from here.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_limits.h"

namespace capsmith::selection {

// Text, best first. Each clipboard asks first for the name its own owners give UTF-8
// text (X11 programs UTF8_STRING, Wayland clients the MIME type), so the two orders
// differ there; only X11 converts COMPOUND_TEXT and knows C_STRING. STRING and the
// other names are handed over byte for byte.
inline constexpr const char* kX11TextTypes[] = {"UTF8_STRING",
                                                "text/plain;charset=utf-8",
                                                "text/plain;charset=UTF-8",
                                                "COMPOUND_TEXT",
                                                "STRING",
                                                "TEXT",
                                                "C_STRING",
                                                "text/plain"};
inline constexpr const char* kWaylandTextTypes[] = {
    "text/plain;charset=utf-8", "text/plain;charset=UTF-8", "UTF8_STRING", "STRING", "TEXT", "text/plain"};
inline constexpr const char* kCompoundText = "COMPOUND_TEXT";

// A picture as a BMP file, under each of the names it goes by: passed through at its
// own depth, before any other picture type.
inline constexpr const char* kBmpTypes[] = {"image/bmp", "image/x-bmp", "image/x-MS-bmp"};

// Bookkeeping, not content: an owner offering only these holds nothing. Compositors
// bridge the first five from X11; the last three are X11's own.
inline constexpr const char* kBookkeepingTypes[] = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS",
                                                    "DELETE"};
inline constexpr const char* kX11BookkeepingTypes[] = {"INSERT_SELECTION", "INSERT_PROPERTY", "LENGTH"};

// Marks a copy its owner wants kept out of clipboard monitors and histories (KDE's
// convention, which password managers follow) when its value is kSecretValue. A mark
// that cannot be read whole in time counts as secret all the same, to be safe with
// passwords; a value longer than kSecretMarkBytes is not a mark that can say "secret".
inline constexpr const char* kSecretMark = "x-kde-passwordManagerHint";
inline constexpr const char* kSecretValue = "secret";
inline constexpr std::uint64_t kSecretMarkBytes = 64;

// How long an owner may take to start answering. The watcher asks on the user-interface
// thread five times a second, so a look at the list of types or the mark (cheap for any
// owner) gets little; the text or picture may need encoding first (a PNG of a whole
// screen). Once data flows, each pause in it may last kChunkWait.
inline constexpr std::chrono::milliseconds kListWait{300};
inline constexpr std::chrono::milliseconds kMarkWait{300};
inline constexpr std::chrono::milliseconds kDataWait{700};
inline constexpr std::chrono::milliseconds kChunkWait{1000};

// The most one copy may bring: a text as the core takes it, and an encoded picture (PNG,
// BMP file, ...) with its pixel rows and a generous header.
inline constexpr std::uint64_t kTextBytes = kMaxTextBytes;
inline constexpr std::uint64_t kPictureBytes = kMaxPixelBytes + (std::uint64_t{1} << 20);

template <std::size_t N>
bool IsOneOf(const char* const (&names)[N], const std::string& name) {
  for (const char* entry : names)
    if (name == entry) return true;
  return false;
}

// A picture type and the name of Qt's reader for it (empty: guessed from the bytes).
struct PictureType {
  std::string Name;
  std::string QtFormat;
};

// Every picture type that can be read, best first: the BMP names, then PNG, then
// whatever else Qt's image readers take, in Qt's order.
std::vector<PictureType> PictureTypes();

}  // namespace capsmith::selection
