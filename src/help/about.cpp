// Help contents and the About box.
#include "app/application.h"

namespace capsmith {

// The maker's lines of the About box.
inline constexpr const char* kMakerAddress = "1 Sample Row\nExampleton";
inline constexpr const char* kMakerSupport = "Weekdays 9 to 5\nTel. 555-0100";

void Application::ShowHelpContents() {
  CommonDialog1.HelpCommand = kHelpKey;
  CommonDialog1.HelpKey = "contents";
  // The help engine reports its own failures.
  static_cast<void>(CommonDialog1.Action(DialogAction::Help, *System_));
}

void Application::ShowAboutBox() {
  WindowSystem& windows = *System_->Windows;
  // Not modal; a second request brings the open box forward.
  if (!windows.IsLoaded(FormId::AboutBox)) {
    windows.Load(FormId::AboutBox);
    AboutBox_Load();
  }
  windows.Show(FormId::AboutBox);
}

void Application::AboutBox_Load() {
  WindowSystem& windows = *System_->Windows;
  CentreForm(FormId::AboutBox, Centring::WholeTwips);
  windows.SetText(role::kAboutTitle, State_.AppTitle);
  windows.SetText(role::kAboutAddress, kMakerAddress);
  windows.SetText(role::kAboutSupport, kMakerSupport);
  windows.SetText(role::kAboutVersion, State_.AppVersion);
}

void Application::Cmd_OK_Click() { System_->Windows->Unload(FormId::AboutBox); }

}  // namespace capsmith
