// The X11 clipboard against real owners (xclip, and small xcb owners of our own) on an X
// server of its own: ctest runs this program under tests/lib/xvfb.sh.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/dib.h"
#include "platform/qt/qt_image_dib.h"
#include "platform/qt/x11_clipboard.h"
#include "qt_test_pictures.h"

namespace capsmith {
namespace {

using qt_testing::DibPixel;
using qt_testing::EightBitBmp;
using qt_testing::PngOf;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---------------------------------------------------------------------------------------
// Helpers that look at the selection from outside.

xcb_atom_t Intern(xcb_connection_t* c, const std::string& name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
  const xcb_atom_t atom = r ? r->atom : XCB_NONE;
  std::free(r);
  return atom;
}

xcb_window_t ClipboardOwner() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_get_selection_owner_reply_t* r =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, Intern(c, "CLIPBOARD")), nullptr);
  const xcb_window_t owner = r ? r->owner : XCB_NONE;
  std::free(r);
  xcb_disconnect(c);
  return owner;
}

// Leaves the selection without owner, done by the time this returns.
void ClearSelection() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_set_selection_owner(c, XCB_NONE, Intern(c, "CLIPBOARD"), XCB_CURRENT_TIME);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
}

std::string WriteTemp(const std::string& bytes) {
  char path[] = "/tmp/capsmith_clip_XXXXXX";
  const int fd = mkstemp(path);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  close(fd);
  return path;
}

// xclip reads the bytes, takes the selection and serves it from the background.
void XclipIn(const std::string& bytes, const std::string& type = "") {
  const std::string file = WriteTemp(bytes);
  const std::string command = "xclip -selection clipboard " + (type.empty() ? "" : "-t '" + type + "' ") +
                              "-i " + file + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  unlink(file.c_str());
}

bool XclipSeesTargets() {
  return std::system("xclip -selection clipboard -o -t TARGETS >/dev/null 2>&1") == 0;
}

std::string XclipOut() {
  std::string out;
  if (FILE* p = popen("xclip -selection clipboard -o 2>/dev/null", "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

ClipboardFormats WaitForFormats(X11Clipboard& clip, const std::function<bool(const ClipboardFormats&)>& ok) {
  ClipboardFormats f;
  for (const auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
    f = clip.Formats();
    if (ok(f)) break;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return f;
}

bool WaitForGeneration(X11Clipboard& clip, std::uint64_t old) {
  for (const auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
    if (clip.Generation() != old) return true;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// An owner of our own, for what xclip cannot do: several targets, answers late or never,
// INCR transfers in timed pieces.

class TestOwner {
 public:
  struct Answer {
    std::string Data;
    std::string Type = "UTF8_STRING";
    int DelayMs = 0;
    bool Ignore = false;  // never answered
    bool Refuse = false;  // answered with no property
    // INCR: Chunk > 0 hands Data over in pieces of that many bytes, ChunkDelayMs before
    // each; with EndlessForMs > 0 Data is sent again and again for that long. Announce is
    // the INCR property's value (the size to come): -1 for Data's size, -2 for none.
    std::size_t Chunk = 0;
    int ChunkDelayMs = 0;
    int EndlessForMs = 0;
    long long Announce = -1;
    bool DelayOnce = false;  // DelayMs for the first request of it only
  };
  // "TARGETS" may be given to change how it is answered (Chunk > 0: by INCR); its list is
  // made here, with extraTargets made-up types after the ones named.
  explicit TestOwner(std::vector<std::pair<std::string, Answer>> targets, std::size_t extraTargets = 0)
      : Targets_(std::move(targets)) {
    Conn_ = xcb_connect(nullptr, nullptr);
    Clipboard_ = Intern(Conn_, "CLIPBOARD");
    TargetsAtom_ = Intern(Conn_, "TARGETS");
    AtomType_ = Intern(Conn_, "ATOM");
    Incr_ = Intern(Conn_, "INCR");
    if (std::none_of(Targets_.begin(), Targets_.end(), [](const auto& t) { return t.first == "TARGETS"; }))
      Targets_.insert(Targets_.begin(), {"TARGETS", Answer{}});
    for (auto& [name, answer] : Targets_) {
      Atoms_.push_back(Intern(Conn_, name));
      TypeAtoms_.push_back(Intern(Conn_, answer.Type));
    }
    // Asked in batches: one round trip for each.
    for (std::size_t first = 0; first < extraTargets; first += 10000) {
      std::vector<xcb_intern_atom_cookie_t> cookies;
      for (std::size_t i = first; i < std::min(extraTargets, first + 10000); ++i) {
        const std::string name = "application/x-capsmith-format-" + std::to_string(i);
        cookies.push_back(xcb_intern_atom(Conn_, 0, static_cast<std::uint16_t>(name.size()), name.data()));
      }
      for (xcb_intern_atom_cookie_t cookie : cookies) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(Conn_, cookie, nullptr);
        List_.push_back(r ? r->atom : XCB_NONE);
        std::free(r);
      }
    }
    // The made-up ones first: what is looked for comes at the end of a long list.
    List_.insert(List_.end(), Atoms_.begin(), Atoms_.end());
    for (std::size_t i = 0; i < Targets_.size(); ++i)
      if (Targets_[i].first == "TARGETS") {
        Targets_[i].second.Data.assign(reinterpret_cast<const char*>(List_.data()), List_.size() * 4);
        TypeAtoms_[i] = AtomType_;
      }
    Window_ = xcb_generate_id(Conn_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Conn_)).data;
    xcb_create_window(Conn_, XCB_COPY_FROM_PARENT, Window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(Conn_, Window_, Clipboard_, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(Conn_, xcb_get_input_focus(Conn_), nullptr));
    Thread_ = std::thread([this] { Serve(); });
  }
  ~TestOwner() {
    Stop_ = true;
    Thread_.join();
    xcb_destroy_window(Conn_, Window_);  // gives up the selection, before the next test looks
    std::free(xcb_get_input_focus_reply(Conn_, xcb_get_input_focus(Conn_), nullptr));
    xcb_disconnect(Conn_);
  }
  xcb_window_t Window() const { return Window_; }
  // Takes the selection again, with the same window and answers: a keeper putting its copy
  // back once more.
  void TakeAgain() {
    xcb_set_selection_owner(Conn_, Window_, Clipboard_, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(Conn_, xcb_get_input_focus(Conn_), nullptr));
  }
  int Requests() const { return Requests_; }
  // The targets asked for, in order.
  std::vector<std::string> Asked() const {
    std::lock_guard<std::mutex> lock(Mutex_);
    return Asked_;
  }
  bool WasAsked(const std::string& target) const {
    const std::vector<std::string> asked = Asked();
    return std::find(asked.begin(), asked.end(), target) != asked.end();
  }
  // Pieces of INCR transfers written, the ending empty one included.
  int Pieces() const { return Pieces_; }

 private:
  struct Pending {
    Clock::time_point Due;
    xcb_selection_request_event_t Request;
    int Index;  // into Targets_, -1 for an unknown target
  };
  struct Transfer {
    xcb_window_t Requestor;
    xcb_atom_t Property, Type;
    std::uint8_t Format = 8;
    const Answer* A;
    std::size_t Offset = 0;
    Clock::time_point Started, Due;
    std::string Endless;  // the piece sent again and again
    bool Waiting = true;  // for the requestor to take what is there
    bool Ended = false;
  };

  void Serve() {
    std::vector<Pending> pending;
    while (!Stop_) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(Conn_)) {
        const std::uint8_t type = e->response_type & 0x7F;
        if (type == XCB_SELECTION_REQUEST) {
          ++Requests_;
          const auto* req = reinterpret_cast<xcb_selection_request_event_t*>(e);
          int index = -1;
          for (std::size_t i = 0; i < Atoms_.size(); ++i)
            if (Atoms_[i] == req->target) index = static_cast<int>(i);
          {
            std::lock_guard<std::mutex> lock(Mutex_);
            Asked_.push_back(index >= 0 ? Targets_[static_cast<std::size_t>(index)].first : "?");
          }
          const Answer* a = index >= 0 ? &Targets_[static_cast<std::size_t>(index)].second : nullptr;
          int delay = a ? a->DelayMs : 0;
          if (a && a->DelayOnce) {
            std::lock_guard<std::mutex> lock(Mutex_);
            if (std::count(Asked_.begin(), Asked_.end(), Targets_[static_cast<std::size_t>(index)].first) > 1)
              delay = 0;
          }
          if (!a || !a->Ignore) pending.push_back({Clock::now() + milliseconds(delay), *req, index});
        } else if (type == XCB_PROPERTY_NOTIFY) {
          const auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
          for (Transfer& t : Transfers_)
            if (t.Waiting && !t.Ended && n->window == t.Requestor && n->atom == t.Property &&
                n->state == XCB_PROPERTY_DELETE) {
              t.Waiting = false;
              t.Due = Clock::now() + milliseconds(t.A->ChunkDelayMs);
            }
        }
        std::free(e);
      }
      for (auto it = pending.begin(); it != pending.end();) {
        if (Clock::now() < it->Due) {
          ++it;
          continue;
        }
        Reply(*it);
        it = pending.erase(it);
      }
      for (Transfer& t : Transfers_)
        if (!t.Waiting && !t.Ended && Clock::now() >= t.Due) NextPiece(t);
      xcb_flush(Conn_);
      pollfd fd{xcb_get_file_descriptor(Conn_), POLLIN, 0};
      poll(&fd, 1, 2);
    }
  }

  void NextPiece(Transfer& t) {
    const Answer& a = *t.A;
    // Nothing allocated here: a test may run the requestor with little memory left.
    const char* piece = nullptr;
    std::size_t size = 0;
    if (a.EndlessForMs > 0 && Clock::now() - t.Started < milliseconds(a.EndlessForMs)) {
      piece = t.Endless.data();
      size = t.Endless.size();
    } else if (a.EndlessForMs <= 0 && t.Offset < a.Data.size()) {
      piece = a.Data.data() + t.Offset;
      size = std::min(a.Chunk, a.Data.size() - t.Offset);
    }
    t.Offset += size;
    t.Ended = size == 0;
    t.Waiting = true;
    ++Pieces_;
    xcb_change_property(Conn_, XCB_PROP_MODE_REPLACE, t.Requestor, t.Property, t.Type, t.Format,
                        static_cast<std::uint32_t>(size * 8 / t.Format), piece);
  }

  void Reply(const Pending& p) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = p.Request.time;
    n.requestor = p.Request.requestor;
    n.selection = p.Request.selection;
    n.target = p.Request.target;
    n.property = XCB_NONE;
    if (p.Index >= 0 && !Targets_[static_cast<std::size_t>(p.Index)].second.Refuse) {
      n.property = p.Request.property;
      const Answer& a = Targets_[static_cast<std::size_t>(p.Index)].second;
      if (p.Request.target == TargetsAtom_ && a.Chunk == 0) {
        xcb_change_property(Conn_, XCB_PROP_MODE_REPLACE, p.Request.requestor, n.property, AtomType_, 32,
                            static_cast<std::uint32_t>(List_.size()), List_.data());
      } else if (a.Chunk > 0) {
        // Told of the requestor's property changes from now on, to see it take each piece.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(Conn_, p.Request.requestor, XCB_CW_EVENT_MASK, &mask);
        const std::uint32_t size = a.Announce == -1 ? static_cast<std::uint32_t>(a.Data.size())
                                                    : static_cast<std::uint32_t>(a.Announce);
        xcb_change_property(Conn_, XCB_PROP_MODE_REPLACE, p.Request.requestor, n.property, Incr_, 32,
                            a.Announce == -2 ? 0 : 1, &size);
        Transfer t;
        t.Requestor = p.Request.requestor;
        t.Property = n.property;
        t.Type = TypeAtoms_[static_cast<std::size_t>(p.Index)];
        t.Format = p.Request.target == TargetsAtom_ ? 32 : 8;
        t.A = &a;
        t.Started = Clock::now();
        for (std::size_t i = 0; a.EndlessForMs > 0 && i < a.Chunk; ++i)
          t.Endless += a.Data[i % a.Data.size()];
        Transfers_.reserve(16);
        Transfers_.push_back(std::move(t));
      } else {
        xcb_change_property(Conn_, XCB_PROP_MODE_REPLACE, p.Request.requestor, n.property,
                            TypeAtoms_[static_cast<std::size_t>(p.Index)], 8,
                            static_cast<std::uint32_t>(a.Data.size()), a.Data.data());
      }
    }
    xcb_send_event(Conn_, 0, p.Request.requestor, 0, reinterpret_cast<const char*>(&n));
  }

  std::vector<std::pair<std::string, Answer>> Targets_;
  std::vector<xcb_atom_t> Atoms_, TypeAtoms_;
  std::vector<xcb_atom_t> List_;  // the answer to TARGETS
  xcb_connection_t* Conn_ = nullptr;
  xcb_atom_t Clipboard_ = XCB_NONE, TargetsAtom_ = XCB_NONE, AtomType_ = XCB_NONE, Incr_ = XCB_NONE;
  xcb_window_t Window_ = XCB_NONE;
  std::vector<Transfer> Transfers_;
  std::atomic<bool> Stop_{false};
  std::atomic<int> Requests_{0};
  std::atomic<int> Pieces_{0};
  mutable std::mutex Mutex_;
  std::vector<std::string> Asked_;
  std::thread Thread_;
};

class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSelection();
    Clip_ = std::make_unique<X11Clipboard>();
    ASSERT_TRUE(Clip_->Connected());
  }
  std::unique_ptr<X11Clipboard> Clip_;
};

