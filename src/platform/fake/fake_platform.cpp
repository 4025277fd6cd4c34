#include "platform/fake/fake_platform.h"

#include <new>

#include "capture/dib.h"

namespace capsmith {

// --- clipboard ---

ClipboardFormats FakeClipboard::Formats() {
  if (HeldByOther) return {};
  const ClipboardFormats formats{Text.has_value(), Bitmap.has_value(), Other, Secret};
  LookedAt_ = Generation_;
  if (WhileLooking) WhileLooking();
  return formats;
}

Status FakeClipboard::CanRead(bool present) {
  ++ContentReads;
  if (ThrowOnRead) throw std::bad_alloc();
  if (HeldByOther || !present) return Status::Failure(1418, "Thread does not have a clipboard open.");
  if (Generation_ != LookedAt_) return Status::Failure(170, "The clipboard changed after it was looked at.");
  return Status::Success();
}

Status FakeClipboard::GetText(std::string& text) {
  if (Status s = CanRead(Text.has_value()); !s.Ok()) return s;
  if (FailGetText) return Status::Failure(1460, "the clipboard's owner did not answer");
  text = *Text;
  return Status::Success();
}

Status FakeClipboard::ReadText(ClipboardText& text) {
  text = ClipboardText{};
  if (Status s = GetText(text.Bytes); !s.Ok()) return s;
  text.Utf8 = TextUtf8;
  text.Lost = TextLost;
  return Status::Success();
}

Status FakeClipboard::GetBitmap(std::string& packedDib) {
  if (Status s = CanRead(Bitmap.has_value()); !s.Ok()) return s;
  packedDib = *Bitmap;
  return Status::Success();
}

Status FakeClipboard::Empty() {
  ++EmptyCalls;
  if (HeldByOther || FailEmpty) return Status::Failure(1418, "Thread does not have a clipboard open.");
  // A copy nobody has looked at yet is not ours to remove.
  if (Generation_ != LookedAt_) return Status::Success();
  Clear();
  LookedAt_ = Generation_;  // our own change: known to hold nothing
  return Status::Success();
}

void FakeClipboard::Clear() {
  Text.reset();
  TextUtf8.clear();
  TextLost.clear();
  Bitmap.reset();
  Other = false;
  Secret = false;
  Changed();
}

void FakeClipboard::Changed() {
  ++Generation_;
  if (TellsChanges && Changed_) Changed_();
}

void FakeClipboard::SetText(const std::string& text) {
  Clear();
  Text = text;
}

void FakeClipboard::SetUnicodeText(const ClipboardText& text) {
  Clear();
  Text = text.Bytes;
  TextUtf8 = text.Utf8;
  TextLost = text.Lost;
}

void FakeClipboard::SetBitmap(const std::string& packedDib) {
  Clear();
  Bitmap = packedDib;
}

void FakeClipboard::SetOther() {
  Clear();
  Other = true;
}

void FakeClipboard::SetTextAndBitmap(const std::string& text, const std::string& packedDib) {
  Clear();
  Text = text;
  Bitmap = packedDib;
}

// --- file system ---

namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

Status PathNotFound() { return Status::Failure(3, "The system cannot find the path specified."); }
Status FileNotFound() { return Status::Failure(2, "The system cannot find the file specified."); }
Status AccessDenied() { return Status::Failure(5, "Access is denied."); }
Status DiskFull() { return Status::Failure(112, "There is not enough space on the disk."); }

}  // namespace

class FakeFile : public OpenFile {
 public:
  FakeFile(FakeFileSystem& fs, std::string path, bool replace)
      : Fs_(fs), Path_(std::move(path)), Replace_(replace) {}
  Status Write(std::string_view bytes) override {
    if (Closed_) return Fs_.NotOpenFailure();
    if (Fs_.FullDisk.count(DirectoryOf(Path_))) return DiskFull();
    ++Fs_.Writes;
    Pending_.append(bytes);
    if (!Replace_) Fs_.Files[Path_].append(bytes);
    return Status::Success();
  }
  Status Close() override {
    if (Closed_) return Fs_.NotOpenFailure();
    Closed_ = true;
    if (Replace_) Fs_.Files[Path_] = Pending_;
    if (Fs_.FailingClose.count(Path_))
      return Status::AfterLanding(
          1117,
          "closing the file failed: The request could not be performed because of an I/O device error.");
    return Status::Success();
  }

