#pragma once
// The two data-control protocols (the standard ext_ one and the older wlroots zwlr_ one)
// behind one table of plain functions on wl_proxy. They have the same requests and events
// in the same order, so everything above this header is written once for both.
#include <cstdint>

struct wl_interface;
struct wl_proxy;
struct wl_seat;

namespace capsmith::wayland {

// What a data device and its offers tell, in the order the compositor sends it: an offer
// is announced, lists its MIME types, and is then named as the selection (or the primary
// selection). A null offer is an empty selection.
class DeviceEvents {
 public:
  virtual void DataOffer(wl_proxy* offer) = 0;
  virtual void OfferMimeType(wl_proxy* offer, const char* mimeType) = 0;
  virtual void Selection(wl_proxy* offer) = 0;
  virtual void PrimarySelection(wl_proxy* offer) = 0;
  virtual void Finished() = 0;  // the device is gone (its seat went away)

 protected:
  ~DeviceEvents() = default;
};

// What a data source of our own is asked (tests' owners use them).
class SourceEvents {
 public:
  virtual void Send(const char* mimeType, int fd) = 0;  // fd is ours to close
  virtual void Cancelled() = 0;

 protected:
  ~SourceEvents() = default;
};

struct DataControlProtocol {
  const char* GlobalName;  // as the registry announces it
  const wl_interface* ManagerInterface;
  std::uint32_t MaxVersion;  // the newest version spoken here
  // The version to watch the clipboard with: the newest whose device does not tell the
  // primary selection (the program never reads it, and a storm of it would cost a wake-up
  // each, or fill our socket while we stall). TellsPrimary: that version tells it all the same.
  std::uint32_t WatchVersion;
  bool TellsPrimary;

  wl_proxy* (*GetDevice)(wl_proxy* manager, wl_seat* seat);
  wl_proxy* (*CreateSource)(wl_proxy* manager);
  void (*SetSelection)(wl_proxy* device, wl_proxy* sourceOrNull);
  // Only on a device of a manager bound at a version that has the primary selection.
  void (*SetPrimarySelection)(wl_proxy* device, wl_proxy* sourceOrNull);
  void (*Receive)(wl_proxy* offer, const char* mimeType, int fd);
  void (*Offer)(wl_proxy* source, const char* mimeType);
  void (*ListenDevice)(wl_proxy* device, DeviceEvents* events);
  void (*ListenOffer)(wl_proxy* offer, DeviceEvents* events);
  void (*ListenSource)(wl_proxy* source, SourceEvents* events);
  void (*DestroyManager)(wl_proxy* manager);
  void (*DestroyDevice)(wl_proxy* device);
  void (*DestroyOffer)(wl_proxy* offer);
  void (*DestroySource)(wl_proxy* source);
};

// The protocols this program speaks, the preferred one first; null-terminated. The older
// wlroots one comes first: at its version 1 a device tells the clipboard alone, where the
// standard one always tells the primary selection too.
extern const DataControlProtocol* const kDataControlProtocols[];

}  // namespace capsmith::wayland
