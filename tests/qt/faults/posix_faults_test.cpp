// The text and save stages and the defaults file on the real Linux file system, with a
// fault layer (fault_layer.cpp) failing each call that puts data on disk in turn: every
// write, fdatasync, fsync, close and rename under the capture folder, one per run, after
// the ones before it succeeded. Whatever fails, each text and picture ends up in a file
// exactly once, and the failure message comes exactly when the file does not hold it.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "capture/dib.h"
#include "identity/program_identity.h"
#include "platform/qt/qt_backend.h"
#include "test_support.h"

extern "C" {
void capsmith_faults_arm(const char* kind, int nth, const char* folder);
int capsmith_faults_seen(const char* kind);
int capsmith_faults_failed();
const char* capsmith_faults_call(const char* kind, int nth);
}

namespace capsmith {
namespace {

using testing_support::SmallDib;

constexpr const char* kTextFailure = "Cannot find the path for .txt file or cannot open the text file!";
constexpr const char* kPictureFailure = "Cannot find the path for .bmp file or cannot save the .bmp file!";

std::optional<std::string> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.')) names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

std::string NewFolder() {
  char pattern[] = "/tmp/capsmith-faults.XXXXXX";
  return ::mkdtemp(pattern) ? pattern : "";
}

std::string Bmp(unsigned char seed) { return EncodeBmp(*Dib::FromPacked(SmallDib(seed))); }

// One run of the program: the core on the fake platform, but with the Linux file system
// in a folder of its own; the overwrite question is answered Yes, dialogs are cancelled.
class ProgramRun {
 public:
  ProgramRun() {
    std::ofstream(Dir + "/xcapt32.ini", std::ios::binary) << Dir + "/screen\r\n" + Dir + "/screen.TXT\r\n";
    std::ofstream(Dir + "/screen2.BMP", std::ios::binary) << "old two";
    Fake.Owned->Files = MakeQtFileSystem();
    Fake.Files = nullptr;  // the real one is in its place
    Fake.Messages->WhileOpen = [this] {
      if (Fake.Messages->Calls.back().Buttons == MsgButtons::YesNoCancel)
        Fake.Messages->Answers.push_front(MsgAnswer::Yes);
    };
    App = std::make_unique<Application>(Fake.Take());
    App->Form_Load();
    Fake.Windows->Choose("Option2");
  }
  ~ProgramRun() {
    capsmith_faults_arm("", 0, "");
    if (!Dir.empty()) std::system(("rm -rf '" + Dir + "'").c_str());
  }

  // Messages with this text since the last call.
  int NewMessages(const char* text) {
    int n = 0;
    for (; Seen_ < Fake.Messages->Calls.size(); ++Seen_) {
      const std::string& shown = Fake.Messages->Calls[Seen_].Text;
      if (shown == text) ++n;
      if (Fake.Messages->Calls[Seen_].Title == kRegisteredTitle && shown != kTextFailure &&
          shown != kPictureFailure)
        Errors.push_back(shown);
    }
    return n;
  }
  std::string Text3() { return Fake.Windows->Text(FormId::startfrm, "Text3"); }
  std::string Text5() { return Fake.Windows->Text(FormId::startfrm, "Text5"); }
  void Tick() { App->Timer1_Timer(); }

  std::string Dir = NewFolder();
  FakeSystem Fake{Dir, '/'};
  std::unique_ptr<Application> App;
  std::vector<std::string> Errors;  // the change command's failure messages

