// The X11 clipboard held to the contract of the Clipboard interface, against xclip as
// the other program, on the X server the X11 tests run on.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/dib.h"
#include "command_output.h"
#include "contract/contract_support.h"
#include "platform/qt/x11_clipboard.h"

// Lets the shared clipboard contract run against X11Clipboard, with a second X connection watching
// the selection from outside. Each Put writes its bytes to a temporary file, starts an xclip that
// serves them under a single target, and waits for the selection to change hands. Processes and
// files pile up until the destructor, so earlier owners are cleaned up together.
extern char** environ;

namespace capsmith::contract {

// Another program on the display: xclip processes that own what they were given until
// someone else takes the selection.
class X11Clip {
 public:
  static const char* Name() { return "X11"; }
  X11Clip() {
    Conn_ = xcb_connect(nullptr, nullptr);
    // Clip_ stays null here, so Ready() is false; Clip() dereferences it and needs Ready() checked
    // first.
    if (xcb_connection_has_error(Conn_)) return;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(Conn_, xcb_intern_atom(Conn_, 0, 9, "CLIPBOARD"), nullptr);
    if (atom) Clipboard_ = atom->atom;
    std::free(atom);
    // A clipboard nobody owns, before the one under test first looks.
    xcb_set_selection_owner(Conn_, XCB_NONE, Clipboard_, XCB_CURRENT_TIME);
    // The server handles a connection's requests in order, so this reply proves the owner was
    // cleared before X11Clipboard connects.
    std::free(xcb_get_input_focus_reply(Conn_, xcb_get_input_focus(Conn_), nullptr));
    Clip_ = std::make_unique<X11Clipboard>();
  }
  ~X11Clip() {
    Clip_.reset();
    for (pid_t pid : Pids_) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    for (const std::string& file : Files_) ::unlink(file.c_str());
    if (Conn_) xcb_disconnect(Conn_);
  }
  bool Ready() const { return Clip_ && Clip_->Connected() && Clipboard_ != XCB_NONE; }
  Clipboard& Clip() { return *Clip_; }
  void PutText(const std::string& text) { Own("UTF8_STRING", text); }
  void PutPicture(const std::string& packedDib) {
    const auto dib = Dib::FromPacked(packedDib);
    // image/bmp means a whole BMP file, so the file header goes in front; bytes that don't parse
    // as a DIB are offered unchanged.
    Own("image/bmp", dib ? BmpFileHeader(*dib) + packedDib : packedDib);
  }
  void PutOther() { Own("text/uri-list", "file:///tmp/somewhere.txt\n"); }
  void Settle() { ::usleep(5000); }
  std::optional<std::string> TextSeenByOthers() {
    // Keeps a clipboard without an owner apart from one whose text is empty.
    if (Owner() == XCB_NONE) return std::nullopt;
    return test_tools::CommandOutput("xclip -selection clipboard -o 2>/dev/null");
  }
  bool EmptyForOthers() { return Owner() == XCB_NONE; }

 private:
  xcb_window_t Owner() {
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(Conn_, xcb_get_selection_owner(Conn_, Clipboard_), nullptr);
    const xcb_window_t owner = r ? r->owner : XCB_NONE;
    std::free(r);
    return owner;
  }

  // Starts an xclip that owns bytes as target, and waits until the selection is its.
  void Own(const char* target, const std::string& bytes) {
    char path[] = "/tmp/capsmith-contract-clip.XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return;
    ::close(fd);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before xclip opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    Files_.push_back(path);
    // Must be read before the spawn, or a quick xclip would be taken for the old owner.
    const xcb_window_t before = Owner();
    // -quiet keeps xclip in the foreground, so the spawned pid is the selection's owner and the
    // destructor can kill and reap it.
    std::vector<std::string> args = {"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), environ) == 0) Pids_.push_back(pid);
    posix_spawn_file_actions_destroy(&actions);
    // Gives up after about 5 s (1000 tries of 5 ms). On a second Put the earlier xclip still owns
    // the selection, so only an owner other than before counts.
    for (int i = 0; i < 1000 && pid > 0; ++i) {
      const xcb_window_t owner = Owner();
      if (owner != XCB_NONE && owner != before) break;
      ::usleep(5000);
    }
  }

  xcb_connection_t* Conn_ = nullptr;
  xcb_atom_t Clipboard_ = XCB_NONE;
  std::unique_ptr<X11Clipboard> Clip_;
  std::vector<pid_t> Pids_;
  std::vector<std::string> Files_;
};

}  // namespace capsmith::contract

using ClipboardImplementations = capsmith::contract::Implementations<capsmith::contract::X11Clip>;
#include "contract/clipboard_contract.h"
