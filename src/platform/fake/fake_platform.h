#pragma once
// An in-memory platform for the core's tests: a clipboard, a file system, dialogs and
// message boxes answering from a script, windows that remember what was done to them,
// a printer that records pages, and failures that can be injected anywhere.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/platform.h"

namespace capsmith {

// Like the real ones, it hands over content only as of the last look: after a change that
// no Formats() call has seen, GetText and GetBitmap fail and Empty leaves the new copy.
class FakeClipboard : public Clipboard {
 public:
  ClipboardFormats Formats() override;
  Status GetText(std::string& text) override;
  Status ReadText(ClipboardText& text) override;
  Status GetBitmap(std::string& packedDib) override;
  Status Empty() override;
  std::uint64_t Generation() override { return Generation_; }
  // Held by another program, it could not be looked at: its holder closing it tells nothing.
  bool TellsEveryChange() override { return TellsChanges && !HeldByOther; }
  bool RetriesFailedReads() override { return RetriesReads; }
  void SetChangeCallback(std::function<void()> changed) override { Changed_ = std::move(changed); }

  // What another program puts there.
  void SetText(const std::string& text);
  // A text that the system has in Unicode too: its code page's form, its UTF-8 form and
  // what the first lacks (ClipboardText).
  void SetUnicodeText(const ClipboardText& text);
  void SetBitmap(const std::string& packedDib);
  void SetOther();
  void SetTextAndBitmap(const std::string& text, const std::string& packedDib);
  void MarkSecret() {
    Secret = true;
    Changed();
  }

  std::optional<std::string> Text;
  std::string TextUtf8;
  std::vector<char32_t> TextLost;
  std::optional<std::string> Bitmap;
  bool Other = false;
  bool Secret = false;

  bool HeldByOther = false;  // another program holds it open: nothing can be looked at
  bool FailEmpty = false;
  bool FailGetText = false;  // the text is offered but its owner does not hand it over
  bool ThrowOnRead = false;  // reading runs out of memory
  // Runs inside Formats(), after it has looked: another program copying meanwhile.
  std::function<void()> WhileLooking;
  // Every change reaches the change callback (as XFixes events do), so the watcher may sleep.
  bool TellsChanges = false;
  // A failed read may succeed on a later look with no change told (FailGetText cleared);
  // false as on X11, where it stands until the copy changes.
  bool RetriesReads = true;
  int EmptyCalls = 0;
  int ContentReads = 0;

 private:
  // Content is read only as it was looked at: a change since the last Formats() fails.
  Status CanRead(bool present);
  void Changed();
  // What another program's copy removes first, without the rule of Empty().
  void Clear();
  std::function<void()> Changed_;
  std::uint64_t Generation_ = 1;
  std::uint64_t LookedAt_ = 0;
};

class FakeFileSystem : public FileSystem {
 public:
  FakeFileSystem();
  Status OpenAppend(const std::string& path, std::unique_ptr<OpenFile>& file) override;
  Status OpenReplace(const std::string& path, std::unique_ptr<OpenFile>& file) override;
  Status ReadUpTo(const std::string& path, std::size_t maxBytes, std::string& bytes) override;
  Status FileLength(const std::string& path, std::uint64_t& length) override;
  Status Delete(const std::string& path) override;
  Status MakePrivateDirectory(const std::string& path) override;
  bool IsMissing(const Status& failure) const override;
  Status NotOpenFailure() const override;
  Status EndOfFileFailure() const override;

  // Paths are plain strings; a file can be made only in a known directory, and a
  // directory is never taken for a file.
  void AddDirectory(const std::string& dir) { Directories.insert(dir); }
  void Put(const std::string& path, const std::string& content) { Files[path] = content; }
  bool Exists(const std::string& path) const { return Files.count(path) != 0; }
  std::string Content(const std::string& path) const;

  std::map<std::string, std::string> Files;
  std::set<std::string> Directories;
  std::set<std::string> ReadOnly;    // these files (or files in these directories) cannot be
                                     // written or deleted
  std::set<std::string> Unreadable;  // these files are there but cannot be read
  std::set<std::string> FullDisk;    // writes into these directories fail, nothing written
  std::set<std::string> Unmakeable;  // MakePrivateDirectory refuses these (another user's)
  // Closing a file at these paths fails once its data is in place (a close, or the sync
  // of the folder after the rename, failing): a Landed failure.
  std::set<std::string> FailingClose;
  std::vector<std::string> Deleted;  // paths asked to be deleted, in order
  int Writes = 0;

 private:
  friend class FakeFile;
  Status CanWrite(const std::string& path) const;
};

struct DialogCall {
  bool Save = false;
  FileDialogRequest Request;
};

class FakeFileDialog : public FileDialog {
 public:
  Status ShowOpen(const FileDialogRequest& request, std::string& chosen) override;
  Status ShowSave(const FileDialogRequest& request, std::string& chosen) override;

  // Answers in order; with none left the dialog is cancelled.
  void AnswerWith(const std::string& path) { Answers.push_back(Status::Success()), Paths.push_back(path); }
  void AnswerCancel() {
    Answers.push_back(Status::Failure(kCancelCode, "Cancel was selected.")), Paths.push_back("");
  }
  void AnswerFailure(const Status& s) { Answers.push_back(s), Paths.push_back(""); }

  std::deque<Status> Answers;
  std::deque<std::string> Paths;
  std::vector<DialogCall> Calls;

