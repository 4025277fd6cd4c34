#include "app/application.h"

#include <cmath>

#include "app/identity.h"
#include "settings/defaults_file.h"

namespace capsmith {

Application::Application(std::unique_ptr<Platform> platform) : System_(std::move(platform)) {}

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
  // Whatever was copied before the program started is not captured.
  if (System_->Clip->Formats().Any()) System_->Clip->Empty();
  ExpectedGeneration_ = System_->Clip->Generation();
  windows.SetCaption(FormId::startfrm, State_.AppTitle);
  windows.Show(FormId::startfrm);
  windows.Repaint(FormId::startfrm);
  InitPaths(State_, System_->ProgramDirectory, System_->PathSeparator);
  CommonDialog1.HelpFile = State_.HelpFilePath;
  const Defaults values =
      LoadDefaults(*System_->Files, State_.SettingsFilePath, State_.AppDir, System_->PathSeparator);
  State_.BitmapBase = values.BitmapBase;
  State_.TextFilePath = values.TextFilePath;
}

void Application::Form_KeyDown(int keyCode, int /*shift*/) {
  if (keyCode == kKeyF1) ShowHelpContents();
}

void Application::ready_Click() { System_->Windows->SetState(FormId::startfrm, WindowState::Minimized); }

void Application::mnuexit_Click() { End(); }

void Application::End() {
  Ended_ = true;
  System_->Windows->Quit();
}

void Application::MenuClick(const std::string& item) {
  if (Ended_) return;
  if (item == "ctdd")
    ChangeTextDefault();
  else if (item == "mcbdd")
    ChangeBitmapDefault();
  else if (item == "mnucodis")
    DeleteSingleText();
  else if (item == "mnucodisbmp")
    DeleteSingleBitmap();
  else if (item == "mnucbmp")
    DeleteBitmapGroup();
  else if (item == "mhelp")
    ShowHelpContents();
  else if (item == "mnuabout")
    ShowAboutBox();
  else if (item == "mnuexit")
    mnuexit_Click();
}

void Application::ControlClick(FormId form, const std::string& control) {
  if (Ended_) return;
  if (form == FormId::startfrm && control == "ready")
    ready_Click();
  else if (form == FormId::AboutBox && control == "Cmd_OK")
    Cmd_OK_Click();
}

bool Application::IsSelected(const char* option) {
  return System_->Windows->IsSelected(FormId::startfrm, option);
}

bool Application::ReportCommandError(const Status& failure) {
  if (failure.Ok()) return true;
  if (failure.Cancelled()) return false;
  System_->Messages->Show(failure.Description, MsgButtons::Ok, MsgIcon::None, kRegisteredTitle);
  return true;
}

}  // namespace capsmith
