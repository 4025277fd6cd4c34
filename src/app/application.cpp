// The main window's handlers: start-up, the keys, "Activate", "E&xit", the timers and
// the routing of menu items and buttons.
#include "app/application.h"

#include <cmath>

#include "app/identity.h"
#include "capture/capture_tick.h"
#include "settings/defaults_file.h"

namespace capsmith {

Application::Application(std::unique_ptr<Platform> platform) : System_(std::move(platform)) {
  State_.LastCapturedText = Control(role::kLastCapturedText).Caption;
}

void Application::CentreForm(FormId form, bool dropFraction) {
  const Twips screen = System_->Windows->ScreenSize();
  const Twips size = System_->Windows->FormSize(form);
  // Rounded to whole twips first, then halved: the main window may sit on a half twip,
  // the About box drops the fraction.
  double left = std::nearbyint(screen.Width - size.Width) / 2;
  double top = std::nearbyint(screen.Height - size.Height) / 2;
  if (dropFraction) {
    left = std::trunc(left);
    top = std::trunc(top);
  }
  System_->Windows->Move(form, left, top);
}

void Application::Form_Load() {
  WindowSystem& windows = *System_->Windows;
  SetAppIdentity(State_);
  windows.SetCaption(FormId::startfrm, State_.AppTitle);
  CentreForm(FormId::startfrm, false);
  // Whatever was copied before the program started is not captured; a secret is not
  // ours to throw away either, and stays for pasting.
  const ClipboardFormats before = System_->Clip->Formats();
  if (before.Any() && !before.Secret) System_->Clip->Empty();
  // A watcher asleep (nothing to do) is woken by the first change.
  System_->Clip->SetChangeCallback([this] { System_->Clock->SetAsleep(TimerId::Timer1, false); });
  // The caption is set a second time on purpose, as the window's own start-up does.
  windows.SetCaption(FormId::startfrm, State_.AppTitle);
  windows.Show(FormId::startfrm);
  windows.Repaint(FormId::startfrm);
  InitPaths(State_, System_->ProgramDirectory, System_->PathSeparator, System_->HelpDirectory);
  CommonDialog1.HelpFile = State_.HelpFilePath;
  const Defaults values =
      LoadDefaults(*System_->Files, State_.SettingsFilePath, State_.AppDir, System_->PathSeparator);
  State_.BitmapBase = values.BitmapBase;
  State_.TextFilePath = values.TextFilePath;

  // Texts an earlier run took and no text file did: written before any newer one.
  Kept_.Configure(*System_,
                  {{State_.AppDir, false}, {System_->DataDirectory, true}, {System_->TempDirectory, true}},
                  State_.FileBaseName + "kept.txt");
  if (const std::size_t found = Kept_.Recover()) {
    State_.RetryUnwritten = true;
    Tell(CountOfTexts(found) + " that an earlier run could not write " + (found == 1 ? "is" : "are") +
         " kept in " + (Kept_.File().empty() ? std::string("memory") : Kept_.File()) +
         " and go to the text file before any newer text");
  }
}

void Application::Form_KeyDown(int keyCode, int /*shift*/) {
  if (keyCode == kKeyF1) ShowHelpContents();
}

void Application::ready_Click() { System_->Windows->SetState(FormId::startfrm, WindowState::Minimized); }

void Application::mnuexit_Click() {
  if (!Kept_.EnsureStored()) {
    // Nowhere to keep them: ending now would lose them, and the user decides.
    const int answer = System_->Messages->Show(KeptAtEnd() + ". End the program anyway?", MsgButtons::YesNo,
                                               MsgIcon::Exclamation, State_.AppTitle);
    if (answer != kAnswerYes) return;
  }
  End();
}

std::string Application::CountOfTexts(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " captured text" : " captured texts");
}

