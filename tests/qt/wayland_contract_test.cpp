// The Wayland clipboard held to the contract of the Clipboard interface, on the compositor
// the Wayland tests run on (sway, headless, in a namespace of the test's own), with wl-copy
// as the other program.
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "capture/dib.h"
#include "contract/contract_support.h"
#include "platform/qt/wayland_clipboard.h"
#include "wayland_test_support.h"

namespace capsmith::contract {

class WaylandClip {
 public:
  static const char* Name() { return "Wayland"; }
  WaylandClip() : Clip_(WaylandClipboard::Connect()) {}
  ~WaylandClip() { Clip_.reset(); }
  bool Ready() const { return Clip_ != nullptr; }
  Clipboard& Clip() { return *Clip_; }
  void PutText(const std::string& text) { Others_.Copy("text/plain;charset=utf-8", text); }
  void PutPicture(const std::string& packedDib) {
    const auto dib = Dib::FromPacked(packedDib);
    Others_.Copy("image/bmp", dib ? BmpFileHeader(*dib) + packedDib : packedDib);
  }
  // Not a text/ type: wl-copy offers those as plain text too.
  void PutOther() { Others_.Copy("application/x-capsmith-contract", "something else"); }
  void Settle() { ::usleep(5000); }
  std::optional<std::string> TextSeenByOthers() { return Others_.Text(); }
  bool EmptyForOthers() { return Others_.Empty(); }

 private:
  wltest::Owners Others_;  // gone after the clipboard under test
  std::unique_ptr<WaylandClipboard> Clip_;
};

}  // namespace capsmith::contract

using ClipboardImplementations = capsmith::contract::Implementations<capsmith::contract::WaylandClip>;
#include "contract/clipboard_contract.h"
