// Emptying the X11 clipboard by owning it with no formats, as the program does on XWayland
// (whose bridge passes such an owner on to Wayland clients as an empty clipboard). Runs on
// the Xvfb display that x11_clipboard_test.cpp starts for the whole test program.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/x11_clipboard.h"

namespace capsmith {
namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                            nullptr),
      std::free);
  return r ? r->atom : XCB_NONE;
}

// Another client on the display: it looks at the selection the way a bridge does.
class Requestor {
 public:
  Requestor() : Conn_(xcb_connect(nullptr, nullptr)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Conn_)).data;
    Window_ = xcb_generate_id(Conn_);
    xcb_create_window(Conn_, XCB_COPY_FROM_PARENT, Window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    Clipboard_ = Atom(Conn_, "CLIPBOARD");
    Property_ = Atom(Conn_, "CAPSMITH_TEST_PROPERTY");
  }
  ~Requestor() { xcb_disconnect(Conn_); }

  xcb_window_t Owner() {
    std::unique_ptr<xcb_get_selection_owner_reply_t, void (*)(void*)> r(
        xcb_get_selection_owner_reply(Conn_, xcb_get_selection_owner(Conn_, Clipboard_), nullptr), std::free);
    return r ? r->owner : XCB_NONE;
  }
  void Clear() {
    xcb_set_selection_owner(Conn_, XCB_NONE, Clipboard_, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(Conn_, xcb_get_input_focus(Conn_), nullptr));
  }

  // Asks the owner for TARGET while `pump` lets it answer; the atoms it gave (for
  // TARGETS), or nullopt-like {false} when it refused or did not answer within 2 s.
  bool Ask(const char* target, X11Clipboard& pump, std::vector<std::string>& names) {
    xcb_convert_selection(Conn_, Window_, Clipboard_, Atom(Conn_, target), Property_, XCB_CURRENT_TIME);
    xcb_flush(Conn_);
    for (const auto end = Clock::now() + std::chrono::seconds(2); Clock::now() < end;) {
      pump.Generation();  // reads and answers what was asked of it
      while (xcb_generic_event_t* event = xcb_poll_for_event(Conn_)) {
        const bool notify = (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
        const xcb_atom_t property =
            notify ? reinterpret_cast<xcb_selection_notify_event_t*>(event)->property : 0;
        std::free(event);
        if (!notify) continue;
        if (property == XCB_NONE) return false;
        std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> reply(
            xcb_get_property_reply(
                Conn_, xcb_get_property(Conn_, 1, Window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                nullptr),
            std::free);
        names.clear();
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        for (int i = 0; reply && reply->format == 32 && i < xcb_get_property_value_length(reply.get()) / 4;
             ++i) {
          std::unique_ptr<xcb_get_atom_name_reply_t, void (*)(void*)> name(
              xcb_get_atom_name_reply(Conn_, xcb_get_atom_name(Conn_, atoms[i]), nullptr), std::free);
          names.emplace_back(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
        }
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no answer to " << target;
    return false;
  }

 private:
  xcb_connection_t* Conn_;
  xcb_window_t Window_;
  xcb_atom_t Clipboard_, Property_;
};

void XclipIn(const std::string& text) {
  char path[] = "/tmp/capsmith_owning_XXXXXX";
  close(mkstemp(path));
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(std::system(("xclip -selection clipboard -i " + std::string(path) + " >/dev/null 2>&1").c_str()),
            0);
  unlink(path);
}

bool WaitForText(X11Clipboard& clip) {
  for (const auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
    if (clip.Formats().Text) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class X11EmptyByOwning : public ::testing::Test {
 protected:
  void SetUp() override {
    Other_.Clear();
    Clip_ = std::make_unique<X11Clipboard>();
    ASSERT_TRUE(Clip_->Connected());
    Clip_->EmptyByOwning(true);
  }
  Requestor Other_;
  std::unique_ptr<X11Clipboard> Clip_;
};

TEST_F(X11EmptyByOwning, LeavesAnOwnerThatOffersNothing) {
  XclipIn("to be emptied");
  ASSERT_TRUE(WaitForText(*Clip_));
  const xcb_window_t xclip = Other_.Owner();
  const std::uint64_t generation = Clip_->Generation();
  ASSERT_TRUE(Clip_->Empty().Ok());
  // Another client's request may be served before ours: wait for the server to get there.
  for (const auto end = Clock::now() + std::chrono::seconds(5);
       Other_.Owner() == xclip && Clock::now() < end;) {
  }
  EXPECT_NE(Other_.Owner(), xclip);
  EXPECT_NE(Other_.Owner(), static_cast<xcb_window_t>(XCB_NONE));
  std::vector<std::string> targets;
  ASSERT_TRUE(Other_.Ask("TARGETS", *Clip_, targets));
  EXPECT_TRUE(targets.empty()) << targets.size() << " targets, the first " << targets.front();
  for (const char* target : {"UTF8_STRING", "STRING", "image/png"})
    EXPECT_FALSE(Other_.Ask(target, *Clip_, targets)) << target << " was handed over";
  // Our own ownership coming back is nothing to look at, and asks nobody.
  for (const auto end = Clock::now() + std::chrono::seconds(5);
       Clip_->Generation() == generation && Clock::now() < end;) {
  }
  EXPECT_FALSE(Clip_->Formats().Any());
  const std::uint64_t requests = Clip_->RequestCount();
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(Clip_->Formats().Any());
  EXPECT_EQ(Clip_->RequestCount(), requests);
}

TEST_F(X11EmptyByOwning, NextCopyIsSeenAndANewerOneIsNotEmptiedUnseen) {
  XclipIn("first");
  ASSERT_TRUE(WaitForText(*Clip_));
  ASSERT_TRUE(Clip_->Empty().Ok());
  XclipIn("second");  // takes the selection from us
  ASSERT_TRUE(WaitForText(*Clip_));
  std::string text;
  ASSERT_TRUE(Clip_->GetText(text).Ok());
  EXPECT_EQ(text, "second");
  const xcb_window_t second = Other_.Owner();
  XclipIn("third");  // not looked at before emptying
  for (const auto end = Clock::now() + std::chrono::seconds(5);
       Other_.Owner() == second && Clock::now() < end;) {
  }
  ASSERT_TRUE(Clip_->Empty().Ok());  // as of "second": the server ignores it for "third"
  ASSERT_TRUE(WaitForText(*Clip_));
  ASSERT_TRUE(Clip_->GetText(text).Ok());
  EXPECT_EQ(text, "third");
}

}  // namespace
}  // namespace capsmith