 private:
  FakeFileSystem& Fs_;  // not owned
  std::string Path_;
  bool Replace_;
  bool Closed_ = false;
  std::string Pending_;
};

FakeFileSystem::FakeFileSystem() { Directories = {"C:", "C:\\caps", "", "/", "/caps"}; }

Status FakeFileSystem::CanWrite(const std::string& path) const {
  if (path.empty() || !Directories.count(DirectoryOf(path))) return PathNotFound();
  if (Directories.count(path)) return AccessDenied();
  if (ReadOnly.count(path) || ReadOnly.count(DirectoryOf(path))) return AccessDenied();
  return Status::Success();
}

Status FakeFileSystem::OpenAppend(const std::string& path, std::unique_ptr<OpenFile>& file) {
  file.reset();
  if (Status s = CanWrite(path); !s.Ok()) return s;
  Files[path];  // created if missing
  file = std::make_unique<FakeFile>(*this, path, false);
  return Status::Success();
}

Status FakeFileSystem::OpenReplace(const std::string& path, std::unique_ptr<OpenFile>& file) {
  file.reset();
  if (Status s = CanWrite(path); !s.Ok()) return s;
  file = std::make_unique<FakeFile>(*this, path, true);
  return Status::Success();
}

Status FakeFileSystem::ReadUpTo(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  if (Directories.count(path) || Unreadable.count(path)) return AccessDenied();
  const auto it = Files.find(path);
  if (it == Files.end()) return Directories.count(DirectoryOf(path)) ? FileNotFound() : PathNotFound();
  bytes = it->second.substr(0, maxBytes);
  return Status::Success();
}

Status FakeFileSystem::FileLength(const std::string& path, std::uint64_t& length) {
  length = 0;
  if (Directories.count(path)) return AccessDenied();
  const auto it = Files.find(path);
  if (it == Files.end()) return FileNotFound();
  length = it->second.size();
  return Status::Success();
}

Status FakeFileSystem::Delete(const std::string& path) {
  Deleted.push_back(path);
  if (Directories.count(path)) return AccessDenied();
  if (!Files.count(path)) return FileNotFound();
  if (ReadOnly.count(path) || ReadOnly.count(DirectoryOf(path))) return AccessDenied();
  Files.erase(path);
  return Status::Success();
}

Status FakeFileSystem::MakePrivateDirectory(const std::string& path) {
  if (Unmakeable.count(path) || Files.count(path) || ReadOnly.count(DirectoryOf(path))) return AccessDenied();
  Directories.insert(path);
  return Status::Success();
}

bool FakeFileSystem::IsMissing(const Status& failure) const {
  return failure.Code == FileNotFound().Code || failure.Code == PathNotFound().Code;
}

Status FakeFileSystem::NotOpenFailure() const { return Status::Failure(6, "The handle is invalid."); }
Status FakeFileSystem::EndOfFileFailure() const {
  return Status::Failure(38, "Reached the end of the file.");
}

std::string FakeFileSystem::Content(const std::string& path) const {
  const auto it = Files.find(path);
  return it == Files.end() ? std::string() : it->second;
}

// --- dialogs and message boxes ---

Status FakeFileDialog::Answer(bool save, const FileDialogRequest& request, std::string& chosen) {
  Calls.push_back({save, request});
  if (Answers.empty()) return Status::Failure(kCancelCode, "Cancel was selected.");
  const Status status = Answers.front();
  Answers.pop_front();
  chosen = Paths.front();
  Paths.pop_front();
  return status;
}

Status FakeFileDialog::ShowOpen(const FileDialogRequest& request, std::string& chosen) {
  return Answer(false, request, chosen);
}

Status FakeFileDialog::ShowSave(const FileDialogRequest& request, std::string& chosen) {
  return Answer(true, request, chosen);
}