std::string Application::KeptAtEnd() const {
  const std::size_t count = Kept_.Count();
  const std::string texts = CountOfTexts(count) + " not written to " + State_.TextFilePath;
  if (!Kept_.File().empty())
    return texts + (count == 1 ? " is" : " are") + " kept in " + Kept_.File() +
           " and written to the text file when the program starts again";
  return texts + " could be kept in no file (" + Kept_.StoreFailure().Description + ") and " +
         (count == 1 ? "is" : "are") + " lost when the program ends";
}

void Application::Tell(const std::string& line) const {
  if (System_->ToStandardError) System_->ToStandardError(line);
}

void Application::End() {
  // No tick, command or second E&xit from here on, even while the message is open.
  Ended_ = true;
  if (!Kept_.Empty()) {
    const bool stored = Kept_.EnsureStored();
    Tell(KeptAtEnd());
    if (stored)
      System_->Messages->Show(KeptAtEnd() + ".", MsgButtons::Ok, MsgIcon::Information, State_.AppTitle);
  }
  System_->Windows->Quit();
}

void Application::SystemEnding(const std::string& why) {
  Ended_ = true;
  if (Kept_.Empty()) return;
  Kept_.EnsureStored();
  Tell(why + ": " + KeptAtEnd());
}

void Application::Timer1_Timer() {
  // A message box or dialog inside a tick runs a nested event loop that still delivers
  // timer events: those must not start a second tick.
  if (TickRunning_ || Ended_) return;
  TickRunning_ = true;
  CaptureTick(*this).Run();
  // Nothing of a picture outlives its tick: a gigabyte held until the next picture
  // would be held for nothing.
  HeldImage.reset();
  TickRunning_ = false;
}

void Application::tim_Timer() {
  // The print watchdog: a print that failed part-way left the surface up and the
  // watcher off.
  Timers& clock = *System_->Clock;
  if (!clock.IsEnabled(TimerId::tim)) return;
  System_->Windows->Hide(FormId::Form2);
  System_->Windows->ClearPicture(role::kPrintPicture);
  clock.SetEnabled(TimerId::Timer1, true);
  clock.SetEnabled(TimerId::tim, false);
}

void Application::TimerEvent(TimerId timer) {
  switch (timer) {
    case TimerId::Timer1:
      Timer1_Timer();
      break;
    case TimerId::tim:
      tim_Timer();
      break;
  }
}

void Application::KeyDown(FormId form, int keyCode, int shift) {
  // The main window is the one form with a KeyDown handler.
  if (form == FormId::startfrm) Form_KeyDown(keyCode, shift);
}

void Application::MenuClick(const std::string& item) { Execute(CommandFor(FormId::startfrm, item)); }

void Application::ControlClick(FormId form, const std::string& control) {
  Execute(CommandFor(form, control));
}

void Application::Execute(Command command) {
  if (Ended_) return;
  switch (command) {
    case Command::ChangeTextDefault:
      ChangeTextDefault();
      break;
    case Command::DeleteSingleText:
      DeleteSingleText();
      break;
    case Command::ChangeBitmapDefault:
      ChangeBitmapDefault();
      break;
    case Command::DeleteBitmapGroup:
      DeleteBitmapGroup();
      break;
    case Command::DeleteSingleBitmap:
      DeleteSingleBitmap();
      break;
    case Command::ShowHelpContents:
      ShowHelpContents();
      break;
    case Command::ShowAboutBox:
      ShowAboutBox();
      break;
    case Command::Exit:
      mnuexit_Click();
      break;
    case Command::Minimise:
      ready_Click();
      break;
    case Command::CloseAboutBox:
      Cmd_OK_Click();
      break;
    case Command::None:
      break;
  }
}

void Application::RunAside(const std::function<void()>& work) {
  if (System_->Aside)
    System_->Aside->Run(work);
  else
    work();
}

bool Application::ReportCommandError(const Status& failure) {
  if (failure.Ok()) return true;
  if (failure.Cancelled()) return false;
  System_->Messages->Show(failure.Description, MsgButtons::Ok, MsgIcon::None, kRegisteredTitle);
  return true;
}

}  // namespace capsmith
