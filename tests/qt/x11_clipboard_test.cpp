// The X11 clipboard against real owners (xclip, and small xcb owners of our own) on an X
// server of its own: ctest runs this program under tests/lib/xvfb.sh.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QBuffer>
#include <QImage>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capture/dib.h"
#include "platform/qt/x11_clipboard.h"
#include "qt_test_pictures.h"

namespace capsmith {
namespace {

using qt_testing::DibPixel;
using qt_testing::EightBitBmp;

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
// An owner of our own, for what xclip cannot do: several targets, answers late or never.

class TestOwner {
 public:
  struct Answer {
    std::string Data;
    std::string Type = "UTF8_STRING";
    int DelayMs = 0;
    bool Ignore = false;  // never answered
    bool Refuse = false;  // answered with no property
  };
  // "TARGETS" may be given to change how it is answered; its list is made here.
  explicit TestOwner(std::vector<std::pair<std::string, Answer>> targets) : Targets_(std::move(targets)) {
    Conn_ = xcb_connect(nullptr, nullptr);
    Clipboard_ = Intern(Conn_, "CLIPBOARD");
    TargetsAtom_ = Intern(Conn_, "TARGETS");
    AtomType_ = Intern(Conn_, "ATOM");
    if (std::none_of(Targets_.begin(), Targets_.end(), [](const auto& t) { return t.first == "TARGETS"; }))
      Targets_.insert(Targets_.begin(), {"TARGETS", Answer{}});
    for (auto& [name, answer] : Targets_) {
      Atoms_.push_back(Intern(Conn_, name));
      TypeAtoms_.push_back(Intern(Conn_, answer.Type));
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
  int Requests() const { return Requests_; }

 private:
  struct Pending {
    Clock::time_point Due;
    xcb_selection_request_event_t Request;
    int Index;  // into Targets_, -1 for an unknown target
  };

  void Serve() {
    std::vector<Pending> pending;
    while (!Stop_) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(Conn_)) {
        if ((e->response_type & 0x7F) == XCB_SELECTION_REQUEST) {
          ++Requests_;
          const auto* req = reinterpret_cast<xcb_selection_request_event_t*>(e);
          int index = -1;
          for (std::size_t i = 0; i < Atoms_.size(); ++i)
            if (Atoms_[i] == req->target) index = static_cast<int>(i);
          const Answer* a = index >= 0 ? &Targets_[static_cast<std::size_t>(index)].second : nullptr;
          if (!a || !a->Ignore)
            pending.push_back({Clock::now() + milliseconds(a ? a->DelayMs : 0), *req, index});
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
      xcb_flush(Conn_);
      pollfd fd{xcb_get_file_descriptor(Conn_), POLLIN, 0};
      poll(&fd, 1, 5);
    }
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
      if (p.Request.target == TargetsAtom_) {
        xcb_change_property(Conn_, XCB_PROP_MODE_REPLACE, p.Request.requestor, n.property, AtomType_, 32,
                            static_cast<std::uint32_t>(Atoms_.size()), Atoms_.data());
      } else {
        const std::string& data = Targets_[static_cast<std::size_t>(p.Index)].second.Data;
        xcb_change_property(Conn_, XCB_PROP_MODE_REPLACE, p.Request.requestor, n.property,
                            TypeAtoms_[static_cast<std::size_t>(p.Index)], 8,
                            static_cast<std::uint32_t>(data.size()), data.data());
      }
    }
    xcb_send_event(Conn_, 0, p.Request.requestor, 0, reinterpret_cast<const char*>(&n));
  }

  std::vector<std::pair<std::string, Answer>> Targets_;
  std::vector<xcb_atom_t> Atoms_, TypeAtoms_;
  xcb_connection_t* Conn_ = nullptr;
  xcb_atom_t Clipboard_ = XCB_NONE, TargetsAtom_ = XCB_NONE, AtomType_ = XCB_NONE;
  xcb_window_t Window_ = XCB_NONE;
  std::atomic<bool> Stop_{false};
  std::atomic<int> Requests_{0};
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

std::string PngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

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
  EXPECT_FALSE(f.Text || f.Bitmap || f.Secret);
  EXPECT_TRUE(f.Other);  // so that the watcher empties it away
  start = Clock::now();
  for (int i = 0; i < 10; ++i) f = Clip_->Formats();
  std::string text;
  EXPECT_FALSE(Clip_->GetText(text).Ok());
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
  EXPECT_FALSE(Clip_->GetText(text).Ok());
  EXPECT_LT(MsSince(start), 250);
  EXPECT_FALSE(f.Text);
  EXPECT_TRUE(f.Other);
  std::printf("[ timing ] owner hanging on UTF8_STRING: GetText gave up after %.0f ms\n", first);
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
