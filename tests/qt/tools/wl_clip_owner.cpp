// A Wayland selection owner that behaves as the end-to-end tests need, through data-control
// on the compositor in $WAYLAND_DISPLAY:
//
//   capsmith_wl_clip_owner secret TEXT   offers TEXT as text/plain;charset=utf-8, marked for
//                                        password managers (x-kde-passwordManagerHint = secret)
//   capsmith_wl_clip_owner silent TEXT   offers TEXT but never writes it (nor closes the pipe)
//   capsmith_wl_clip_owner keeper        a clipboard manager that puts back the last copy it
//                                        saw whenever the selection is emptied
//
// It prints "ready" once its selection is set (keeper: once it watches), "request TYPE" for
// every transfer asked of it, "cleared" when its selection is taken away and, as keeper,
// "restored" each time it puts a copy back. Owners end when cleared; the keeper runs on.
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/qt/wayland_data_control.h"

namespace {

using capsmith::wayland::DataControlProtocol;
using capsmith::wayland::kDataControlProtocols;

enum class Mode { Secret, Silent, Keeper };

struct Globals {
  std::uint32_t Seat = 0;
  std::uint32_t Manager = 0, Version = 0;
  const DataControlProtocol* Protocol = nullptr;
};

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void WriteAll(int fd, const std::string& data) {
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

class Owner final : public capsmith::wayland::SourceEvents, public capsmith::wayland::DeviceEvents {
 public:
  Owner(Mode mode, wl_display* display, const DataControlProtocol* protocol, wl_proxy* manager,
        wl_proxy* device)
      : Mode_(mode), Display_(display), P_(protocol), Manager_(manager), Device_(device) {}

  // Sets a selection of our own holding these types and their data.
  void Offer(std::map<std::string, std::string> types) {
    Data_ = std::move(types);
    Source_ = P_->CreateSource(Manager_);
    P_->ListenSource(Source_, this);
    for (const auto& type : Data_) P_->Offer(Source_, type.first.c_str());
    P_->SetSelection(Device_, Source_);
    Ours_ = true;
  }

  void Send(const char* mimeType, int fd) override {
    Say(std::string("request ") + mimeType);
    if (Mode_ == Mode::Silent && std::string(mimeType) != "x-kde-passwordManagerHint") {
      Held_.push_back(fd);  // never written, never closed
      return;
    }
    const auto found = Data_.find(mimeType);
    if (found != Data_.end()) WriteAll(fd, found->second);
    close(fd);
  }
  void Cancelled() override {
    P_->DestroySource(Source_);
    Source_ = nullptr;
    Ours_ = false;
    Say("cleared");
    if (Mode_ != Mode::Keeper) Done = true;
  }

  // As keeper: what the device tells.
  void DataOffer(wl_proxy* offer) override {
    Offers_[offer];
    P_->ListenOffer(offer, this);
  }
  void OfferMimeType(wl_proxy* offer, const char* mimeType) override { Offers_[offer].push_back(mimeType); }
  void PrimarySelection(wl_proxy* offer) override { Forget(offer); }
  void Finished() override { Done = true; }
  void Selection(wl_proxy* offer) override {
    if (Mode_ != Mode::Keeper) {
      Forget(offer);
      return;
    }
    if (!offer) {
      // Emptied: put the last copy back, as a manager that keeps the clipboard from being empty does.
      if (!Kept_.empty() && !Ours_) {
        Offer(Kept_);
        Say("restored");
      }
      return;
    }
    if (Ours_ && Source_) {  // our own restored copy coming back
      Forget(offer);
      return;
    }
    // Someone else's copy: read it whole, to put it back later.
    std::map<std::string, std::string> copy;
    for (const std::string& type : Offers_[offer]) {
      int fds[2];
      if (pipe(fds) != 0) break;
      P_->Receive(offer, type.c_str(), fds[1]);
      close(fds[1]);
      wl_display_flush(Display_);
      std::string data;
      char buffer[65536];
      for (;;) {
        pollfd fd{fds[0], POLLIN, 0};
        if (poll(&fd, 1, 2000) <= 0) break;
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
      }
      close(fds[0]);
      copy[type] = std::move(data);
    }
    if (!copy.empty()) Kept_ = std::move(copy);
    Forget(offer);
  }

  bool Done = false;

 private:
  void Forget(wl_proxy* offer) {
    if (!offer) return;
    Offers_.erase(offer);
    P_->DestroyOffer(offer);
  }

  Mode Mode_;
  wl_display* Display_;
  const DataControlProtocol* P_;
  wl_proxy* Manager_;
  wl_proxy* Device_;
  wl_proxy* Source_ = nullptr;
  bool Ours_ = false;
  std::map<std::string, std::string> Data_;
  std::map<std::string, std::string> Kept_;
  std::map<wl_proxy*, std::vector<std::string>> Offers_;
  std::vector<int> Held_;
};

void OnGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->Seat) globals->Seat = name;
  for (std::size_t i = 0; kDataControlProtocols[i]; ++i) {
    if (std::strcmp(interface, kDataControlProtocols[i]->GlobalName) == 0 && (!globals->Protocol || i == 0)) {
      globals->Protocol = kDataControlProtocols[i];
      globals->Manager = name;
      globals->Version = version;
    }
  }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

int Usage() {
  std::fprintf(stderr, "usage: capsmith_wl_clip_owner secret TEXT | silent TEXT | keeper\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  Mode m;
  if (mode == "secret" && argc == 3) {
    m = Mode::Secret;
  } else if (mode == "silent" && argc == 3) {
    m = Mode::Silent;
  } else if (mode == "keeper" && argc == 2) {
    m = Mode::Keeper;
  } else {
    return Usage();
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "no Wayland compositor\n");
    return 1;
  }
  static const wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &globals);
  wl_display_roundtrip(display);
  if (!globals.Seat || !globals.Protocol) {
    std::fprintf(stderr, "the compositor offers no data-control\n");
    return 1;
  }
  const DataControlProtocol* p = globals.Protocol;
  auto* manager = static_cast<wl_proxy*>(wl_registry_bind(registry, globals.Manager, p->ManagerInterface,
                                                          std::min(globals.Version, p->MaxVersion)));
  auto* seat = static_cast<wl_seat*>(wl_registry_bind(registry, globals.Seat, &wl_seat_interface, 1));
  wl_proxy* device = p->GetDevice(manager, seat);
  Owner owner(m, display, p, manager, device);
  p->ListenDevice(device, &owner);
  wl_display_roundtrip(display);  // the selection there is now
  if (m == Mode::Secret) {
    owner.Offer({{"text/plain;charset=utf-8", argv[2]}, {"x-kde-passwordManagerHint", "secret"}});
  } else if (m == Mode::Silent) {
    owner.Offer({{"text/plain;charset=utf-8", argv[2]}});
  }
  wl_display_roundtrip(display);
  Say("ready");
  while (!owner.Done && wl_display_dispatch(display) >= 0) {
  }
  wl_display_disconnect(display);
  return 0;
}