// ---------------------------------------------------------------------------------------
// Text

struct TextCase {
  const char* Name;
  std::string Served;
  std::string Expected;
};

class X11TextTest : public X11ClipboardTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(X11TextTest, ArrivesByteForByte) {
  XclipIn(GetParam().Served);
  const ClipboardFormats f = WaitForFormats(*Clip_, [](const ClipboardFormats& f) { return f.Any(); });
  EXPECT_TRUE(f.Text);
  EXPECT_FALSE(f.Bitmap || f.Other || f.Secret);
  std::string text = "unchanged";
  ASSERT_TRUE(Clip_->GetText(text).Ok());
  EXPECT_EQ(text, GetParam().Expected);
  std::string dib;
  EXPECT_FALSE(Clip_->GetBitmap(dib).Ok());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, X11TextTest,
    ::testing::Values(TextCase{"Ascii", "hello", "hello"},
                      TextCase{"InvalidUtf8", "a\xff\xfe b\x80", "a\xff\xfe b\x80"},
                      TextCase{"Utf8", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
                      TextCase{"Empty", "", ""}, TextCase{"LineBreaksKept", "one\r\ntwo\n", "one\r\ntwo\n"},
                      TextCase{"InnerNulKept", std::string("a\0b", 3), std::string("a\0b", 3)},
                      TextCase{"OneTrailingNulDropped", std::string("ab\0\0", 4), std::string("ab\0", 3)}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.Name); });

TEST_F(X11ClipboardTest, IncrTransferOfFiveMegabytesArrivesWhole) {
  std::string big(5 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u >> 13) & 0xFF);
  big.back() = 'z';
  XclipIn(big);
  ASSERT_TRUE(WaitForFormats(*Clip_, [](const ClipboardFormats& f) { return f.Text; }).Text);
  std::string text;
  const auto start = Clock::now();
  ASSERT_TRUE(Clip_->GetText(text).Ok());
  std::printf("[ timing ] 5 MB text by INCR: %.0f ms\n", MsSince(start));
  EXPECT_EQ(Clip_->IncrTransfers(), 1u);  // xclip sends this much in chunks
  ASSERT_EQ(text.size(), big.size());
  EXPECT_TRUE(text == big);
}

TEST_F(X11ClipboardTest, OtherTargetIsNeitherTextNorPicture) {
  XclipIn("file:///tmp/a.txt\n", "text/uri-list");
  const ClipboardFormats f = WaitForFormats(*Clip_, [](const ClipboardFormats& f) { return f.Any(); });
  EXPECT_TRUE(f.Other);
  EXPECT_FALSE(f.Text || f.Bitmap || f.Secret);
  std::string text, dib;
  EXPECT_FALSE(Clip_->GetText(text).Ok());
  EXPECT_FALSE(Clip_->GetBitmap(dib).Ok());
}

