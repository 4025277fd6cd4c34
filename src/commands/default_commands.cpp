// The default file commands of the Utilities menu: a new text file, a new bitmap base.
#include "app/application.h"
#include "commands/names.h"
#include "settings/defaults_file.h"

namespace capsmith {

bool Application::ReadDefaultsReporting() {
  Defaults values{State_.BitmapBase, State_.TextFilePath};
  const bool ok = ReadDefaults(*System_->Files, State_.SettingsFilePath, values,
                               [this](const Status& s) { ReportCommandError(s); });
  State_.BitmapBase = values.BitmapBase;
  State_.TextFilePath = values.TextFilePath;
  return ok;
}

void Application::WriteDefaultsReporting() {
  WriteDefaults(*System_->Files, State_.SettingsFilePath, {State_.BitmapBase, State_.TextFilePath},
                [this](const Status& s) { ReportCommandError(s); });
}

bool Application::UsableDefaultName(const std::string& name) {
  // One value per line: a name holding a line break would turn the defaults file into
  // three lines and lose the second value.
  if (name.find_first_of("\r\n") == std::string::npos) return true;
  System_->Messages->Show(
      "The file name chosen holds a line break, which a file name cannot hold. The "
      "default is left as it was.",
      MsgButtons::Ok, MsgIcon::Exclamation, State_.AppTitle);
  return false;
}

void Application::ChangeTextDefault() {
  CommonDialog1.DialogTitle = "Save As";
  ReadDefaultsReporting();
  System_->Messages->Show(
      "The current default text file that the selected text will be saved (append) in is: " +
          State_.TextFilePath +
          ".  Please select OK then on the Save As File Dialog, select or type in the new "
          "default text file name with full path.",
      MsgButtons::Ok, MsgIcon::None, State_.AppTitle);
  CommonDialog1.FileName = State_.TextFilePath;
  CommonDialog1.Filter = "Text (*.txt)|*.txt";
  const Status shown = CommonDialog1.Action(kActionSave, *System_);
  if (!ReportCommandError(shown)) return;
  if (shown.Ok() && UsableDefaultName(CommonDialog1.FileName) && !CommonDialog1.FileName.empty())
    State_.TextFilePath = CommonDialog1.FileName;
  WriteDefaultsReporting();
}

void Application::ChangeBitmapDefault() {
  CommonDialog1.DialogTitle = "Save As";
  ReadDefaultsReporting();
  CommonDialog1.FileName = State_.BitmapBase;
  System_->Messages->Show(
      "The current default bitmap file that the image will be saved in is: " + State_.BitmapBase +
          ".BMP.  Please select OK then on Save As File Dialog, select or type in the new default "
          "bitmap file name with a full path.  Then select the Save button.  The Capsmith will "
          "automatically append number from 1 to 99 to this default file name.",
      MsgButtons::Ok, MsgIcon::None, State_.AppTitle);
  CommonDialog1.Filter = "Pictures(*.bmp)|*.bmp";
  const Status shown = CommonDialog1.Action(kActionSave, *System_);
  if (!ReportCommandError(shown)) return;
  const std::string& chosen = CommonDialog1.FileName;
  if (shown.Ok() && UsableDefaultName(chosen) && !chosen.empty() && chosen != State_.BitmapBase) {
    const std::string base = WithoutExtension(chosen);
    // A new series starts at number 1.
    if (base != State_.BitmapBase) State_.BitmapCounter = "0";
    State_.BitmapBase = base;
  }
  WriteDefaultsReporting();
}

}  // namespace capsmith