 private:
  Status Answer(bool save, const FileDialogRequest& request, std::string& chosen);
};

struct MessageCall {
  std::string Text;
  MsgButtons Buttons;
  MsgIcon Icon;
  std::string Title;
};

class FakeMessageBoxes : public MessageBoxes {
 public:
  MsgAnswer Show(const std::string& text, MsgButtons buttons, MsgIcon icon,
                 const std::string& title) override;

  std::deque<MsgAnswer> Answers;  // with none left: OK, or No, or Cancel for three buttons
  std::vector<MessageCall> Calls;
  // Runs while a box is open, as a nested event loop would (timer events, say).
  std::function<void()> WhileOpen;
};

struct FakeForm {
  bool Loaded = false;
  bool Visible = false;
  WindowState State = WindowState::Normal;
  double Left = 0, Top = 0;
  std::string Caption;
  std::map<std::string, std::string> Texts;
  std::string Selected;                         // the chosen option button
  std::map<std::string, std::string> Pictures;  // control ("" = background) -> packed DIB
  int Repaints = 0;
  int LoadCount = 0;
  int ShowCount = 0;
};

class FakeWindowSystem : public WindowSystem {
 public:
  FakeWindowSystem();
  Twips ScreenSize() override { return Screen; }
  Twips FormSize(FormId form) override;
  void Move(FormId form, double left, double top) override;
  void SetCaption(FormId form, const std::string& caption) override { Form(form).Caption = caption; }
  void Load(FormId form) override;
  void Show(FormId form) override;
  void Hide(FormId form) override { Form(form).Visible = false; }
  void Unload(FormId form) override;
  bool IsLoaded(FormId form) override { return Form(form).Loaded; }
  void SetState(FormId form, WindowState state) override { Form(form).State = state; }
  WindowState State(FormId form) override { return Form(form).State; }
  void Repaint(FormId form) override { ++Form(form).Repaints; }
  void SetText(FormId form, const std::string& control, const std::string& text) override;
  std::string Text(FormId form, const std::string& control) override;
  bool IsSelected(FormId form, const std::string& control) override;
  Status SetPicture(FormId form, const std::string& control, const Dib& picture) override;
  void ClearPicture(FormId form, const std::string& control) override { Form(form).Pictures.erase(control); }
  void Quit() override { QuitCalled = true; }

  FakeForm& Form(FormId form) { return Forms[static_cast<int>(form)]; }
  void Choose(const std::string& option) { Form(FormId::startfrm).Selected = option; }

  Twips Screen{15360, 11520};  // 1024 x 768 at 96 dots to the inch
  bool QuitCalled = false;
  bool FailSetPicture = false;
  std::map<int, FakeForm> Forms;
};

class FakeTimers : public Timers {
 public:
  FakeTimers();
  void SetEnabled(TimerId timer, bool enabled) override;
  bool IsEnabled(TimerId timer) override { return Enabled[static_cast<int>(timer)]; }
  void SetAsleep(TimerId timer, bool asleep) override;

  // A clock of its own: Advance(ms) moves it on and delivers every event due meanwhile,
  // each timer on the grid it has run on since it was last switched on, none while it
  // sleeps. Deliver is where events go (the application), as every backend's do.
  void Advance(std::int64_t ms);
  Events* Deliver = nullptr;  // not owned
  std::int64_t Now = 0;

  std::map<int, bool> Enabled;  // as the tables say at start
  std::map<int, bool> Asleep;
  std::map<int, std::int64_t> Origin;  // when each was last switched on
  std::map<int, std::int64_t> Next;    // when each delivers next
  std::vector<std::pair<TimerId, bool>> Changes;
  int Delivered = 0;
};

struct PrintedPage {
  FormId Form;
  std::string Picture;  // the packed DIB Picture1 held
  bool SurfaceVisible = false;
};

class FakePrinter : public Printer {
 public:
  explicit FakePrinter(FakeWindowSystem& windows) : Windows_(windows) {}
  Status PrintForm(FormId form) override;

  bool HasPrinter = true;
  std::vector<PrintedPage> Pages;

 private:
  FakeWindowSystem& Windows_;  // not owned
};

struct HelpCall {
  std::string File;
  int Command;
  std::string Keyword;
};

class FakeHelpEngine : public HelpEngine {
 public:
  Status Show(const std::string& helpFile, int command, const std::string& keyword) override {
    Calls.push_back({helpFile, command, keyword});
    return Status::Success();
  }
  std::vector<HelpCall> Calls;
};

// Runs the work where it is called, as if on a thread of its own: Meanwhile first, for
// what the user-interface thread does while the work runs (a menu command, a timer).
class FakeBackground : public Background {
 public:
  void Run(const std::function<void()>& work) override;

  std::function<void()> Meanwhile;
  int Runs = 0;
  bool Running = false;  // inside work
};

// A whole fake platform, with handles on each part (owned by the Platform).
struct FakeSystem {
  explicit FakeSystem(std::string programDirectory = "C:\\caps", char separator = '\\');
  std::unique_ptr<Platform> Take() { return std::move(Owned); }

  std::unique_ptr<Platform> Owned;
  FakeClipboard* Clip;
  FakeFileSystem* Files;
  FakeFileDialog* Dialogs;
  FakeMessageBoxes* Messages;
  FakeWindowSystem* Windows;
  FakeTimers* Clock;
  FakePrinter* Print;
  FakeHelpEngine* Help;
  FakeBackground* Aside;
  // What the program said on standard error, one line each.
  std::shared_ptr<std::vector<std::string>> StandardError;
};

}  // namespace capsmith