// ---------------------------------------------------------------------------------------
// Pictures through the clipboard

TEST_F(X11ClipboardTest, PngArrivesAsThirtyTwoBitDib) {
  QImage image(3, 2, QImage::Format_RGB32);
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0),     qRgb(0, 0, 255),
                          qRgb(1, 2, 3),   qRgb(250, 251, 252), qRgb(128, 64, 32)};
  for (int i = 0; i < 6; ++i) image.setPixel(i % 3, i / 3, colours[i]);
  XclipIn(PngOf(image), "image/png");
  const ClipboardFormats f = WaitForFormats(*Clip_, [](const ClipboardFormats& f) { return f.Any(); });
  EXPECT_TRUE(f.Bitmap);
  EXPECT_FALSE(f.Text || f.Other);
  std::string packed, why;
  ASSERT_TRUE(Clip_->GetBitmap(packed).Ok());
  const auto dib = Dib::FromPacked(packed, &why);
  ASSERT_TRUE(dib) << why;
  EXPECT_EQ(dib->Width(), 3);
  EXPECT_EQ(dib->Height(), 2);
  EXPECT_EQ(dib->BitCount(), 32);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(qRgb(qRed(DibPixel(*dib, i % 3, i / 3)), qGreen(DibPixel(*dib, i % 3, i / 3)),
                   qBlue(DibPixel(*dib, i % 3, i / 3))),
              colours[i])
        << i;
}

TEST_F(X11ClipboardTest, BmpKeepsItsOwnDepth) {
  const std::string bmp = EightBitBmp();
  XclipIn(bmp, "image/bmp");
  ASSERT_TRUE(WaitForFormats(*Clip_, [](const ClipboardFormats& f) { return f.Bitmap; }).Bitmap);
  std::string packed;
  ASSERT_TRUE(Clip_->GetBitmap(packed).Ok());
  EXPECT_EQ(packed, bmp.substr(14));  // only the file header goes
  const auto dib = Dib::FromPacked(packed);
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->BitCount(), 8);
  EXPECT_EQ(DibPixel(*dib, 1, 1), qRgb(0, 255, 0));  // the bottom row comes first
}

// ---------------------------------------------------------------------------------------
// Emptying

TEST_F(X11ClipboardTest, EmptyLeavesNoOwner) {
  XclipIn("to be emptied");
  ASSERT_TRUE(WaitForFormats(*Clip_, [](const ClipboardFormats& f) { return f.Text; }).Text);
  ASSERT_TRUE(XclipSeesTargets());
  const std::uint64_t generation = Clip_->Generation();
  ASSERT_TRUE(Clip_->Empty().Ok());
  EXPECT_FALSE(Clip_->Formats().Any());
  EXPECT_EQ(ClipboardOwner(), static_cast<xcb_window_t>(XCB_NONE));
  EXPECT_FALSE(XclipSeesTargets());
  ASSERT_TRUE(WaitForGeneration(*Clip_, generation));  // our own change, coming back
  EXPECT_FALSE(Clip_->Formats().Any());
}

TEST_F(X11ClipboardTest, EmptyKeepsANewerCopyNotYetSeen) {
  XclipIn("first");
  ASSERT_TRUE(WaitForFormats(*Clip_, [](const ClipboardFormats& f) { return f.Text; }).Text);
  XclipIn("second");
  for (const auto end = Clock::now() + std::chrono::seconds(5);
       XclipOut() != "second" && Clock::now() < end;) {
  }
  ASSERT_EQ(XclipOut(), "second");
  // Emptied as of the look that saw "first": the server ignores it for the newer owner.
  ASSERT_TRUE(Clip_->Empty().Ok());
  EXPECT_EQ(XclipOut(), "second");
  std::string text;
  ASSERT_TRUE(WaitForFormats(*Clip_, [](const ClipboardFormats& f) { return f.Text; }).Text);
  ASSERT_TRUE(Clip_->GetText(text).Ok());
  EXPECT_EQ(text, "second");
}

TEST_F(X11ClipboardTest, IdleLooksSendNoRequest) {
  XclipIn("idle");
  ASSERT_TRUE(WaitForFormats(*Clip_, [](const ClipboardFormats& f) { return f.Text; }).Text);
  const std::uint64_t generation = Clip_->Generation();
  const std::uint64_t requests = Clip_->RequestCount();
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(Clip_->Generation(), generation);
    ASSERT_TRUE(Clip_->Formats().Text);
  }
  EXPECT_EQ(Clip_->RequestCount(), requests);
  // The count comes from the sequence numbers: one more request shows nothing was hidden.
  ASSERT_TRUE(Clip_->Empty().Ok());
  EXPECT_EQ(Clip_->RequestCount(), requests + 1);

  // And on the empty clipboard, once the change has come back.
  ASSERT_TRUE(WaitForGeneration(*Clip_, generation));
  EXPECT_FALSE(Clip_->Formats().Any());
  const std::uint64_t emptyRequests = Clip_->RequestCount();
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(Clip_->Formats().Any() || Clip_->Generation() == 0);
  ASSERT_TRUE(Clip_->Empty().Ok());
  EXPECT_EQ(Clip_->RequestCount(), emptyRequests + 1);
}

TEST_F(X11ClipboardTest, ChangeIsSeenAndCountedOnce) {
  const std::uint64_t before = Clip_->Generation();
  XclipIn("changed");
  ASSERT_TRUE(WaitForFormats(*Clip_, [](const ClipboardFormats& f) { return f.Text; }).Text);
  const std::uint64_t after = Clip_->Generation();
  EXPECT_NE(after, before);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(Clip_->Generation(), after);
}

// ---------------------------------------------------------------------------------------
// Owners of our own

using A = TestOwner::Answer;

struct SecretCase {
  const char* Name;
  std::vector<std::pair<std::string, A>> Targets;
  bool Secret;
};

class X11SecretTest : public X11ClipboardTest, public ::testing::WithParamInterface<SecretCase> {};

TEST_P(X11SecretTest, PasswordHintIsReported) {
  TestOwner owner(GetParam().Targets);
  const ClipboardFormats f = WaitForFormats(*Clip_, [](const ClipboardFormats& f) { return f.Any(); });
  EXPECT_TRUE(f.Text);
  EXPECT_EQ(f.Secret, GetParam().Secret);
  EXPECT_FALSE(f.Other);  // the hint is not a format of its own
}

INSTANTIATE_TEST_SUITE_P(
    Hints, X11SecretTest,
    ::testing::Values(
        SecretCase{
            "Secret", {{"UTF8_STRING", A{"hunter2"}}, {"x-kde-passwordManagerHint", A{"secret"}}}, true},
        SecretCase{
            "SecretWithNul",
            {{"UTF8_STRING", A{"hunter2"}}, {"x-kde-passwordManagerHint", A{std::string("secret\0", 7)}}},
            true},
        SecretCase{
            "OtherValue", {{"UTF8_STRING", A{"hello"}}, {"x-kde-passwordManagerHint", A{"public"}}}, false},
        SecretCase{"HintRefused",
                   {{"UTF8_STRING", A{"hunter2"}},
                    {"x-kde-passwordManagerHint", A{"", "UTF8_STRING", 0, false, true}}},
                   true},
        SecretCase{
            "HintNeverAnswered",
            {{"UTF8_STRING", A{"hunter2"}}, {"x-kde-passwordManagerHint", A{"", "UTF8_STRING", 0, true}}},
            true},
        SecretCase{"NoHint", {{"UTF8_STRING", A{"hello"}}}, false}),
    [](const ::testing::TestParamInfo<SecretCase>& info) { return std::string(info.param.Name); });