 private:
  std::size_t Seen_ = 0;
};

// The whole road once, with the fault armed: two texts (the first one makes the file),
// two pictures (the second one over an older file, Yes to the question), then a new
// default text file stored.
void Scenario(ProgramRun& run, const std::string& what) {
  SCOPED_TRACE(what);
  const std::string text = run.Dir + "/screen.TXT";
  std::string expected;
  for (const char* copy : {"first", "second"}) {
    SCOPED_TRACE(copy);
    const std::string before = Read(text).value_or("");
    run.Fake.Clip->SetText(copy);
    run.Tick();
    const int messages = run.NewMessages(kTextFailure);
    const std::string after = Read(text).value_or("");
    expected = before + copy + "\r\n";
    if (messages == 0) {
      EXPECT_EQ(after, expected) << "no message, but the text is not in the file once";
      EXPECT_EQ(run.Text3().rfind("Append " + text, 0), 0u) << run.Text3();
      EXPECT_FALSE(run.Fake.Clip->Formats().Any());
    } else {
      EXPECT_EQ(messages, 1);
      EXPECT_EQ(after, before) << "a message, but the text is in the file";
      EXPECT_TRUE(run.Fake.Clip->Formats().Text) << "the text left the clipboard";
    }
    for (int i = 0; i < 3; ++i) run.Tick();  // a kept text is tried again on the next tick
    EXPECT_EQ(Read(text).value_or(""), expected);
    EXPECT_EQ(run.NewMessages(kTextFailure), 0);
  }

  // Each picture must land in one numbered file exactly, and no other file changes.
  std::map<std::string, std::string> files;  // name -> content expected
  files["screen2.BMP"] = "old two";
  for (unsigned char seed : {11, 12}) {
    SCOPED_TRACE(static_cast<int>(seed));
    const std::string counter = run.App->State().BitmapCounter;
    run.Fake.Clip->SetBitmap(SmallDib(seed));
    run.Tick();
    const int messages = run.NewMessages(kPictureFailure);
    const std::string name = "screen" + run.App->State().BitmapCounter + ".BMP";
    if (messages == 0) {
      files[name] = Bmp(seed);
      EXPECT_EQ(run.Text5().rfind("Saved: " + run.Dir + "/" + name, 0), 0u) << run.Text5();
      EXPECT_FALSE(run.Fake.Clip->Formats().Any());
    } else {
      EXPECT_EQ(messages, 1);
      EXPECT_TRUE(run.Fake.Clip->Formats().Bitmap) << "the picture left the clipboard";
      for (int i = 0; i < 3; ++i) run.Tick();  // saved by the next tick, as the next number
      EXPECT_EQ(run.NewMessages(kPictureFailure), 0);
      files["screen" + run.App->State().BitmapCounter + ".BMP"] = Bmp(seed);
    }
    for (const auto& [file, content] : files) EXPECT_EQ(Read(run.Dir + "/" + file), content) << file;
    EXPECT_FALSE(run.Fake.Clip->Formats().Any());
  }

  // The defaults file holds the old values or the new ones, never anything else; it holds
  // the new ones when no failure was shown, and a failure shown with them in place names
  // a step after the writing.
  const std::string oldIni = run.Dir + "/screen\r\n" + run.Dir + "/screen.TXT\r\n";
  const std::string newIni = run.Dir + "/screen\r\n" + run.Dir + "/other.TXT\r\n";
  run.Errors.clear();
  run.Fake.Dialogs->AnswerWith(run.Dir + "/other.TXT");
  run.App->MenuClick("ctdd");
  run.NewMessages("");
  const std::string ini = Read(run.Dir + "/xcapt32.ini").value_or("(none)");
  if (ini == newIni) {
    EXPECT_LE(run.Errors.size(), 1u);
    for (const std::string& error : run.Errors)
      EXPECT_TRUE(error.rfind("closing the file failed: ", 0) == 0 ||
                  error.rfind("syncing its folder failed: ", 0) == 0)
          << error;
  } else {
    EXPECT_EQ(ini, oldIni);
    EXPECT_FALSE(run.Errors.empty()) << "the defaults were not stored, and nothing said so";
  }

  // Nothing was left beside the files.
  for (const std::string& name : Names(run.Dir))
    EXPECT_TRUE(name == "xcapt32.ini" || name == "screen.TXT" || files.count(name))
        << "left behind: " << name;
}

TEST(FaultLayer, EachCallThatFailsLeavesEveryCaptureInAFileExactlyOnce) {
  {
    ProgramRun clean;
    capsmith_faults_arm("write", 1000000, clean.Dir.c_str());  // counts, never fails
    Scenario(clean, "no fault");
    ASSERT_GT(capsmith_faults_seen("write"), 0) << "the fault layer is not under the file system";
  }
  for (const char* kind : {"write", "fdatasync", "fsync", "close", "rename"}) {
    int failures = 0;
    for (int nth = 1; nth < 100; ++nth) {
      ProgramRun run;
      ASSERT_FALSE(run.Dir.empty());
      capsmith_faults_arm(kind, nth, run.Dir.c_str());
      Scenario(run, std::string(kind) + " number " + std::to_string(nth) + " fails");
      if (!capsmith_faults_failed()) break;  // there were fewer than nth such calls
      ++failures;
      if (::testing::Test::HasFailure()) return;  // one case is enough to see the fault
    }
    EXPECT_GT(failures, 0) << "no " << kind << " call was made";
  }
}

// Which call of this kind, from the arming on, a capture makes on this path (a dry run);
// "/#" stands for a file made without a name.
int CallOn(const char* kind, const std::string& path, const std::function<void(ProgramRun&)>& capture) {
  ProgramRun dry;
  capsmith_faults_arm(kind, 1000000, dry.Dir.c_str());
  capture(dry);
  const std::string wanted = dry.Dir + path;
  for (int nth = 1; nth <= capsmith_faults_seen(kind); ++nth) {
    const std::string call = capsmith_faults_call(kind, nth);
    // A replacement's own descriptor is named as its nameless new version ("#123 (deleted)").
    if (call == wanted || (path == std::string("/#") && call.rfind(wanted, 0) == 0)) return nth;
  }
  return 0;
}

// A step that fails after the data is in place: the status box names it, nothing is
// written twice, no failure message. (Each call of the folder's is a test of its own
// kind too: the first close in a tick may well be that of a folder looked through.)
TEST(FaultLayer, AStepFailingAfterTheDataLandedIsNamedInTheStatusBox) {
  const auto copyText = [](ProgramRun& run) {
    run.Fake.Clip->SetText("landed");
    run.Tick();
  };
  const auto copyPicture = [](ProgramRun& run) {
    run.Fake.Clip->SetBitmap(SmallDib(3));
    run.Tick();
  };
  struct Case {
    const char* Kind;
    const char* On;  // the path of the call that fails, under the folder
    bool Picture;
    const char* Step;
  } cases[] = {
      {"close", "/screen.TXT", false, "closing the file"},  // a new text file, its close
      {"fsync", "", false, "syncing its folder"},           // and its folder's entry
      {"close", "/#", true, "closing the file"},            // a picture renamed in place
      {"fsync", "", true, "syncing its folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Kind) + " on " + c.On + (c.Picture ? " (picture)" : " (text)"));
    const auto capture = c.Picture ? std::function<void(ProgramRun&)>(copyPicture) : copyText;
    const int nth = CallOn(c.Kind, c.On, capture);
    ASSERT_GT(nth, 0) << "no such call";
    ProgramRun run;
    capsmith_faults_arm(c.Kind, nth, run.Dir.c_str());
    capture(run);
    ASSERT_TRUE(capsmith_faults_failed());
    const std::string note = std::string(" (written; ") + c.Step + " failed: Input/output error)";
    if (c.Picture) {
      EXPECT_EQ(run.Text5(), "Saved: " + run.Dir + "/screen1.BMP" + note);
      EXPECT_EQ(Read(run.Dir + "/screen1.BMP"), Bmp(3));
      EXPECT_EQ(run.NewMessages(kPictureFailure), 0);
    } else {
      EXPECT_EQ(run.Text3(), "Append " + run.Dir + "/screen.TXT" + note);
      EXPECT_EQ(run.NewMessages(kTextFailure), 0);
    }
    EXPECT_FALSE(run.Fake.Clip->Formats().Any());
    run.Tick();
    EXPECT_EQ(Read(run.Dir + "/screen2.BMP"), "old two") << "saved again as the next number";
    EXPECT_EQ(Read(run.Dir + "/screen.TXT").value_or(""), c.Picture ? "" : "landed\r\n");
  }
}

}  // namespace
}  // namespace capsmith
