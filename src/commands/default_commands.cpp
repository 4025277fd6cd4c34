// The default file commands of the Utilities menu: a new text file, a new bitmap base.
#include "app/application.h"
#include "commands/names.h"
#include "settings/defaults_file.h"

namespace capsmith {

void Application::ReadDefaultsReporting() {
  Defaults values{State_.BitmapBase, State_.TextFilePath};
  // Each failing step is shown, and what could be read is used: the command goes on
  // with whatever the file held, and the steps go on whatever the handler answers.
  static_cast<void>(ReadDefaults(*System_->Files, State_.SettingsFilePath, values,
                                 [this](const Status& s) { static_cast<void>(ReportCommandError(s)); }));
  State_.BitmapBase = values.BitmapBase;
  State_.TextFilePath = values.TextFilePath;
}

void Application::WriteDefaultsReporting() {
  // Each failing step is shown; the command has nothing left to do after it either way.
  static_cast<void>(WriteDefaults(*System_->Files, State_.SettingsFilePath,
                                  {State_.BitmapBase, State_.TextFilePath},
                                  [this](const Status& s) { static_cast<void>(ReportCommandError(s)); }));
}

bool Application::UsableDefaultName(const std::string& name) {
  // One value per line: a name holding a line break would turn the defaults file into
  // three lines and lose the second value.
  if (name.find_first_of("\r\n") == std::string::npos) return true;
  System_->Messages->ShowOk(
      "The file name chosen holds a line break, which a file name cannot hold. The "
      "default is left as it was.",
      MsgIcon::Exclamation, State_.AppTitle);
  return false;
}

void Application::ChangeTextDefault() {
  CommonDialog1.DialogTitle = "Save As";
  ReadDefaultsReporting();
  System_->Messages->ShowOk(
      "The current default text file that the selected text will be saved (append) in is: " +
          State_.TextFilePath +
          ".  Please select OK then on the Save As File Dialog, select or type in the new "
          "default text file name with full path.",
      MsgIcon::None, State_.AppTitle);
  CommonDialog1.FileName = State_.TextFilePath;
  CommonDialog1.Filter = "Text (*.txt)|*.txt";
  const Status shown = CommonDialog1.Action(DialogAction::Save, *System_);
  if (ReportCommandError(shown) == CommandStep::End) return;
  if (shown.Ok() && UsableDefaultName(CommonDialog1.FileName) && !CommonDialog1.FileName.empty())
    State_.TextFilePath = CommonDialog1.FileName;
  WriteDefaultsReporting();
}

void Application::ChangeBitmapDefault() {
  CommonDialog1.DialogTitle = "Save As";
  ReadDefaultsReporting();
  CommonDialog1.FileName = State_.BitmapBase;
  System_->Messages->ShowOk(
      "The current default bitmap file that the image will be saved in is: " + State_.BitmapBase +
          ".BMP.  Please select OK then on Save As File Dialog, select or type in the new default "
          "bitmap file name with a full path.  Then select the Save button.  The Capsmith will "
          "automatically append number from 1 to 99 to this default file name.",
      MsgIcon::None, State_.AppTitle);
  CommonDialog1.Filter = "Pictures(*.bmp)|*.bmp";
  const Status shown = CommonDialog1.Action(DialogAction::Save, *System_);
  if (ReportCommandError(shown) == CommandStep::End) return;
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
