// Start-up: identity, paths, centring, the clipboard emptied, the defaults loaded.
#include <gtest/gtest.h>

#include "app/identity.h"
#include "test_support.h"

namespace capsmith {
namespace {

using testing_support::AppFixture;

struct PathCase {
  std::string ProgramDir;
  char Separator;
  std::string AppDir;
  std::string Settings;
  std::string Help;
  std::string HelpDir = {};  // empty: the help sits beside the other files
};

class InitPathsTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(InitPathsTest, DerivesBothFilesFromTheConstantProgramName) {
  const PathCase& c = GetParam();
  AppState state;
  SetAppIdentity(state);
  InitPaths(state, c.ProgramDir, c.Separator, c.HelpDir);
  EXPECT_EQ(state.FileBaseName, "xcapt32.");
  EXPECT_EQ(state.AppDir, c.AppDir);
  EXPECT_EQ(state.SettingsFilePath, c.Settings);
  EXPECT_EQ(state.HelpFilePath, c.Help);
}

INSTANTIATE_TEST_SUITE_P(
    Dirs, InitPathsTest,
    ::testing::Values(
        PathCase{"C:\\caps", '\\', "C:\\caps", "C:\\caps\\xcapt32.ini", "C:\\caps\\xcapt32.hlp"},
        PathCase{"C:\\", '\\', "C:", "C:\\xcapt32.ini", "C:\\xcapt32.hlp"},
        PathCase{"D:\\", '\\', "D:", "D:\\xcapt32.ini", "D:\\xcapt32.hlp"},
        PathCase{"/opt/capsmith", '/', "/opt/capsmith", "/opt/capsmith/xcapt32.ini",
                 "/opt/capsmith/xcapt32.hlp"},
        PathCase{"/", '/', "", "/xcapt32.ini", "/xcapt32.hlp"},
        // Installed for the whole system: the files in the
        // user's data folder, the help where the package put it.
        PathCase{"/home/ann/.local/share/capsmith", '/', "/home/ann/.local/share/capsmith",
                 "/home/ann/.local/share/capsmith/xcapt32.ini", "/usr/share/xcapt32/xcapt32.hlp",
                 "/usr/share/xcapt32"},
        PathCase{"/home/ann/capsmith/", '/', "/home/ann/capsmith", "/home/ann/capsmith/xcapt32.ini",
                 "/opt/x/xcapt32.hlp", "/opt/x/"},
        PathCase{"/data", '/', "/data", "/data/xcapt32.ini", "/xcapt32.hlp", "/"},
        PathCase{"C:\\caps", '\\', "C:\\caps", "C:\\caps\\xcapt32.ini", "D:\\help\\xcapt32.hlp", "D:\\help"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Identity, HasTheProgramsFixedStrings) {
  AppState state;
  SetAppIdentity(state);
  EXPECT_EQ(state.AppTitle, "Capsmith and NT");
  EXPECT_EQ(state.AppVersion, "Ver 6.10");
  EXPECT_EQ(state.ProgramFileName, "xcapt32.exe");
}

TEST(Startup, ASecretCopiedBeforeStartStaysOnTheClipboard) {
  AppFixture f;
  f.Fake.Clip->SetText("hunter2");
  f.Fake.Clip->MarkSecret();
  const int empties = f.Fake.Clip->EmptyCalls;
  f.Start();
  f.Tick();
  EXPECT_EQ(f.Fake.Clip->Text, "hunter2");
  EXPECT_EQ(f.Fake.Clip->EmptyCalls, empties);
  EXPECT_FALSE(f.Fake.Files->Exists("C:\\caps\\screen.TXT"));
}

TEST(Startup, TitlesShowsAndLoadsDefaultsIntoAMissingFile) {
  AppFixture f;
  f.Start();
  const FakeForm& main = f.Fake.Windows->Form(FormId::startfrm);
  EXPECT_EQ(main.Caption, "Capsmith and NT");
  EXPECT_TRUE(main.Visible);
  EXPECT_GE(main.Repaints, 1);
  EXPECT_EQ(f.Fake.Files->Content("C:\\caps\\xcapt32.ini"), "C:\\caps\\screen\r\nC:\\caps\\screen.TXT\r\n");
  EXPECT_EQ(f.App.State().BitmapBase, "C:\\caps\\screen");
  EXPECT_EQ(f.App.State().TextFilePath, "C:\\caps\\screen.TXT");
  EXPECT_EQ(f.App.Dialog().HelpFile, "C:\\caps\\xcapt32.hlp");
  EXPECT_TRUE(f.Fake.Messages->Calls.empty());
  EXPECT_TRUE(f.App.State().BitmapCounter.empty());
}

TEST(Startup, AnInstalledProgramKeepsItsFilesInItsDataFolderAndReadsHelpFromElsewhere) {
  AppFixture f("/home/ann/.local/share/capsmith", '/');
  f.Fake.Files->AddDirectory("/home/ann/.local/share/capsmith");
  f.App.System().HelpDirectory = "/usr/share/xcapt32";
  f.Start();
  EXPECT_EQ(f.Fake.Files->Content("/home/ann/.local/share/capsmith/xcapt32.ini"),
            "/home/ann/.local/share/capsmith/screen\r\n/home/ann/.local/share/capsmith/screen.TXT\r\n");
  EXPECT_FALSE(f.Fake.Files->Exists("/usr/share/xcapt32/xcapt32.ini"));
  EXPECT_EQ(f.App.Dialog().HelpFile, "/usr/share/xcapt32/xcapt32.hlp");
  f.App.Form_KeyDown(kKeyF1, 0);
  ASSERT_EQ(f.Fake.Help->Calls.size(), 1u);
  EXPECT_EQ(f.Fake.Help->Calls[0].File, "/usr/share/xcapt32/xcapt32.hlp");
  f.Fake.Clip->SetText("installed");
  f.Tick();
  EXPECT_EQ(f.Fake.Files->Content("/home/ann/.local/share/capsmith/screen.TXT"), "installed\r\n");
}

TEST(Startup, DiscardsWhatWasCopiedBeforeIt) {
  AppFixture f;
  f.Fake.Clip->SetText("copied before start");
  f.Start();
  EXPECT_FALSE(f.Fake.Clip->Text.has_value());
  f.Tick();
  EXPECT_FALSE(f.Fake.Files->Exists("C:\\caps\\screen.TXT"));
}

TEST(Startup, ReadOnlyProgramDirectoryLeavesTheBuiltInValuesInMemory) {
  AppFixture f;
  f.Fake.Files->ReadOnly.insert("C:\\caps");
  f.Start();
  EXPECT_EQ(f.App.State().BitmapBase, "C:\\caps\\screen");
  EXPECT_EQ(f.App.State().TextFilePath, "C:\\caps\\screen.TXT");
  EXPECT_TRUE(f.Fake.Messages->Calls.empty());
}

struct CentreCase {
  double ScreenW, ScreenH;
  double Left, Top;
};

class CentreTest : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentreTest, MainWindowMayCarryHalfATwip) {
  AppFixture f;
  f.Fake.Windows->Screen = {GetParam().ScreenW, GetParam().ScreenH};
  f.Start();
  const FakeForm& main = f.Fake.Windows->Form(FormId::startfrm);
  EXPECT_DOUBLE_EQ(main.Left, GetParam().Left);
  EXPECT_DOUBLE_EQ(main.Top, GetParam().Top);
}

INSTANTIATE_TEST_SUITE_P(Screens, CentreTest,
                         ::testing::Values(CentreCase{15360, 11520, 6592.5, 4147.5},  // 1024 x 768
                                           CentreCase{57600, 32400, 27712.5,
                                                      14587.5},  // 3840 x 2160, wider than 2400 px
                                           CentreCase{2000, 3000, -87.5, -112.5},  // smaller than the window
                                           CentreCase{15360.4, 11520.6, 6592.5, 4148}),
                         [](const auto& info) { return "Screen" + std::to_string(info.index); });

TEST(MainWindow, ActivateMinimisesAndCapturingGoesOn) {
  AppFixture f;
  f.Start();
  f.App.ControlClick(FormId::startfrm, "ready");
  EXPECT_EQ(f.Fake.Windows->State(FormId::startfrm), WindowState::Minimized);
  f.Fake.Clip->SetText("while minimised");
  f.Tick();
  EXPECT_EQ(f.Fake.Files->Content("C:\\caps\\screen.TXT"), "while minimised\r\n");
}

TEST(MainWindow, ExitEndsAtOnceAndNothingRunsAfter) {
  AppFixture f;
  f.Start();
  f.App.MenuClick("mnuexit");
  EXPECT_TRUE(f.Fake.Windows->QuitCalled);
  EXPECT_TRUE(f.Fake.Messages->Calls.empty());
  f.Fake.Clip->SetText("after exit");
  f.Tick();
  EXPECT_FALSE(f.Fake.Files->Exists("C:\\caps\\screen.TXT"));
}

}  // namespace
}  // namespace capsmith
