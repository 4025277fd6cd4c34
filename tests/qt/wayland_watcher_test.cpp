// The watcher beside the Wayland clipboard: a copy whose read failed for good (an owner
// that never hands its text over, a picture that cannot be read) is left on the selection,
// and the watcher sleeps beside it instead of looking again five times a second; the next
// copy wakes it and is taken.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/application.h"
#include "platform/fake/fake_platform.h"
#include "platform/qt/wayland_clipboard.h"
#include "wayland_test_support.h"

namespace capsmith {
namespace {

struct LeftCopy {
  const char* Name;
  std::vector<std::string> OwnerArgs;  // our own owner's mode, or empty for wl-copy
  const char* Type;                    // for wl-copy
  const char* Bytes;
  const char* Option;  // the option chosen
  ControlRef Status;   // the status box that says why
};

void PrintTo(const LeftCopy& copy, std::ostream* out) { *out << copy.Name; }

class WaylandWatcher : public ::testing::TestWithParam<LeftCopy> {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "capsmith_wayland_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);  // lives as long as the process
    Fake_ = std::make_unique<FakeSystem>("/caps", '/');
    Fake_->Files->AddDirectory("/caps");
    auto clip = WaylandClipboard::Connect();
    ASSERT_TRUE(clip) << "no compositor offering data-control at $WAYLAND_DISPLAY";
    Clip_ = clip.get();
    std::unique_ptr<Platform> platform = Fake_->Take();
    platform->Clip = std::move(clip);
    App_ = std::make_unique<Application>(std::move(platform));
    Fake_->Clock->Deliver = App_.get();
    App_->Form_Load();
  }

  // The clock moves on by ms, the event loop turning between its ticks as the program's does.
  void Run(int ms) {
    for (int at = 0; at < ms; at += 20) {
      QCoreApplication::processEvents();
      Fake_->Clock->Advance(20);
      ::usleep(20000);
    }
  }
  bool Asleep() { return Fake_->Clock->Asleep[static_cast<int>(TimerId::Timer1)]; }

  wltest::Owners Others_;
  std::unique_ptr<FakeSystem> Fake_;
  WaylandClipboard* Clip_ = nullptr;  // not owned: the application's platform owns it
  std::unique_ptr<Application> App_;
};

TEST_P(WaylandWatcher, SleepsBesideACopyItCannotReadAndWakesForTheNext) {
  const LeftCopy& c = GetParam();
  Fake_->Windows->Choose(c.Option);
  if (c.OwnerArgs.empty()) {
    Others_.Copy(c.Type, c.Bytes);
  } else {
    ASSERT_TRUE(Others_.Owner(c.OwnerArgs)) << "set CAPSMITH_WL_OWNER to capsmith_wl_clip_owner";
  }
  Run(3000);
  const std::string status = Fake_->Windows->Text(c.Status.Form, c.Status.Name);
  EXPECT_EQ(status.rfind("Not captured: ", 0), 0u) << status;
  EXPECT_TRUE(Asleep()) << "the watcher still looks five times a second";
  const std::uint64_t transfers = Clip_->Transfers();
  const int delivered = Fake_->Clock->Delivered;
  Run(2000);
  EXPECT_EQ(Fake_->Clock->Delivered, delivered) << "ticks while asleep";
  EXPECT_EQ(Clip_->Transfers(), transfers) << "the copy was read again";
  EXPECT_FALSE(Others_.Empty()) << "the copy that could not be read was emptied away";

  Others_.Copy("text/plain;charset=utf-8", "the next copy");
  Run(2000);
  EXPECT_EQ(Fake_->Files->Content("/caps/screen.TXT"), "the next copy\r\n");
  EXPECT_TRUE(Others_.Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Copies, WaylandWatcher,
    ::testing::Values(
        LeftCopy{"SilentOwner", {"silent", "never handed over"}, "", "", "Option1", role::kTextStatus},
        LeftCopy{"UnreadablePicture", {}, "image/png", "not a PNG at all", "Option2", role::kBitmapStatus}),
    [](const ::testing::TestParamInfo<LeftCopy>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace capsmith
