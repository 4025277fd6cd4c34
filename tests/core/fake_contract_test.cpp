// The fake platform held to the contracts that the real file systems, clipboards and
// timers are held to: what the core's tests learn on it holds on the real systems.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "capture/dib.h"
#include "contract/contract_support.h"
#include "platform/fake/fake_platform.h"

namespace capsmith::contract {

class FakeFiles {
 public:
  static const char* Name() { return "Fake"; }
  bool Ready() const { return true; }
  FakeFiles() { Fs_.AddDirectory(kDir); }
  FileSystem& Files() { return Fs_; }
  std::string Path(const std::string& name) const { return std::string(kDir) + "\\" + name; }
  std::string MissingDirectoryPath() const { return Path("no such dir\\file.ini"); }
  void Put(const std::string& path, const std::string& bytes) { Fs_.Put(path, bytes); }
  std::optional<std::string> Read(const std::string& path) const {
    if (!Fs_.Exists(path)) return std::nullopt;
    return Fs_.Content(path);
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    const std::string prefix = std::string(kDir) + "\\";
    auto add = [&](const std::string& path) {
      if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
          path.find('\\', prefix.size()) == std::string::npos)
        names.insert(path.substr(prefix.size()));
    };
    for (const auto& [path, content] : Fs_.Files) add(path);
    for (const std::string& dir : Fs_.Directories) add(dir);
    return names;
  }
  void MakeReadOnly(const std::string& path) { Fs_.ReadOnly.insert(path); }
  void MakeDirectory(const std::string& path) { Fs_.AddDirectory(path); }
  std::size_t LongestName() const { return 255; }
  bool FailWritesPartWay(bool on) {
    if (on)
      Fs_.FullDisk.insert(kDir);
    else
      Fs_.FullDisk.erase(kDir);
    return true;
  }

 private:
  static constexpr const char* kDir = "C:\\contract";
  FakeFileSystem Fs_;
};

class FakeClip {
 public:
  static const char* Name() { return "Fake"; }
  bool Ready() const { return true; }
  Clipboard& Clip() { return Clip_; }
  void PutText(const std::string& text) { Clip_.SetText(text); }
  void PutPicture(const std::string& packedDib) { Clip_.SetBitmap(packedDib); }
  void PutOther() { Clip_.SetOther(); }
  void Settle() {}
  std::optional<std::string> TextSeenByOthers() const { return Clip_.Text; }
  bool EmptyForOthers() const { return !Clip_.Text && !Clip_.Bitmap && !Clip_.Other; }

 private:
  FakeClipboard Clip_;
};

class FakeClock {
 public:
  static const char* Name() { return "Fake"; }
  bool Ready() const { return true; }
  Timers& Clock() { return Clock_; }
  void Connect(Events* program) { Clock_.Deliver = program; }
  void Pass(int ms) { Clock_.Advance(ms); }

 private:
  FakeTimers Clock_;
};

// The fake keeps what was done to each form; it places nothing on a screen.
class FakeWindows {
 public:
  static const char* Name() { return "Fake"; }
  bool Ready() const { return true; }
  WindowSystem& Windows() { return Windows_; }
  bool Visible(FormId form) { return Windows_.Form(form).Visible; }
  std::string Title(FormId form) { return Windows_.Form(form).Caption; }
  bool HasControl(FormId form, const std::string& name) {
    const FakeForm& f = Windows_.Form(form);
    return f.Loaded && f.Texts.count(name) != 0;
  }
  std::optional<PixelRect> Placement(FormId, const std::string&) { return std::nullopt; }
  double Dpi() const { return 96; }
  std::optional<PixelPoint> Position(FormId form) {
    const FakeForm& f = Windows_.Form(form);
    return PixelPoint{TwipsToPixels(f.Left, Dpi()), TwipsToPixels(f.Top, Dpi())};
  }
  void Click(FormId form, const std::string& name) {
    if (form == FormId::startfrm) Windows_.Choose(name);
  }
  std::string NonAscii() const { return "caf\xE9 \x80"; }
  void Settle() {}

 private:
  FakeWindowSystem Windows_;
};

// The fake answers from its script; with none, as Escape would.
class FakeBoxes {
 public:
  static const char* Name() { return "Fake"; }
  bool Ready() const { return true; }
  MessageBoxes& Boxes() { return Boxes_; }
  void AnswerNext(Press press) {
    switch (press) {
      case Press::Ok:
        Boxes_.Answers.push_back(MsgAnswer::Ok);
        break;
      case Press::Yes:
        Boxes_.Answers.push_back(MsgAnswer::Yes);
        break;
      case Press::No:
        Boxes_.Answers.push_back(MsgAnswer::No);
        break;
      case Press::Cancel:
        Boxes_.Answers.push_back(MsgAnswer::Cancel);
        break;
      case Press::Escape:
        break;
    }
  }
  ShownBox LastShown() const {
    if (Boxes_.Calls.empty()) return {};
    const MessageCall& call = Boxes_.Calls.back();
    ShownBox shown{true, call.Title, call.Text, {}};
    switch (call.Buttons) {
      case MsgButtons::Ok:
        shown.Buttons = {MsgAnswer::Ok};
        break;
      case MsgButtons::YesNo:
        shown.Buttons = {MsgAnswer::Yes, MsgAnswer::No};
        break;
      case MsgButtons::YesNoCancel:
        shown.Buttons = {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel};
        break;
    }
    return shown;
  }

 private:
  FakeMessageBoxes Boxes_;
};

// The fake printer records the pages it is given, with the picture the surface held.
class FakePrint {
 public:
  static const char* Name() { return "Fake"; }
  bool Ready() const { return true; }
  WindowSystem& Windows() { return Windows_; }
  Printer& Print() { return Print_; }
  int Pages() const { return static_cast<int>(Print_.Pages.size()); }
  bool LastPageShows(std::uint32_t rgb) const {
    if (Print_.Pages.empty()) return false;
    const auto picture = Dib::FromPacked(Print_.Pages.back().Picture);
    if (!picture || picture->BitCount() != 24) return false;
    const std::string& bytes = Print_.Pages.back().Picture;
    const auto at = [&](std::size_t i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    const std::size_t first = picture->PixelOffset();
    return (at(first + 2) << 16 | at(first + 1) << 8 | at(first)) == rgb;
  }
  void RemoveDefaultPrinter() { Print_.HasPrinter = false; }
  void Settle() {}

 private:
  FakeWindowSystem Windows_;
  FakePrinter Print_{Windows_};
};

}  // namespace capsmith::contract

using FileSystemImplementations = capsmith::contract::Implementations<capsmith::contract::FakeFiles>;
using ClipboardImplementations = capsmith::contract::Implementations<capsmith::contract::FakeClip>;
using TimersImplementations = capsmith::contract::Implementations<capsmith::contract::FakeClock>;
using WindowSystemImplementations = capsmith::contract::Implementations<capsmith::contract::FakeWindows>;
using MessageBoxImplementations = capsmith::contract::Implementations<capsmith::contract::FakeBoxes>;
using PrinterImplementations = capsmith::contract::Implementations<capsmith::contract::FakePrint>;
#include "contract/clipboard_contract.h"
#include "contract/file_system_contract.h"
#include "contract/message_box_contract.h"
#include "contract/printer_contract.h"
#include "contract/timers_contract.h"
#include "contract/window_system_contract.h"
