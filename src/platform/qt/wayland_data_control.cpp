#include "platform/qt/wayland_data_control.h"

#include <wayland-client.h>

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace capsmith::wayland {
namespace {

// The generated names of one protocol, for the adapter below.
#define CAPSMITH_DATA_CONTROL_TRAITS(Name, prefix, maxVersion, watchVersion, tellsPrimary)                  \
  struct Name {                                                                                             \
    using Manager = prefix##_data_control_manager_v1;                                                       \
    using Device = prefix##_data_control_device_v1;                                                         \
    using Offer = prefix##_data_control_offer_v1;                                                           \
    using Source = prefix##_data_control_source_v1;                                                         \
    using DeviceListener = prefix##_data_control_device_v1_listener;                                        \
    using OfferListener = prefix##_data_control_offer_v1_listener;                                          \
    using SourceListener = prefix##_data_control_source_v1_listener;                                        \
    static constexpr const char* kGlobal = #prefix "_data_control_manager_v1";                              \
    static constexpr std::uint32_t kMaxVersion = maxVersion;                                                \
    static constexpr std::uint32_t kWatchVersion = watchVersion;                                            \
    static constexpr bool kTellsPrimary = tellsPrimary;                                                     \
    static const wl_interface* Interface() { return &prefix##_data_control_manager_v1_interface; }          \
    static Device* GetDevice(Manager* m, wl_seat* s) {                                                      \
      return prefix##_data_control_manager_v1_get_data_device(m, s);                                        \
    }                                                                                                       \
    static Source* CreateSource(Manager* m) {                                                               \
      return prefix##_data_control_manager_v1_create_data_source(m);                                        \
    }                                                                                                       \
    static void SetSelection(Device* d, Source* s) { prefix##_data_control_device_v1_set_selection(d, s); } \
    static void SetPrimary(Device* d, Source* s) {                                                          \
      prefix##_data_control_device_v1_set_primary_selection(d, s);                                          \
    }                                                                                                       \
    static void Receive(Offer* o, const char* m, int fd) {                                                  \
      prefix##_data_control_offer_v1_receive(o, m, fd);                                                     \
    }                                                                                                       \
    static void OfferType(Source* s, const char* m) { prefix##_data_control_source_v1_offer(s, m); }        \
    static void Listen(Device* d, const DeviceListener* l, void* data) {                                    \
      prefix##_data_control_device_v1_add_listener(d, l, data);                                             \
    }                                                                                                       \
    static void Listen(Offer* o, const OfferListener* l, void* data) {                                      \
      prefix##_data_control_offer_v1_add_listener(o, l, data);                                              \
    }                                                                                                       \
    static void Listen(Source* s, const SourceListener* l, void* data) {                                    \
      prefix##_data_control_source_v1_add_listener(s, l, data);                                             \
    }                                                                                                       \
    static void Destroy(Manager* m) { prefix##_data_control_manager_v1_destroy(m); }                        \
    static void Destroy(Device* d) { prefix##_data_control_device_v1_destroy(d); }                          \
    static void Destroy(Offer* o) { prefix##_data_control_offer_v1_destroy(o); }                            \
    static void Destroy(Source* s) { prefix##_data_control_source_v1_destroy(s); }                          \
  }

// zwlr added the primary selection in version 2; ext has it from its first.
CAPSMITH_DATA_CONTROL_TRAITS(Ext, ext, 1, 1, true);
CAPSMITH_DATA_CONTROL_TRAITS(Wlr, zwlr, 2, 1, false);
#undef CAPSMITH_DATA_CONTROL_TRAITS

template <class T>
T* As(wl_proxy* proxy) {
  return reinterpret_cast<T*>(proxy);
}
template <class T>
wl_proxy* Proxy(T* object) {
  return reinterpret_cast<wl_proxy*>(object);
}

template <class P>
struct Adapter {
  using M = typename P::Manager;
  using D = typename P::Device;
  using O = typename P::Offer;
  using S = typename P::Source;

  static DeviceEvents* Events(void* data) { return static_cast<DeviceEvents*>(data); }
  static void OnDataOffer(void* data, D*, O* offer) { Events(data)->DataOffer(Proxy(offer)); }
  static void OnSelection(void* data, D*, O* offer) { Events(data)->Selection(Proxy(offer)); }
  static void OnFinished(void* data, D*) { Events(data)->Finished(); }
  static void OnPrimary(void* data, D*, O* offer) { Events(data)->PrimarySelection(Proxy(offer)); }
  static void OnOffer(void* data, O* offer, const char* mime) {
    Events(data)->OfferMimeType(Proxy(offer), mime);
  }
  static void OnSend(void* data, S*, const char* mime, int fd) {
    static_cast<SourceEvents*>(data)->Send(mime, fd);
  }
  static void OnCancelled(void* data, S*) { static_cast<SourceEvents*>(data)->Cancelled(); }

  static inline const typename P::DeviceListener kDevice = {OnDataOffer, OnSelection, OnFinished, OnPrimary};
  static inline const typename P::OfferListener kOffer = {OnOffer};
  static inline const typename P::SourceListener kSource = {OnSend, OnCancelled};

  static const DataControlProtocol kTable;
};

template <class P>
const DataControlProtocol Adapter<P>::kTable = {
    P::kGlobal,
    P::Interface(),
    P::kMaxVersion,
    P::kWatchVersion,
    P::kTellsPrimary,
    [](wl_proxy* m, wl_seat* seat) { return Proxy(P::GetDevice(As<M>(m), seat)); },
    [](wl_proxy* m) { return Proxy(P::CreateSource(As<M>(m))); },
    [](wl_proxy* d, wl_proxy* s) { P::SetSelection(As<D>(d), As<S>(s)); },
    [](wl_proxy* d, wl_proxy* s) { P::SetPrimary(As<D>(d), As<S>(s)); },
    [](wl_proxy* o, const char* mime, int fd) { P::Receive(As<O>(o), mime, fd); },
    [](wl_proxy* s, const char* mime) { P::OfferType(As<S>(s), mime); },
    [](wl_proxy* d, DeviceEvents* e) { P::Listen(As<D>(d), &kDevice, e); },
    [](wl_proxy* o, DeviceEvents* e) { P::Listen(As<O>(o), &kOffer, e); },
    [](wl_proxy* s, SourceEvents* e) { P::Listen(As<S>(s), &kSource, e); },
    [](wl_proxy* m) { P::Destroy(As<M>(m)); },
    [](wl_proxy* d) { P::Destroy(As<D>(d)); },
    [](wl_proxy* o) { P::Destroy(As<O>(o)); },
    [](wl_proxy* s) { P::Destroy(As<S>(s)); },
};

}  // namespace

const DataControlProtocol* const kDataControlProtocols[] = {&Adapter<Wlr>::kTable, &Adapter<Ext>::kTable,
                                                            nullptr};

}  // namespace capsmith::wayland