TEST_F(X11ClipboardTest, OwnerThatNeverAnswersIsWaitedForOnce) {
  const std::uint64_t before = Clip_->Generation();
  TestOwner owner({{"TARGETS", A{"", "ATOM", 0, true}}, {"UTF8_STRING", A{"never"}}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  auto start = Clock::now();
  ClipboardFormats f = Clip_->Formats();
  const double first = MsSince(start);
  EXPECT_LT(first, 1000);
  // What it holds is unknown: offered as text, whose read fails with the reason, so that
  // the watcher leaves it on the clipboard and says why instead of emptying it unseen.
  EXPECT_TRUE(f.Text);
  EXPECT_FALSE(f.Bitmap || f.Secret || f.Other);
  start = Clock::now();
  for (int i = 0; i < 10; ++i) f = Clip_->Formats();
  std::string text = "unchanged";
  const Status read = Clip_->GetText(text);
  EXPECT_FALSE(read.Ok());
  EXPECT_EQ(read.Description, "the clipboard's owner did not answer");
  EXPECT_EQ(text, "unchanged");
  const double again = MsSince(start);
  EXPECT_LT(again, 250);
  EXPECT_EQ(owner.Requests(), 1);
  std::printf("[ timing ] unresponsive owner: first look %.0f ms, 10 more looks and GetText %.1f ms\n", first,
              again);
  ASSERT_TRUE(Clip_->Empty().Ok());
  EXPECT_EQ(ClipboardOwner(), static_cast<xcb_window_t>(XCB_NONE));
}

TEST_F(X11ClipboardTest, OwnerThatHangsOnItsTextIsGivenUpOn) {
  const std::uint64_t before = Clip_->Generation();
  TestOwner owner({{"UTF8_STRING", A{"never", "UTF8_STRING", 0, true}}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  ASSERT_TRUE(Clip_->Formats().Text);
  std::string text;
  auto start = Clock::now();
  EXPECT_FALSE(Clip_->GetText(text).Ok());
  const double first = MsSince(start);
  EXPECT_LT(first, 1000);
  start = Clock::now();
  const ClipboardFormats f = Clip_->Formats();
  const Status again = Clip_->GetText(text);
  EXPECT_FALSE(again.Ok());
  EXPECT_EQ(again.Description, "the clipboard's owner did not answer");
  EXPECT_LT(MsSince(start), 250);
  EXPECT_EQ(owner.Requests(), 2);  // TARGETS and the text, once each
  EXPECT_TRUE(f.Text);             // still offered: left on the clipboard, not emptied away
  EXPECT_FALSE(f.Other);
  std::printf("[ timing ] owner hanging on UTF8_STRING: GetText gave up after %.0f ms\n", first);
}

TEST_F(X11ClipboardTest, LateTextIsTakenWhenItComesWithoutAskingAgain) {
  // A compositor's bridge under load hands the text over after the program stopped
  // waiting: the copy is left meanwhile, and taken when the answer is there.
  const std::uint64_t before = Clip_->Generation();
  TestOwner owner({{"UTF8_STRING", A{"late but whole", "UTF8_STRING", 1100}}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  ASSERT_TRUE(Clip_->Formats().Text);
  std::string text;
  EXPECT_FALSE(Clip_->GetText(text).Ok());
  Status read;
  for (const auto end = Clock::now() + std::chrono::seconds(3); Clock::now() < end;) {
    Clip_->Formats();
    read = Clip_->GetText(text);
    if (read.Ok()) break;
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_TRUE(read.Ok()) << read.Description;
  EXPECT_EQ(text, "late but whole");
  EXPECT_EQ(owner.Requests(), 2);  // TARGETS and the text, once each
  // Taken once: a later read asks nothing and gives nothing more.
  EXPECT_FALSE(Clip_->GetText(text).Ok());
  EXPECT_EQ(owner.Requests(), 2);
}

// An owner slow with its list once (a busy machine, several clipboard tools asking it at
// once) is looked at once more when the list comes after all, and its copy is taken; the
// watcher, asleep beside the failed read, is woken for it.
TEST_F(X11ClipboardTest, OwnerWhoseListCameLateIsLookedAtOnceMore) {
  const std::uint64_t before = Clip_->Generation();
  A slowList{"", "ATOM", 450};
  slowList.DelayOnce = true;
  TestOwner owner({{"TARGETS", slowList}, {"UTF8_STRING", A{"slow, not hung"}}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  ASSERT_TRUE(Clip_->Formats().Text);  // unknown: offered as text
  std::string text;
  const Status first = Clip_->GetText(text);
  ASSERT_FALSE(first.Ok());
  EXPECT_EQ(first.Description, "the clipboard's owner did not answer");
  int told = 0;
  Clip_->SetChangeCallback([&] { ++told; });
  Status read;
  for (const auto end = Clock::now() + std::chrono::seconds(3); Clock::now() < end;) {
    const ClipboardFormats f = Clip_->Formats();
    if (told > 0 && f.Text) {
      read = Clip_->GetText(text);
      if (read.Ok()) break;
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_GT(told, 0);
  ASSERT_TRUE(read.Ok()) << read.Description;
  EXPECT_EQ(text, "slow, not hung");
  EXPECT_EQ(Clip_->Generation(), before + 1);  // the same copy, not a new one
}

// One that is late with every list is given up on after that one more look.
TEST_F(X11ClipboardTest, OwnerAlwaysLateWithItsListIsLookedAtOnceMoreOnly) {
  const std::uint64_t before = Clip_->Generation();
  TestOwner owner({{"TARGETS", A{"", "ATOM", 450}}, {"UTF8_STRING", A{"always late"}}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  std::string text;
  Status read;
  for (const auto end = Clock::now() + std::chrono::seconds(3); Clock::now() < end;) {
    Clip_->Formats();
    read = Clip_->GetText(text);
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_FALSE(read.Ok());
  EXPECT_EQ(read.Description, "the clipboard's owner did not answer");
  EXPECT_EQ(owner.Asked(), (std::vector<std::string>{"TARGETS", "TARGETS"}));
}

TEST_F(X11ClipboardTest, NewOwnerAfterAnUnresponsiveOneIsAskedAgain) {
  const std::uint64_t before = Clip_->Generation();
  auto slow = std::make_unique<TestOwner>(
      std::vector<std::pair<std::string, A>>{{"TARGETS", A{"", "ATOM", 450}}, {"image/png", A{"x"}}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  EXPECT_FALSE(Clip_->Formats().Bitmap);  // too late: given up on
  // Its late answer arrives while the next owner is being asked, into another property.
  TestOwner next({{"TARGETS", A{"", "ATOM", 250}}, {"UTF8_STRING", A{"next"}}});
  const ClipboardFormats f = WaitForFormats(*Clip_, [](const ClipboardFormats& f) { return f.Text; });
  EXPECT_TRUE(f.Text);
  EXPECT_FALSE(f.Bitmap || f.Other);
  std::string text;
  ASSERT_TRUE(Clip_->GetText(text).Ok());
  EXPECT_EQ(text, "next");
}

TEST_F(X11ClipboardTest, OwnerWithoutTargetsStillHoldsSomething) {
  const std::uint64_t before = Clip_->Generation();
  TestOwner owner({{"TARGETS", A{"", "ATOM", 0, false, true}}, {"UTF8_STRING", A{"old"}}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  const ClipboardFormats f = Clip_->Formats();
  EXPECT_TRUE(f.Other);
  EXPECT_FALSE(f.Text || f.Bitmap);
}

TEST_F(X11ClipboardTest, OwnerGoneLeavesNothing) {
  const std::uint64_t before = Clip_->Generation();
  auto owner = std::make_unique<TestOwner>(std::vector<std::pair<std::string, A>>{{"UTF8_STRING", A{"x"}}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  ASSERT_TRUE(Clip_->Formats().Text);
  const std::uint64_t owned = Clip_->Generation();
  owner.reset();  // its window destroyed
  ASSERT_TRUE(WaitForGeneration(*Clip_, owned));
  const std::uint64_t requests = Clip_->RequestCount();
  EXPECT_FALSE(Clip_->Formats().Any());
  EXPECT_EQ(Clip_->RequestCount(), requests);  // the event said so: nobody to ask
}

// ---------------------------------------------------------------------------------------
// Hostile owners: the selection changing hands during a look, transfers that never end or
// are too big, copies in forms that must not be emptied away unseen.

std::string Joined(const std::vector<std::string>& items) {
  std::string all;
  for (const std::string& item : items) all += item + " ";
  return all;
}

std::vector<std::pair<std::string, A>> SecretOffer() {
  return {{"UTF8_STRING", A{"hunter2"}}, {"x-kde-passwordManagerHint", A{"secret"}}};
}

// A copy marked secret takes the selection at one of three moments of a tick: while the
// previous owner is slow to list its targets, between the look and the read, or while the
// previous owner is slow to hand over its text.
enum class Takeover { DuringTargets, BetweenLookAndRead, DuringText };

struct TakeoverCase {
  const char* Name;
  Takeover When;
  int SlowMs;  // how late the previous owner answers; the secret comes at a third of it
};

class X11TakeoverTest : public X11ClipboardTest, public ::testing::WithParamInterface<TakeoverCase> {};

TEST_P(X11TakeoverTest, SecretThatTakesOverMidTickIsNeverRead) {
  const TakeoverCase& c = GetParam();
  const std::uint64_t before = Clip_->Generation();
  A targets{"", "ATOM"};
  A text{"public"};
  (c.When == Takeover::DuringTargets ? targets : text).DelayMs = c.SlowMs;
  TestOwner first({{"TARGETS", targets}, {"UTF8_STRING", text}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  if (c.When == Takeover::DuringText) {
    ASSERT_TRUE(Clip_->Formats().Text);
  }

  std::unique_ptr<TestOwner> secret;
  std::thread later;
  if (c.When != Takeover::BetweenLookAndRead)
    later = std::thread([&] {
      std::this_thread::sleep_for(milliseconds(c.SlowMs / 3));
      secret = std::make_unique<TestOwner>(SecretOffer());
    });
  const std::uint64_t looked = Clip_->Generation();
  const ClipboardFormats f = Clip_->Formats();
  if (c.When == Takeover::BetweenLookAndRead) secret = std::make_unique<TestOwner>(SecretOffer());
  std::string got = "unchanged";
  const Status read = Clip_->GetText(got);
  if (later.joinable()) later.join();
  EXPECT_FALSE(read.Ok()) << "read: " << got;
  EXPECT_EQ(got, "unchanged");
  if (c.When == Takeover::DuringTargets) {
    EXPECT_FALSE(f.Any());  // the look ends: what the old owner listed is no longer there
    EXPECT_NE(Clip_->Generation(), looked);
  }
  // The next look asks the new owner, and sees its mark.
  const ClipboardFormats next = WaitForFormats(*Clip_, [](const ClipboardFormats& f) { return f.Secret; });
  EXPECT_TRUE(next.Secret);
  EXPECT_FALSE(Clip_->GetText(got).Ok());
  EXPECT_EQ(got, "unchanged");
  EXPECT_FALSE(secret->WasAsked("UTF8_STRING"))
      << "the secret's owner was asked for: " << Joined(secret->Asked());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, X11TakeoverTest,
    ::testing::Values(TakeoverCase{"DuringSlowTargets", Takeover::DuringTargets, 250},
                      TakeoverCase{"BetweenLookAndRead", Takeover::BetweenLookAndRead, 0},
                      TakeoverCase{"DuringSlowText", Takeover::DuringText, 300}),
    [](const ::testing::TestParamInfo<TakeoverCase>& info) { return std::string(info.param.Name); });

// A clipboard keeper puts the copy we emptied back at once, under its own toolkit's list of
// targets. Known by its kinds and its data, it offers nothing: neither taken nor emptied
// again. Anything else it puts there is a copy as any other.
struct KeeperCase {
  const char* Name;
  std::vector<std::pair<std::string, A>> Emptied;  // the copy taken and emptied
  std::vector<std::pair<std::string, A>> Kept;     // what the keeper puts there
  int AfterMs;
  bool PutBack;
  bool Judged = false;  // not put back, but read to find out
};

class X11KeeperTest : public X11ClipboardTest, public ::testing::WithParamInterface<KeeperCase> {};

TEST_P(X11KeeperTest, CopyPutBackOffersNothing) {
  const KeeperCase& c = GetParam();
  std::uint64_t generation = Clip_->Generation();
  TestOwner first(c.Emptied);
  ASSERT_TRUE(WaitForGeneration(*Clip_, generation));
  const ClipboardFormats taken = Clip_->Formats();
  std::string text, picture;
  if (taken.Text) {
    ASSERT_TRUE(Clip_->GetText(text).Ok());
  }
  if (taken.Bitmap) {
    ASSERT_TRUE(Clip_->GetBitmap(picture).Ok());
  }
  ASSERT_TRUE(Clip_->Empty().Ok());
  generation = Clip_->Generation();
  std::this_thread::sleep_for(milliseconds(c.AfterMs));
  TestOwner keeper(c.Kept);
  const ClipboardFormats f = WaitForFormats(*Clip_, [&](const ClipboardFormats&) {
    return Clip_->Generation() != generation && ClipboardOwner() == keeper.Window();
  });
  EXPECT_EQ(ClipboardOwner(), keeper.Window());
  if (c.PutBack) {
    EXPECT_FALSE(f.Any());
    std::string again = "unchanged";
    EXPECT_FALSE(Clip_->GetText(again).Ok());
    EXPECT_EQ(again, "unchanged");
    // Its list and the one target that tells it, once each.
    EXPECT_LE(keeper.Requests(), 2) << Joined(keeper.Asked());
    return;
  }
  EXPECT_TRUE(f.Any());
  const std::size_t asked = keeper.Asked().size();
  if (f.Text) {
    EXPECT_TRUE(Clip_->GetText(text).Ok());
  }
  if (f.Bitmap) {
    EXPECT_TRUE(Clip_->GetBitmap(picture).Ok());
  }
  // What was read to judge it is handed over without asking the keeper again.
  if (c.Judged) {
    EXPECT_EQ(keeper.Asked().size(), asked) << Joined(keeper.Asked());
  }
}

std::vector<std::pair<std::string, A>> ToolkitText(const std::string& text) {
  return {{"TIMESTAMP", A{"", "INTEGER", 0, false, true}},
          {"UTF8_STRING", A{text}},
          {"COMPOUND_TEXT", A{text, "COMPOUND_TEXT"}},
          {"TEXT", A{text, "STRING"}},
          {"STRING", A{text, "STRING"}},
          {"text/plain;charset=utf-8", A{text, "text/plain;charset=utf-8"}},
          {"text/plain", A{text, "text/plain"}}};
}

std::vector<std::pair<std::string, A>> Png(unsigned char red) {
  QImage image(6, 5, QImage::Format_RGB32);
  image.fill(qRgb(red, 90, 12));
  return {{"image/png", A{PngOf(image), "image/png"}}};
}

INSTANTIATE_TEST_SUITE_P(
    Keepers, X11KeeperTest,
    ::testing::Values(
        KeeperCase{"TextUnderItsOwnTargets", {{"UTF8_STRING", A{"kept"}}}, ToolkitText("kept"), 0, true},
        KeeperCase{"TextAfterHalfASecond", ToolkitText("kept"), ToolkitText("kept"), 500, true},
        KeeperCase{"PictureAsItWas", Png(200), Png(200), 0, true},
        // diodon keeps only the text of a copy that held a picture beside it.
        KeeperCase{"TextOfATextAndPicture",
                   {{"UTF8_STRING", A{"kept"}}, Png(7).front()},
                   ToolkitText("kept"),
                   0,
                   true},
        KeeperCase{"AnotherText", {{"UTF8_STRING", A{"kept"}}}, ToolkitText("another"), 0, false, true},
        KeeperCase{"AnotherPicture", Png(200), Png(201), 0, false, true},
        KeeperCase{"TextWithAPictureBeside",
                   {{"UTF8_STRING", A{"kept"}}},
                   {{"UTF8_STRING", A{"kept"}}, Png(1).front()},
                   0,
                   false},
        // A second after the emptying: the same text copied again, by the user.
        KeeperCase{"TooLate", {{"UTF8_STRING", A{"kept"}}}, ToolkitText("kept"), 1100, false}),
    [](const ::testing::TestParamInfo<KeeperCase>& info) { return std::string(info.param.Name); });

// A keeper that had not read the last copy before we emptied it puts back the one before,
// which we took and emptied already. From an owner seen putting a copy back before, it
// offers nothing either; from anyone else it is a copy as any other (the user copying an
// earlier text again).
struct OlderCopyCase {
  const char* Name;
  std::vector<std::pair<std::string, A>> Older;  // taken and emptied first
  std::vector<std::pair<std::string, A>> Last;   // then this one
};

class X11OlderCopyTest : public X11ClipboardTest, public ::testing::WithParamInterface<OlderCopyCase> {
 protected:
  void TakeAndEmpty(const std::vector<std::pair<std::string, A>>& offer) {
    const std::uint64_t generation = Clip_->Generation();
    TestOwner owner(offer);
    ASSERT_TRUE(WaitForGeneration(*Clip_, generation));
    const ClipboardFormats f = Clip_->Formats();
    ASSERT_TRUE(f.Any());
    std::string text, picture;
    if (f.Text) {
      ASSERT_TRUE(Clip_->GetText(text).Ok());
    }
    if (f.Bitmap) {
      ASSERT_TRUE(Clip_->GetBitmap(picture).Ok());
    }
    ASSERT_TRUE(Clip_->Empty().Ok());
  }
  // What the clipboard offers once the owner's copy (taken now) is there.
  ClipboardFormats Looked(std::uint64_t generation, xcb_window_t owner) {
    const ClipboardFormats f = WaitForFormats(*Clip_, [&](const ClipboardFormats&) {
      return Clip_->Generation() != generation && ClipboardOwner() == owner;
    });
    EXPECT_EQ(ClipboardOwner(), owner);
    return f;
  }
};

TEST_P(X11OlderCopyTest, FromAKeeperItOffersNothing) {
  const OlderCopyCase& c = GetParam();
  TakeAndEmpty(c.Older);
  std::uint64_t generation = Clip_->Generation();
  TestOwner keeper(ToolkitText("older"));
  ASSERT_FALSE(Looked(generation, keeper.Window()).Any());  // the copy just emptied, put back
  TakeAndEmpty(c.Last);
  generation = Clip_->Generation();
  keeper.TakeAgain();
  EXPECT_FALSE(Looked(generation, keeper.Window()).Any());
  std::string again = "unchanged";
  EXPECT_FALSE(Clip_->GetText(again).Ok());
  EXPECT_EQ(again, "unchanged");
}

TEST_P(X11OlderCopyTest, FromAnyoneElseItIsANewCopy) {
  const OlderCopyCase& c = GetParam();
  TakeAndEmpty(c.Older);
  TakeAndEmpty(c.Last);
  const std::uint64_t generation = Clip_->Generation();
  TestOwner user(ToolkitText("older"));
  EXPECT_TRUE(Looked(generation, user.Window()).Text);
  std::string text;
  EXPECT_TRUE(Clip_->GetText(text).Ok());
  EXPECT_EQ(text, "older");
}

// On a loaded machine a keeper may put the copy back seconds after our emptying: from one
// seen putting a copy back before, that still offers nothing.
TEST_P(X11OlderCopyTest, FromAKeeperSecondsLateItOffersNothing) {
  const OlderCopyCase& c = GetParam();
  TakeAndEmpty(c.Older);
  std::uint64_t generation = Clip_->Generation();
  TestOwner keeper(ToolkitText("older"));
  ASSERT_FALSE(Looked(generation, keeper.Window()).Any());
  TakeAndEmpty(c.Last);
  generation = Clip_->Generation();
  std::this_thread::sleep_for(milliseconds(2000));
  keeper.TakeAgain();
  EXPECT_FALSE(Looked(generation, keeper.Window()).Any());
}

INSTANTIATE_TEST_SUITE_P(
    Keepers, X11OlderCopyTest,
    ::testing::Values(OlderCopyCase{"AfterAText", ToolkitText("older"), {{"UTF8_STRING", A{"newer"}}}},
                      // diodon: the text and picture copied last never reached its history.
                      OlderCopyCase{"AfterATextWithAPicture",
                                    {{"UTF8_STRING", A{"older"}}},
                                    {{"UTF8_STRING", A{"caption"}}, Png(3).front()}}),
    [](const ::testing::TestParamInfo<OlderCopyCase>& info) { return std::string(info.param.Name); });

TEST_F(X11ClipboardTest, CopyPutBackMarkedSecretIsNotRead) {
  std::uint64_t generation = Clip_->Generation();
  TestOwner first({{"UTF8_STRING", A{"hunter2"}}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, generation));
  ASSERT_TRUE(Clip_->Formats().Text);
  std::string text;
  ASSERT_TRUE(Clip_->GetText(text).Ok());
  ASSERT_TRUE(Clip_->Empty().Ok());
  generation = Clip_->Generation();
  TestOwner keeper(SecretOffer());
  const ClipboardFormats f = WaitForFormats(*Clip_, [](const ClipboardFormats& f) { return f.Secret; });
  EXPECT_TRUE(f.Secret);
  EXPECT_FALSE(keeper.WasAsked("UTF8_STRING")) << Joined(keeper.Asked());
}

// Transfers against small limits: 64 KiB of text, 600 ms plus a second per 16 KiB brought.
X11TransferLimits SmallLimits() {
  X11TransferLimits limits;
  limits.TextBytes = 64 * 1024;
  limits.PictureBytes = 64 * 1024;
  limits.TransferTime = milliseconds(600);
  limits.BytesPerSecond = 16 * 1024;
  return limits;
}

A Incr(std::string data, std::size_t chunk, int delayMs = 0, int endlessForMs = 0, long long announce = -1) {
  A a{std::move(data)};
  a.Chunk = chunk;
  a.ChunkDelayMs = delayMs;
  a.EndlessForMs = endlessForMs;
  a.Announce = announce;
  return a;
}

std::string Numbered(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

struct TransferCase {
  const char* Name;
  A Answer;
  bool Taken;
  std::string Why;  // the failure's description
  int MostMs;       // the read has ended by then
};

class X11TransferTest : public ::testing::TestWithParam<TransferCase> {
 protected:
  void SetUp() override {
    ClearSelection();
    Clip_ = std::make_unique<X11Clipboard>(nullptr, SmallLimits());
    ASSERT_TRUE(Clip_->Connected());
  }
  std::unique_ptr<X11Clipboard> Clip_;
};

TEST_P(X11TransferTest, EndsWithinItsLimits) {
  const TransferCase& c = GetParam();
  const std::uint64_t before = Clip_->Generation();
  TestOwner owner({{"UTF8_STRING", c.Answer}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  ASSERT_TRUE(Clip_->Formats().Text);
  std::string text = "unchanged";
  auto start = Clock::now();
  const Status read = Clip_->GetText(text);
  const double ms = MsSince(start);
  std::printf("[ timing ] %s: %.0f ms, %d pieces sent\n", c.Name, ms, owner.Pieces());
  EXPECT_LT(ms, c.MostMs);
  if (c.Taken) {
    ASSERT_TRUE(read.Ok()) << read.Description;
    EXPECT_TRUE(text == c.Answer.Data) << text.size() << " bytes";
    return;
  }
  EXPECT_FALSE(read.Ok());
  EXPECT_EQ(read.Description, c.Why);
  EXPECT_EQ(text, "unchanged");
  // Not tried again for the same copy, and still offered: left on the clipboard.
  start = Clock::now();
  const Status again = Clip_->GetText(text);
  EXPECT_LT(MsSince(start), 100);
  EXPECT_EQ(again.Description, c.Why);
  EXPECT_TRUE(Clip_->Formats().Text);
  const std::vector<std::string> asked = owner.Asked();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "UTF8_STRING"), 1) << Joined(asked);
}

const std::string kTooSlow = "the clipboard's owner took too long to hand over the text";
const std::string kTooBig = "the text is larger than 64 KiB";

INSTANTIATE_TEST_SUITE_P(
    Transfers, X11TransferTest,
    ::testing::Values(
        // Sixteen bytes every 250 ms, for ten seconds: cut off after the 600 ms.
        TransferCase{"TrickleIsCutOff", Incr("drip", 16, 250, 10000), false, kTooSlow, 1500},
        // 60 KiB in 1 KiB pieces every 12 ms: longer than 600 ms, but far quicker than
        // 16 KiB a second.
        TransferCase{"QuickOwnerMayTakeLonger", Incr(Numbered(60 * 1024), 1024, 12), true, "", 3000},
        TransferCase{"IncrAtTheLimit", Incr(Numbered(64 * 1024), 4096, 0, 0, -2), true, "", 1000},
        // Said at the start: refused before a piece is read.
        TransferCase{"AnnouncedTooBig", Incr("x", 1024, 0, 0, 1 << 20), false, kTooBig, 200},
        // Not said (xclip announces nothing): refused once it has brought more.
        TransferCase{"StreamOverTheLimit", Incr("flood", 4096, 0, 10000, -2), false, kTooBig, 1000},
        TransferCase{"PropertyAtTheLimit", A{Numbered(64 * 1024)}, true, "", 1000},
        TransferCase{"PropertyOverTheLimit", A{Numbered(64 * 1024 + 1)}, false, kTooBig, 1000},
        // 40 KiB of Latin-1 in COMPOUND_TEXT: 80 KiB once converted to UTF-8.
        TransferCase{"CompoundTextOverTheLimitOnceConverted",
                     [] {
                       A a{std::string(40 * 1024, '\xe9')};
                       a.Type = "COMPOUND_TEXT";
                       return a;
                     }(),
                     false, kTooBig, 1000}),
    [](const ::testing::TestParamInfo<TransferCase>& info) { return std::string(info.param.Name); });

TEST_F(X11ClipboardTest, TextAnnouncedOverOneGibibyteIsRefusedAtOnce) {
  const std::uint64_t before = Clip_->Generation();
  TestOwner owner({{"UTF8_STRING", Incr("x", 4096, 0, 0, (1ll << 30) + 1)}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  ASSERT_TRUE(Clip_->Formats().Text);
  std::string text;
  const auto start = Clock::now();
  EXPECT_EQ(Clip_->GetText(text).Description, "the text is larger than 1 GiB");
  EXPECT_LT(MsSince(start), 200);
  EXPECT_LE(owner.Pieces(), 1);
}

TEST_F(X11ClipboardTest, TextBeyondTheMemoryLeftIsRefusedNotFatal) {
  // An endless INCR text against an address space with 160 MiB left: the allocation that
  // fails ends the read, not the program.
  const std::uint64_t before = Clip_->Generation();
  TestOwner owner({{"UTF8_STRING", Incr("memory", 200000, 0, 20000, -2)}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  ASSERT_TRUE(Clip_->Formats().Text);
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (160u << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  std::string text = "unchanged";
  Status read;
  bool threw = false;
  const auto start = Clock::now();
  try {
    read = Clip_->GetText(text);
  } catch (...) {
    threw = true;
  }
  setrlimit(RLIMIT_AS, &old);
  std::printf("[ timing ] out of memory after %.0f ms, %d pieces\n", MsSince(start), owner.Pieces());
  EXPECT_FALSE(threw);
  EXPECT_EQ(read.Description, "there is not enough memory for the text");
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(Clip_->GetText(text).Description, "there is not enough memory for the text");
  EXPECT_TRUE(Clip_->Formats().Text);
}

// Text in any of the X11 text targets is text.
struct OfferCase {
  const char* Name;
  std::vector<std::pair<std::string, A>> Targets;
  std::string Expected;
};

class X11TextOfferTest : public X11ClipboardTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(X11TextOfferTest, IsTakenAsText) {
  const std::uint64_t before = Clip_->Generation();
  TestOwner owner(GetParam().Targets);
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  const ClipboardFormats f = Clip_->Formats();
  EXPECT_TRUE(f.Text);
  EXPECT_FALSE(f.Other || f.Bitmap);
  std::string text;
  const Status read = Clip_->GetText(text);
  ASSERT_TRUE(read.Ok()) << read.Description;
  EXPECT_EQ(text, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Offers, X11TextOfferTest,
    ::testing::Values(
        OfferCase{"CompoundTextOnly",
                  {{"COMPOUND_TEXT", A{"caf\xe9 \x1b-L\xbf\xe0\xd8\xd2\xd5\xe2", "COMPOUND_TEXT"}}},
                  "caf\xc3\xa9 \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        OfferCase{
            "CStringOnly", {{"C_STRING", A{"bytes \xff as they are", "C_STRING"}}}, "bytes \xff as they are"},
        OfferCase{"TextAnsweredAsString", {{"TEXT", A{"caf\xe9", "STRING"}}}, "caf\xe9"},
        OfferCase{
            "TextAnsweredAsCompoundText", {{"TEXT", A{"\x1b$)A\xd6\xd0", "COMPOUND_TEXT"}}}, "\xe4\xb8\xad"},
        OfferCase{"CompoundTextByIncr",
                  {{"COMPOUND_TEXT",
                    [] {
                      A a = Incr("caf\xe9 " + Numbered(5000), 1000);
                      a.Type = "COMPOUND_TEXT";
                      return a;
                    }()}},
                  "caf\xc3\xa9 " + Numbered(5000)},
        OfferCase{"Utf8BeforeCompoundText",
                  {{"COMPOUND_TEXT", A{"ctext", "COMPOUND_TEXT"}}, {"UTF8_STRING", A{"utf-8"}}},
                  "utf-8"},
        OfferCase{"CompoundTextBeforeString",
                  {{"STRING", A{"caf?", "STRING"}}, {"COMPOUND_TEXT", A{"caf\xe9", "COMPOUND_TEXT"}}},
                  "caf\xc3\xa9"}),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.Name); });

// A picture in a type nobody here reads is a picture: tried, and left with the reason.
TEST_F(X11ClipboardTest, PictureOfAnUnknownTypeIsTriedAndLeft) {
  const std::uint64_t before = Clip_->Generation();
  TestOwner owner({{"image/x-capsmith-unknown", A{"no picture format at all", "image/x-capsmith-unknown"}},
                   {"text/uri-list", A{"file:///tmp/x\n", "text/uri-list"}}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  const ClipboardFormats f = Clip_->Formats();
  EXPECT_TRUE(f.Bitmap);
  EXPECT_TRUE(f.Other);  // the file list beside it is only ever emptied away
  EXPECT_FALSE(f.Text);
  std::string dib = "unchanged";
  const Status read = Clip_->GetBitmap(dib);
  EXPECT_FALSE(read.Ok());
  EXPECT_EQ(read.Description.rfind("the picture (image/x-capsmith-unknown) cannot be read", 0), 0u)
      << read.Description;
  EXPECT_EQ(dib, "unchanged");
  const auto start = Clock::now();
  EXPECT_EQ(Clip_->GetBitmap(dib).Description, read.Description);
  EXPECT_LT(MsSince(start), 100);
  EXPECT_EQ(owner.Requests(), 2);  // TARGETS, and the picture once
  EXPECT_TRUE(Clip_->Formats().Bitmap);
}

TEST_F(X11ClipboardTest, PictureOfAnUnknownTypeIsReadByItsBytes) {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(qRgb(200, 10, 60));
  const std::uint64_t before = Clip_->Generation();
  TestOwner owner({{"image/x-capsmith-screenshot", A{PngOf(image), "image/x-capsmith-screenshot"}}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  ASSERT_TRUE(Clip_->Formats().Bitmap);
  std::string packed;
  const Status read = Clip_->GetBitmap(packed);
  ASSERT_TRUE(read.Ok()) << read.Description;
  const auto dib = Dib::FromPacked(packed);
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->Width(), 4);
  EXPECT_EQ(DibPixel(*dib, 3, 2) & 0xFFFFFF, qRgb(200, 10, 60) & 0xFFFFFF);
}

TEST_F(X11ClipboardTest, PictureOverItsLimitIsRefused) {
  X11Clipboard clip(nullptr, SmallLimits());
  QImage image(300, 300, QImage::Format_RGB32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) {
      const std::uint32_t h =
          (static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u) *
          2654435761u;
      image.setPixel(x, y, qRgb(h & 0xFF, (h >> 8) & 0xFF, (h >> 16) & 0xFF));  // noise: no compression
    }
  const std::string png = PngOf(image);
  ASSERT_GT(png.size(), 64u * 1024);
  const std::uint64_t before = clip.Generation();
  TestOwner owner({{"image/png", A{png, "image/png"}}});
  ASSERT_TRUE(WaitForGeneration(clip, before));
  ASSERT_TRUE(clip.Formats().Bitmap);
  std::string dib;
  EXPECT_EQ(clip.GetBitmap(dib).Description, "the picture is larger than 64 KiB");
  EXPECT_TRUE(dib.empty());
}

// A copy offering a very long list of formats is still a copy of its text or picture: its
// list is read whole (in one property or by INCR), and a list too long to be worth its cost
// leaves the copy on the clipboard with the reason, never taken for something else.
struct ManyTargetsCase {
  const char* Name;
  std::size_t Extra;  // made-up formats before the text and the picture
  std::size_t Chunk;  // INCR pieces of the list, 0 for one property
};

class X11ManyTargetsTest : public X11ClipboardTest, public ::testing::WithParamInterface<ManyTargetsCase> {};

TEST_P(X11ManyTargetsTest, TextAndPictureAmongThemAreRead) {
  const ManyTargetsCase& c = GetParam();
  QImage image(5, 4, QImage::Format_RGB32);
  image.fill(qRgb(12, 200, 34));
  A targets{"", "ATOM"};
  targets.Chunk = c.Chunk;
  const std::uint64_t before = Clip_->Generation();
  TestOwner owner(
      {{"TARGETS", targets}, {"UTF8_STRING", A{"among many"}}, {"image/png", A{PngOf(image), "image/png"}}},
      c.Extra);
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  const auto start = Clock::now();
  const ClipboardFormats f = Clip_->Formats();
  const double ms = MsSince(start);
  std::printf("[ timing ] %zu targets: looked at in %.0f ms\n", c.Extra + 4, ms);
  EXPECT_LT(ms, 2000);
  EXPECT_TRUE(f.Text);
  EXPECT_TRUE(f.Bitmap);
  EXPECT_TRUE(f.Other);  // the made-up formats
  EXPECT_FALSE(f.Secret);
  std::string text;
  const Status read = Clip_->GetText(text);
  ASSERT_TRUE(read.Ok()) << read.Description;
  EXPECT_EQ(text, "among many");
  std::string packed;
  ASSERT_TRUE(Clip_->GetBitmap(packed).Ok());
  const auto dib = Dib::FromPacked(packed);
  ASSERT_TRUE(dib);
  EXPECT_EQ(DibPixel(*dib, 4, 3) & 0xFFFFFF, qRgb(12, 200, 34) & 0xFFFFFF);
}

INSTANTIATE_TEST_SUITE_P(Lists, X11ManyTargetsTest,
                         ::testing::Values(ManyTargetsCase{"TwoHundredThousand", 200000, 0},
                                           ManyTargetsCase{"ThreeHundredThousand", 300000, 0},
                                           ManyTargetsCase{"ThreeHundredThousandByIncr", 300000, 256 * 1024}),
                         [](const ::testing::TestParamInfo<ManyTargetsCase>& info) {
                           return std::string(info.param.Name);
                         });

TEST_F(X11ClipboardTest, ListOfFormatsOverItsLimitLeavesTheCopyWithTheReason) {
  X11TransferLimits limits;
  limits.TargetsBytes = 64 * 1024;
  X11Clipboard clip(nullptr, limits);
  const std::uint64_t before = clip.Generation();
  TestOwner owner({{"UTF8_STRING", A{"behind too many"}}}, 20000);
  ASSERT_TRUE(WaitForGeneration(clip, before));
  const ClipboardFormats f = clip.Formats();
  // Offered as text, so that the read fails with the reason instead of the copy being
  // emptied away unseen.
  EXPECT_TRUE(f.Text);
  EXPECT_FALSE(f.Other);
  std::string text = "unchanged";
  const Status read = clip.GetText(text);
  EXPECT_FALSE(read.Ok());
  EXPECT_EQ(read.Description, "the clipboard's list of formats is larger than 64 KiB");
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(clip.GetText(text).Description, read.Description);
  EXPECT_EQ(owner.Asked(), std::vector<std::string>{"TARGETS"});
}

// ---------------------------------------------------------------------------------------
// With an event loop, a copy that takes long to arrive is read on a thread of its own: the
// loop goes on meanwhile (the window paints and answers its pings, E&xit works), and a
// change the transfer sees is told on the loop's own thread once the read is back.

class X11ReadAsideTest : public X11ClipboardTest {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "capsmith_x11_tests";
    static char* argv[] = {name, nullptr};
    App_ = std::make_unique<QCoreApplication>(argc, argv);
    X11ClipboardTest::SetUp();
    Clip_->SetChangeCallback([this] {
      ++Told_;
      if (std::this_thread::get_id() != Main_) ++ToldElsewhere_;
    });
    Ticker_.setInterval(10);
    QObject::connect(&Ticker_, &QTimer::timeout, [this] { ++Ticks_; });
  }
  void TearDown() override {
    Clip_.reset();
    App_.reset();
  }
  // A picture handed over by INCR in 20 pieces, one every 20 ms: some 400 ms in all.
  static A Trickled(const std::string& png) {
    A answer{png, "image/png"};
    answer.Chunk = png.size() / 20 + 1;
    answer.ChunkDelayMs = 20;
    return answer;
  }
  std::unique_ptr<QCoreApplication> App_;
  QTimer Ticker_;
  int Ticks_ = 0;
  int Told_ = 0;
  int ToldElsewhere_ = 0;
  const std::thread::id Main_ = std::this_thread::get_id();
};

TEST_F(X11ReadAsideTest, ThePictureArrivesWhileTheEventLoopRuns) {
  QImage image(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) image.setPixel(x, y, qRgb(6 * x, 8 * y, 255 - 6 * x));
  const std::uint64_t before = Clip_->Generation();
  TestOwner owner({{"image/png", Trickled(PngOf(image))}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  ASSERT_TRUE(Clip_->Formats().Bitmap);
  Ticker_.start();
  std::string packed, why;
  const auto start = Clock::now();
  const Status read = Clip_->GetBitmap(packed);
  const double took = MsSince(start);
  ASSERT_TRUE(read.Ok()) << read.Description;
  EXPECT_GE(took, 300);
  // Every 10 ms while it took: well over half of them, on a machine under load.
  EXPECT_GE(Ticks_, static_cast<int>(took / 10 / 2)) << "the loop stood still for " << took << " ms";
  const auto dib = Dib::FromPacked(packed, &why);
  ASSERT_TRUE(dib) << why;
  EXPECT_EQ(DibPixel(*dib, 39, 29) & 0xFFFFFF, image.pixel(39, 29) & 0xFFFFFF);
  EXPECT_EQ(ToldElsewhere_, 0);
  // Changes are heard again through the loop once the read is back.
  const int told = Told_;
  XclipIn("after the picture");
  for (const auto end = Clock::now() + std::chrono::seconds(5); Told_ == told && Clock::now() < end;)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_GT(Told_, told);
}

TEST_F(X11ReadAsideTest, ACopyMadeDuringTheReadIsToldOnTheLoopsThread) {
  const std::uint64_t before = Clip_->Generation();
  TestOwner owner({{"image/png", Trickled(PngOf(QImage(40, 30, QImage::Format_RGB32)))}});
  ASSERT_TRUE(WaitForGeneration(*Clip_, before));
  ASSERT_TRUE(Clip_->Formats().Bitmap);
  const int told = Told_;
  std::thread other([] {
    std::this_thread::sleep_for(milliseconds(150));
    ClearSelection();
  });
  std::string packed;
  const Status read = Clip_->GetBitmap(packed);
  other.join();
  EXPECT_FALSE(read.Ok());
  EXPECT_EQ(read.Description, "the clipboard changed while it was being read");
  EXPECT_GT(Told_, told) << "the change was not told";
  EXPECT_EQ(ToldElsewhere_, 0) << "told from the transfer's thread";
  EXPECT_NE(Clip_->Generation(), before);
}

TEST(X11ClipboardNoDisplay, OffersNothing) {
  X11Clipboard clip("unix:/nonexistent/socket:0");
  EXPECT_FALSE(clip.Connected());
  EXPECT_FALSE(clip.Formats().Any());
  std::string text, dib;
  EXPECT_FALSE(clip.GetText(text).Ok());
  EXPECT_FALSE(clip.GetBitmap(dib).Ok());
  EXPECT_TRUE(clip.Empty().Ok());
  EXPECT_EQ(clip.Generation(), clip.Generation());
}

}  // namespace
}  // namespace capsmith
