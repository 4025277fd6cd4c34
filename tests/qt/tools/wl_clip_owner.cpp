// A Wayland selection owner that behaves as the end-to-end tests need, through data-control
// on the compositor in $WAYLAND_DISPLAY:
//
//   capsmith_wl_clip_owner secret TEXT   offers TEXT as text/plain;charset=utf-8, marked for
//                                        password managers (x-kde-passwordManagerHint = secret)
//   capsmith_wl_clip_owner silent TEXT   offers TEXT but never writes it (nor closes the pipe)
//   capsmith_wl_clip_owner keeper        a clipboard manager that puts back the last copy it
//                                        saw whenever the selection is emptied
//   capsmith_wl_clip_owner one-write TYPE FILE
//                                        offers FILE's bytes as TYPE and hands them over with
//                                        one plain write(), as many owners do, then closes
//   capsmith_wl_clip_owner endless       offers a text that never ends: writes until the
//                                        reader closes its end
//   capsmith_wl_clip_owner storm N       sets the selection N times in a row, each a text
//                                        ("storm copy K") under the types a toolkit offers,
//                                        then holds the last one
//   capsmith_wl_clip_owner primary-storm N
//                                        the same with the primary selection, each given up
//                                        again at once
//
// It prints "ready" once its selection is set (keeper: once it watches; storms: once they
// are over), "request TYPE" for every transfer asked of it, "cleared" when its selection is
// taken away and, as keeper, "restored" each time it puts a copy back. Owners end when
// cleared, a primary storm when it is over; the keeper runs on.
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/qt/wayland_data_control.h"

namespace {

using capsmith::wayland::DataControlProtocol;
using capsmith::wayland::kDataControlProtocols;

enum class Mode { Secret, Silent, Keeper, OneWrite, Endless, Storm, PrimaryStorm };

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

  // Sets a selection of our own holding these types and their data (the source that held
  // it before is left to be cancelled).
  void Offer(std::map<std::string, std::string> types) {
    Data_ = std::move(types);
    Source_ = P_->CreateSource(Manager_);
    P_->ListenSource(Source_, this);
    for (const auto& type : Data_) P_->Offer(Source_, type.first.c_str());
    P_->SetSelection(Device_, Source_);
    Ours_ = true;
  }

  // The primary selection, which is not ours to keep: set, then given up again at once.
  void OfferPrimary() {
    wl_proxy* source = P_->CreateSource(Manager_);
    for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"})
      P_->Offer(source, type);
    P_->SetPrimarySelection(Device_, source);
    P_->SetPrimarySelection(Device_, nullptr);
    P_->DestroySource(source);
  }

  void Send(const char* mimeType, int fd) override {
    Say(std::string("request ") + mimeType);
    if (Mode_ == Mode::Silent && std::string(mimeType) != "x-kde-passwordManagerHint") {
      Held_.push_back(fd);  // never written, never closed
      return;
    }
    if (Mode_ == Mode::Endless) {
      // Until the reader gives up (EPIPE: SIGPIPE is ignored).
      const std::string line(65536, 'x');
      while (write(fd, line.data(), line.size()) > 0 || errno == EINTR) {
      }
      close(fd);
      return;
    }
    const auto found = Data_.find(mimeType);
    if (found != Data_.end()) {
      if (Mode_ == Mode::OneWrite) {
        // The whole copy in one call, its result not looked at, as a plain owner does.
        const ssize_t written = write(fd, found->second.data(), found->second.size());
        (void)written;
      } else {
        WriteAll(fd, found->second);
      }
    }
    close(fd);
  }
  void Cancelled() override {
    // A storm's earlier copies are cancelled as each next one takes their place.
    if (Mode_ == Mode::Storm && Storming) return;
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
  bool Storming = false;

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
  std::fprintf(stderr,
               "usage: capsmith_wl_clip_owner secret TEXT | silent TEXT | keeper | one-write TYPE FILE |\n"
               "       endless | storm N | primary-storm N\n");
  return 2;
}

// The types a toolkit offers a text under, the same text under each.
std::map<std::string, std::string> TextUnderEveryType(const std::string& text) {
  std::map<std::string, std::string> types;
  for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT",
                           "application/x-capsmith-storm-marker"})
    types[type] = text;
  return types;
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
  } else if (mode == "one-write" && argc == 4) {
    m = Mode::OneWrite;
  } else if (mode == "endless" && argc == 2) {
    m = Mode::Endless;
  } else if ((mode == "storm" || mode == "primary-storm") && argc == 3 && std::atoi(argv[2]) > 0) {
    m = mode == "storm" ? Mode::Storm : Mode::PrimaryStorm;
  } else {
    return Usage();
  }
  signal(SIGPIPE, SIG_IGN);  // a reader that closes early is no reason to end
  std::string file;
  if (m == Mode::OneWrite) {
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[3]);
      return 1;
    }
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
  const std::uint32_t version = std::min(globals.Version, p->MaxVersion);
  if (m == Mode::PrimaryStorm && p->WatchVersion == version && !p->TellsPrimary) {
    std::fprintf(stderr, "the compositor's data-control has no primary selection\n");
    return 1;
  }
  auto* manager =
      static_cast<wl_proxy*>(wl_registry_bind(registry, globals.Manager, p->ManagerInterface, version));
  auto* seat = static_cast<wl_seat*>(wl_registry_bind(registry, globals.Seat, &wl_seat_interface, 1));
  wl_proxy* device = p->GetDevice(manager, seat);
  Owner owner(m, display, p, manager, device);
  p->ListenDevice(device, &owner);
  wl_display_roundtrip(display);  // the selection there is now
  if (m == Mode::Secret) {
    owner.Offer({{"text/plain;charset=utf-8", argv[2]}, {"x-kde-passwordManagerHint", "secret"}});
  } else if (m == Mode::Silent) {
    owner.Offer({{"text/plain;charset=utf-8", argv[2]}});
  } else if (m == Mode::OneWrite) {
    owner.Offer({{argv[2], std::move(file)}});
  } else if (m == Mode::Endless) {
    owner.Offer({{"text/plain;charset=utf-8", std::string()}});
  } else if (m == Mode::Storm || m == Mode::PrimaryStorm) {
    // Each change handled by the compositor before the next, as copies made one by one are.
    owner.Storming = true;
    const int count = std::atoi(argv[2]);
    for (int k = 1; k <= count; ++k) {
      const std::string text = "storm copy " + std::to_string(k);
      if (m == Mode::Storm)
        owner.Offer(TextUnderEveryType(text));
      else
        owner.OfferPrimary();
      if (wl_display_roundtrip(display) < 0) break;
    }
    owner.Storming = false;
  }
  wl_display_roundtrip(display);
  Say("ready");
  if (m == Mode::PrimaryStorm) owner.Done = true;
  while (!owner.Done && wl_display_dispatch(display) >= 0) {
  }
  wl_display_disconnect(display);
  return 0;
}
