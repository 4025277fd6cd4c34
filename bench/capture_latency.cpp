// Capture latency through the real program: copies a new text with xclip, COUNT times
// at random spacing of 300 to 500 ms, and times each from the copy to the moment the
// text is in FILE, which is watched with inotify and read at least every 5 ms. The copy
// is the moment xclip becomes the CLIPBOARD owner, as XFixes tells it; built without
// XFixes, it is the moment xclip is started (its start-up then counts too).
//   capture_latency FILE COUNT [SAMPLES_OUT]
// prints one line of "key value" pairs: copies, captured, missed, p50, p90, max (ms, from
// the copy), from (owner or start), start_p50, start_max (ms, from starting xclip).
// Exits 1 when no copy at all was captured, 2 when it could not run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if CAPSMITH_BENCH_XFIXES
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr auto kTimeout = std::chrono::seconds(2);  // a copy not seen by then is missed

std::set<pid_t> Children;

void Reap(bool wait) {
  for (auto it = Children.begin(); it != Children.end();) {
    int status = 0;
    if (::waitpid(*it, &status, wait ? 0 : WNOHANG) == *it)
      it = Children.erase(it);
    else
      ++it;
  }
}

// Starts xclip owning the clipboard with text; it runs until the selection is taken
// from it (by the program's emptying, or by the next copy).
bool Copy(const std::string& text) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::dup2(pipeFds[0], 0);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execlp("xclip", "xclip", "-quiet", "-selection", "clipboard", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[0]);
  const bool written = ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(pipeFds[1]);
  Children.insert(pid);
  return written;
}

// What FILE holds from offset on.
std::string ReadFrom(const std::string& path, off_t offset) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  ::close(fd);
  return out;
}

#if CAPSMITH_BENCH_XFIXES
// Tells when the CLIPBOARD gets a new owner.
class OwnerWatch {
 public:
  ~OwnerWatch() {
    if (Conn_) xcb_disconnect(Conn_);
  }
  bool Open() {
    Conn_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(Conn_)) return false;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(Conn_, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) return false;
    FirstEvent_ = xfixes->first_event;
    free(xcb_xfixes_query_version_reply(Conn_, xcb_xfixes_query_version(Conn_, 5, 0), nullptr));
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(Conn_, xcb_intern_atom(Conn_, 0, 9, "CLIPBOARD"), nullptr);
    if (!atom) return false;
    const xcb_atom_t clipboard = atom->atom;
    free(atom);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Conn_)).data;
    const xcb_window_t window = xcb_generate_id(Conn_);
    xcb_create_window(Conn_, 0, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, 0, nullptr);
    xcb_xfixes_select_selection_input(Conn_, window, clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    xcb_flush(Conn_);
    return !xcb_connection_has_error(Conn_);
  }
  int Fd() const { return xcb_get_file_descriptor(Conn_); }
  // Whether a new owner (not the clipboard's being given up) was announced since last asked.
  bool NewOwner() {
    bool found = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(Conn_)) {
      if ((event->response_type & 0x7f) == FirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY &&
          reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event)->owner != XCB_NONE)
        found = true;
      free(event);
    }
    return found;
  }

 private:
  xcb_connection_t* Conn_ = nullptr;
  std::uint8_t FirstEvent_ = 0;
};
#endif

double Percentile(const std::vector<double>& sorted, double p) {
  const std::size_t rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
  return sorted[std::max<std::size_t>(rank, 1) - 1];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: capture_latency FILE COUNT [SAMPLES_OUT]\n");
    return 2;
  }
  const std::string file = argv[1];
  const int count = std::atoi(argv[2]);
  const std::size_t cut = file.find_last_of('/');
  const std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : file.substr(0, cut);
  ::signal(SIGPIPE, SIG_IGN);

  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 ||
      ::inotify_add_watch(watch, dir.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    std::perror("capture_latency: inotify");
    return 2;
  }

#if CAPSMITH_BENCH_XFIXES
  OwnerWatch owners;
  const bool watchOwners = owners.Open();
#else
  const bool watchOwners = false;
#endif

  std::mt19937 random(20240607);  // the same spacings on every run
  std::uniform_int_distribution<int> spacing(300, 500);
  off_t offset = static_cast<off_t>(ReadFrom(file, 0).size());
  std::vector<double> latencies, fromStart;
  int missed = 0;
  for (int i = 0; i < count; ++i) {
    const std::string token = "capsmith latency " + std::to_string(i) + " " + std::to_string(random());
    const auto next = Clock::now() + std::chrono::milliseconds(spacing(random));
#if CAPSMITH_BENCH_XFIXES
    if (watchOwners) owners.NewOwner();  // forget the changes before this copy
#endif
    const auto start = Clock::now();
    std::optional<Clock::time_point> owned;
    if (!Copy(token)) {
      std::perror("capture_latency: xclip");
      return 2;
    }
    bool seen = false;
    std::string tail;
    while (!seen && Clock::now() - start < kTimeout) {
      pollfd p[2] = {{watch, POLLIN, 0}, {-1, POLLIN, 0}};
#if CAPSMITH_BENCH_XFIXES
      if (watchOwners) p[1].fd = owners.Fd();
#endif
      ::poll(p, 2, 5);
      const auto now = Clock::now();
#if CAPSMITH_BENCH_XFIXES
      if (watchOwners && !owned && owners.NewOwner()) owned = now;
#endif
      char events[4096];
      while (::read(watch, events, sizeof events) > 0) {
      }
      const std::string added = ReadFrom(file, offset);
      offset += static_cast<off_t>(added.size());
      tail += added;
      if (tail.find(token) != std::string::npos) {
        const auto copied = owned.value_or(start);
        latencies.push_back(Millis(Clock::now() - copied).count());
        fromStart.push_back(Millis(Clock::now() - start).count());
        seen = true;
      } else if (tail.size() > token.size()) {
        tail.erase(0, tail.size() - token.size());  // enough to find a token cut in two
      }
      Reap(false);
    }
    if (!seen) ++missed;
    std::this_thread::sleep_until(next);
    Reap(false);
  }
  for (pid_t pid : Children) ::kill(pid, SIGTERM);
  Reap(true);

  if (argc == 4) {
    if (FILE* out = std::fopen(argv[3], "w")) {
      for (std::size_t i = 0; i < latencies.size(); ++i)
        std::fprintf(out, "%.2f %.2f\n", latencies[i], fromStart[i]);
      std::fclose(out);
    }
  }
  if (latencies.empty()) {
    std::printf("copies %d captured 0 missed %d\n", count, missed);
    return 1;
  }
  std::sort(latencies.begin(), latencies.end());
  std::sort(fromStart.begin(), fromStart.end());
  std::printf(
      "copies %d captured %zu missed %d p50 %.1f p90 %.1f max %.1f from %s start_p50 %.1f start_max %.1f\n",
      count, latencies.size(), missed, Percentile(latencies, 0.5), Percentile(latencies, 0.9),
      latencies.back(), watchOwners ? "owner" : "start", Percentile(fromStart, 0.5), fromStart.back());
  return 0;
}
