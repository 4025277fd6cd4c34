// The main window's handlers: start-up, the keys, "Activate", "E&xit", the timers and
// the routing of menu items and buttons.
#include "app/application.h"

#include <cmath>

#include "app/identity.h"
#include "identity/program_identity.h"
#include "settings/defaults_file.h"

namespace capsmith {

Application::Application(std::unique_ptr<Platform> platform) : System_(std::move(platform)) {}

void Application::CentreForm(FormId form, Centring centring) {
  const Twips screen = System_->Windows->ScreenSize();
  const Twips size = System_->Windows->FormSize(form);
  // Rounded to whole twips first, then halved: the main window may sit on a half twip,
  // the About box drops the fraction.
  double left = std::nearbyint(screen.Width - size.Width) / 2;
  double top = std::nearbyint(screen.Height - size.Height) / 2;
  if (centring == Centring::WholeTwips) {
    left = std::trunc(left);
    top = std::trunc(top);
  }
  System_->Windows->Move(form, left, top);
}

void Application::Form_Load() {
  WindowSystem& windows = *System_->Windows;
  SetAppIdentity(State_);
  windows.SetCaption(FormId::startfrm, State_.AppTitle);
  CentreForm(FormId::startfrm, Centring::HalfTwipKept);
  // Whatever was copied before the program started is not captured; a secret is not
  // ours to throw away either, and stays for pasting. Under ignore, as the rest of the
  // start: a copy that could not be emptied is the first tick's.
  const ClipboardFormats before = System_->Clip->Formats();
  if (before.Any() && !before.Secret) static_cast<void>(System_->Clip->Empty());
  // A watcher asleep (nothing to do) is woken by the first change.
  System_->Clip->SetChangeCallback([this] { System_->Clock->Wake(TimerId::Timer1); });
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
  KeptTexts& kept = Watcher_.Kept;
  using Kind = KeptTexts::PlaceKind;
  kept.Configure(*System_,
                 {{State_.AppDir, Kind::AsItIs},
                  {System_->DataDirectory, Kind::Private},
                  {System_->TempDirectory, Kind::Private}},
                 State_.FileBaseName + "kept.txt");
  if (const std::size_t found = kept.Recover()) {
    System_->Tell(CountOfTexts(found) + " that an earlier run could not write " +
                  (found == 1 ? "is" : "are") + " kept in " +
                  (kept.File().empty() ? std::string("memory") : kept.File()) +
                  " and go to the text file before any newer text");
  }
}

void Application::Form_KeyDown(int keyCode, int /*shift*/) {
  if (keyCode == kKeyF1) ShowHelpContents();
}

void Application::ready_Click() { System_->Windows->SetState(FormId::startfrm, WindowState::Minimized); }

void Application::mnuexit_Click() {
  if (!Watcher_.Kept.EnsureStored()) {
    // Nowhere to keep them: ending now would lose them, and the user decides.
    const MsgAnswer answer = System_->Messages->Show(
        KeptAtEnd() + ". End the program anyway?", MsgButtons::YesNo, MsgIcon::Exclamation, State_.AppTitle);
    if (answer != MsgAnswer::Yes) return;
  }
  End();
}

std::string Application::KeptAtEnd() const {
  const KeptTexts& kept = Watcher_.Kept;
  const std::size_t count = kept.Count();
  const std::string texts = CountOfTexts(count) + " not written to " + State_.TextFilePath;
  if (!kept.File().empty())
    return texts + (count == 1 ? " is" : " are") + " kept in " + kept.File() +
           " and written to the text file when the program starts again";
  return texts + " could be kept in no file (" + kept.StoreFailure().Description + ") and " +
         (count == 1 ? "is" : "are") + " lost when the program ends";
}

void Application::End() {
  // No tick, command or second E&xit from here on, even while the message is open.
  Ended_ = true;
  if (!Watcher_.Kept.Empty()) {
    const bool stored = Watcher_.Kept.EnsureStored();
    System_->Tell(KeptAtEnd());
    if (stored) System_->Messages->ShowOk(KeptAtEnd() + ".", MsgIcon::Information, State_.AppTitle);
  }
  System_->Windows->Quit();
}

void Application::SystemEnding(const std::string& why) {
  Ended_ = true;
  if (Watcher_.Kept.Empty()) return;
  // Stored or not, the line says which, and where: the program ends either way.
  static_cast<void>(Watcher_.Kept.EnsureStored());
  System_->Tell(why + ": " + KeptAtEnd());
}

void Application::Timer1_Timer() {
  // A message box or dialog inside a tick runs a nested event loop that still delivers
  // timer events: those must not start a second tick.
  if (Watcher_.TickRunning || Ended_) return;
  CaptureTick(*System_, Watcher_, *this).Run();
}

void Application::tim_Timer() { PrintWatchdog(*System_, Watcher_); }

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

CommandStep Application::ReportCommandError(const Status& failure) {
  if (failure.Ok()) return CommandStep::GoOn;
  if (failure.Cancelled()) return CommandStep::End;
  System_->Messages->ShowOk(failure.Description, MsgIcon::None, kRegisteredTitle);
  return CommandStep::GoOn;
}

}  // namespace capsmith