MsgAnswer FakeMessageBoxes::Show(const std::string& text, MsgButtons buttons, MsgIcon icon,
                                 const std::string& title) {
  Calls.push_back({text, buttons, icon, title});
  if (WhileOpen) WhileOpen();
  if (!Answers.empty()) {
    const MsgAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  switch (buttons) {
    case MsgButtons::Ok:
      return MsgAnswer::Ok;
    case MsgButtons::YesNo:
      return MsgAnswer::No;
    case MsgButtons::YesNoCancel:
      break;
  }
  return MsgAnswer::Cancel;
}

// --- windows ---

namespace {

// A form as its table builds it: loaded, hidden, its controls as designed.
FakeForm Built(FormId id, int loads) {
  FakeForm f;
  const FormDef& table = FormTable(id);
  f.Caption = table.Caption;
  for (const ControlDef& c : table.Controls) {
    // A control of its own keeps its text: what it shows, from its table caption.
    if (IsOwnWindow(c.Kind)) f.Texts[c.Name] = c.Caption;
    if (c.Kind == ControlKind::OptionButton && (c.Flags & kSelected)) f.Selected = c.Name;
  }
  f.Loaded = true;
  f.LoadCount = loads;
  return f;
}

}  // namespace

FakeWindowSystem::FakeWindowSystem() {
  for (FormId id : kAllForms) {
    Form(id) = Built(id, 0);
    Form(id).Loaded = false;
  }
  // As the program starts: the main window, and the forms the timers live on.
  Form(kAllForms[0]).Loaded = true;
  for (TimerId timer : kAllTimers) Form(TimerForm(timer)).Loaded = true;
}

Twips FakeWindowSystem::FormSize(FormId form) {
  const FormDef& table = FormTable(form);
  if (table.Flags & kMaximisedWhenShown) return Screen;
  return {table.Width, table.Height};
}

void FakeWindowSystem::Move(FormId form, double left, double top) {
  Form(form).Left = left;
  Form(form).Top = top;
}

void FakeWindowSystem::Load(FormId form) {
  FakeForm& f = Form(form);
  if (f.Loaded) return;
  f = Built(form, f.LoadCount + 1);
}

void FakeWindowSystem::Show(FormId form) {
  Load(form);
  FakeForm& f = Form(form);
  f.Visible = true;
  ++f.ShowCount;
  if (FormTable(form).Flags & kMaximisedWhenShown) f.State = WindowState::Maximized;
}

void FakeWindowSystem::Unload(FormId form) {
  const int loads = Form(form).LoadCount;
  Form(form) = FakeForm{};
  Form(form).LoadCount = loads;
}

void FakeWindowSystem::SetText(FormId form, const std::string& control, const std::string& text) {
  // Only a control of the tables that shows text keeps one.
  const auto it = Form(form).Texts.find(control);
  if (it != Form(form).Texts.end()) it->second = text;
}

std::string FakeWindowSystem::Text(FormId form, const std::string& control) {
  const auto& texts = Form(form).Texts;
  const auto it = texts.find(control);
  return it == texts.end() ? std::string() : it->second;
}

bool FakeWindowSystem::IsSelected(FormId form, const std::string& control) {
  return !control.empty() && Form(form).Selected == control;
}

Status FakeWindowSystem::SetPicture(FormId form, const std::string& control, const Dib& picture) {
  // A picture goes to a picture box of the tables, or (no name) behind the form's controls.
  const ControlDef* box = control.empty() ? nullptr : FindControl(FormTable(form), control);
  const bool takesPicture = control.empty() || (box && box->Kind == ControlKind::PictureBox);
  if (FailSetPicture || !takesPicture) return Status::Failure(481, "Invalid picture");
  Form(form).Pictures[control] = picture.Packed();
  return Status::Success();
}

// --- timers and printer ---

FakeTimers::FakeTimers() {
  for (TimerId timer : kAllTimers) {
    const int id = static_cast<int>(timer);
    Enabled[id] = (TimerControl(timer).Flags & kEnabledAtStart) != 0;
    Asleep[id] = false;
    Origin[id] = 0;
    Next[id] = TimerControl(timer).Interval;
  }
}

void FakeTimers::SetEnabled(TimerId timer, bool enabled) {
  const int id = static_cast<int>(timer);
  if (enabled && !Enabled[id]) {
    Origin[id] = Now;  // a new interval starts
    Next[id] = Now + TimerControl(timer).Interval;
  }
  if (enabled && Enabled[id]) SetAsleep(timer, false);
  Enabled[id] = enabled;
  Asleep[id] = false;
  Changes.emplace_back(timer, enabled);
}

void FakeTimers::SetAsleep(TimerId timer, bool asleep) {
  const int id = static_cast<int>(timer);
  if (!asleep && Asleep[id]) Next[id] = NextGridPoint(Origin[id], TimerControl(timer).Interval, Now);
  Asleep[id] = asleep;
}

void FakeTimers::Advance(std::int64_t ms) {
  const std::int64_t until = Now + ms;
  for (;;) {
    // The earliest event due; of two due together, the one listed first.
    int due = -1;
    for (TimerId timer : kAllTimers) {
      const int id = static_cast<int>(timer);
      if (Enabled[id] && !Asleep[id] && Next[id] <= until && (due < 0 || Next[id] < Next[due])) due = id;
    }
    if (due < 0) break;
    Now = Next[due];
    Next[due] += TimerControl(static_cast<TimerId>(due)).Interval;
    ++Delivered;
    if (Deliver) Deliver->TimerEvent(static_cast<TimerId>(due));
  }
  Now = until;
}

Status FakePrinter::PrintForm(FormId form) {
  if (!HasPrinter) return Status::Failure(482, "Printer error");
  FakeForm& f = Windows_.Form(form);
  if (!f.Loaded) return Status::Failure(482, "Printer error: the window to print is not loaded");
  Pages.push_back({form, f.Pictures[role::kPrintPicture.Name], f.Visible});
  return Status::Success();
}

void FakeBackground::Run(const std::function<void()>& work) {
  ++Runs;
  if (Meanwhile) Meanwhile();
  Running = true;
  struct Done {
    bool& Flag;
    ~Done() { Flag = false; }
  } done{Running};
  work();
}

// --- the whole ---

FakeSystem::FakeSystem(std::string programDirectory, char separator) : Owned(std::make_unique<Platform>()) {
  auto clip = std::make_unique<FakeClipboard>();
  auto files = std::make_unique<FakeFileSystem>();
  auto dialogs = std::make_unique<FakeFileDialog>();
  auto messages = std::make_unique<FakeMessageBoxes>();
  auto windows = std::make_unique<FakeWindowSystem>();
  auto clock = std::make_unique<FakeTimers>();
  auto print = std::make_unique<FakePrinter>(*windows);
  auto help = std::make_unique<FakeHelpEngine>();
  auto aside = std::make_unique<FakeBackground>();
  Clip = clip.get();
  Files = files.get();
  Dialogs = dialogs.get();
  Messages = messages.get();
  Windows = windows.get();
  Clock = clock.get();
  Print = print.get();
  Help = help.get();
  Aside = aside.get();
  Owned->Clip = std::move(clip);
  Owned->Files = std::move(files);
  Owned->Dialogs = std::move(dialogs);
  Owned->Messages = std::move(messages);
  Owned->Windows = std::move(windows);
  Owned->Clock = std::move(clock);
  Owned->Print = std::move(print);
  Owned->Help = std::move(help);
  Owned->Aside = std::move(aside);
  const std::string sep(1, separator);
  const std::string root = separator == '\\' ? "C:" : "";
  Owned->ProgramDirectory = std::move(programDirectory);
  Owned->PathSeparator = separator;
  Owned->DataDirectory = root + sep + "data" + sep + "Capsmith";
  Owned->TempDirectory = root + sep + "temp" + sep + "Capsmith";
  StandardError = std::make_shared<std::vector<std::string>>();
  Owned->ToStandardError = [lines = StandardError](const std::string& line) { lines->push_back(line); };
}

}  // namespace capsmith
