#pragma once
// The Wayland selection read through the compositor's data-control protocol, which tells
// every change to a client whether or not one of its windows has the focus (the XWayland
// bridge passes copies on to X11 only while an X11 window has it, on sway and KWin). The
// change events are read by the event loop as they come, so a look at an unchanged
// selection costs nothing; data comes through a pipe read with a deadline, and an owner that
// has missed one is not waited for again while its copy is the selection.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/qt/put_back.h"
#include "platform/qt/wayland_data_control.h"

class QSocketNotifier;
struct wl_display;
struct wl_registry;

namespace capsmith {

class WaylandClipboard final : public Clipboard, private wayland::DeviceEvents {
 public:
  // The selection of the first seat of the compositor named by displayName (null:
  // $WAYLAND_DISPLAY); null when there is no compositor or it offers no data-control.
  static std::unique_ptr<WaylandClipboard> Connect(const char* displayName = nullptr);
  ~WaylandClipboard() override;

  ClipboardFormats Formats() override;
  // text/plain;charset=utf-8 first, then the other text types, byte for byte; a single
  // trailing NUL is dropped as on X11. Fails when the selection changed since Formats().
  Status GetText(std::string& text) override;
  // image/bmp passed through at its own depth, PNG or any picture Qt reads converted.
  Status GetBitmap(std::string& packedDib) override;
  // Clears the selection, unless a copy not yet looked at has arrived meanwhile.
  Status Empty() override;
  // A clipboard manager that keeps the clipboard from being empty puts back what was just
  // cleared, at once. The first selection after our own emptying, within a second of it,
  // with the same types and the same data as the copy last read, is taken for that: it
  // offers nothing, so it is neither captured again nor emptied again (which would start
  // the manager and us taking turns five times a second).
  std::uint64_t Generation() override;

  // Called on the event loop whenever the selection changes by someone else's hand (our
  // own emptying does not count): cheap, so that a watcher can wait for it instead of polling.
  void SetChangeCallback(std::function<void()> callback) override { Changed_ = std::move(callback); }
  // Every change of the selection comes as an event on our connection: none is missed.
  bool TellsEveryChange() override { return Display_ != nullptr; }
  // "ext_data_control_manager_v1" or "zwlr_data_control_manager_v1".
  const char* ProtocolName() const { return Protocol_->GlobalName; }
  // Pipes opened to read from owners so far.
  std::uint64_t Transfers() const { return Transfers_; }
  bool Connected() const { return Display_ != nullptr; }

 private:
  enum class Outcome { Data, Timeout, TooLarge, Failed };
  struct Offer {
    wl_proxy* Proxy = nullptr;
    std::vector<std::string> MimeTypes;
  };
  struct Globals;

  WaylandClipboard() = default;
  bool Open(const char* displayName);
  void Close();

  // DeviceEvents
  void DataOffer(wl_proxy* offer) override;
  void OfferMimeType(wl_proxy* offer, const char* mimeType) override;
  void Selection(wl_proxy* offer) override;
  void PrimarySelection(wl_proxy* offer) override;
  void Finished() override;

  void ReadSocket();
  void Drain();
  bool CheckConnection();
  void DropOffer(wl_proxy* proxy);
  void Classify();
  bool Offers(const std::string& mimeType) const;
  Status Unchanged() const;
  Status ChangedDuringTransfer();
  bool Sync();
  bool IsPutBack();
  void Remember(const std::string& mimeType, const std::string& data);
  Outcome Fetch(const std::string& mimeType, std::uint64_t limit, std::chrono::milliseconds firstAnswer,
                std::string& data);

  wl_display* Display_ = nullptr;
  wl_registry* Registry_ = nullptr;
  wl_proxy* Seat_ = nullptr;
  wl_proxy* Manager_ = nullptr;
  wl_proxy* Device_ = nullptr;
  const wayland::DataControlProtocol* Protocol_ = nullptr;
  std::unique_ptr<QSocketNotifier> Notifier_;
  std::function<void()> Changed_;

  std::vector<Offer> Announced_;  // offers told of, not yet named as a selection
  Offer Current_;                 // the selection (Proxy null: empty)
  std::uint64_t Generation_ = 1;
  std::uint64_t LookedAt_ = 0;  // the generation the last Formats() saw
  bool Stale_ = true;
  bool OwnerMissedDeadline_ = false;  // the current selection's owner did not answer in time
  ClipboardFormats Cached_;
  std::vector<std::string> ImageTypes_;    // BMP first, then PNG, then what else Qt reads
  std::vector<std::string> ImageFormats_;  // Qt's format name for each, empty to guess
  std::uint64_t Transfers_ = 0;

  // Knows a copy a clipboard manager puts back after our emptying.
  PutBackWatch PutBack_;
};

}  // namespace capsmith
