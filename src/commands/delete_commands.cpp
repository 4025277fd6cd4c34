// The delete commands of the Utilities menu: one text file, one bitmap file, a series.
#include "app/application.h"
#include "commands/names.h"

namespace capsmith {

void Application::DeleteSingle(const char* title, const std::string& initialName, const char* filter) {
  CommonDialog1.DialogTitle = title;
  CommonDialog1.FileName = initialName;
  CommonDialog1.Filter = filter;
  const Status shown = CommonDialog1.Action(DialogAction::Open, *System_);
  if (ReportCommandError(shown) == CommandStep::End || !shown.Ok()) return;
  const std::string path = CommonDialog1.FileName;
  if (path.empty()) return;
  const MsgAnswer answer = System_->Messages->Show("Are you sure you want to delete " + path + " file?",
                                                   MsgButtons::YesNo, MsgIcon::Question, State_.AppTitle);
  if (answer != MsgAnswer::Yes) return;
  static_cast<void>(System_->Files->Delete(path));  // a file that cannot be deleted is left silently
}

void Application::DeleteSingleText() {
  DeleteSingle("Delete Single .txt File", State_.TextFilePath, "Text (*.txt)|*.txt");
}

void Application::DeleteSingleBitmap() {
  DeleteSingle("Delete Single Bitmap File", State_.BitmapBase, "Bitmap (*.bmp)|*.bmp");
}

void Application::DeleteBitmapGroup() {
  CommonDialog1.DialogTitle = "Delete All Bitmap Files in The Group";
  CommonDialog1.FileName = State_.BitmapBase;
  CommonDialog1.Filter = "Pictures(*.bmp)|*.bmp";
  const Status shown = CommonDialog1.Action(DialogAction::Open, *System_);
  if (ReportCommandError(shown) == CommandStep::End || !shown.Ok()) return;
  const std::string base = SeriesBase(CommonDialog1.FileName);
  if (base.empty()) return;
  const MsgAnswer answer =
      System_->Messages->Show("Are you sure you want to delete all the bitmap files from " + base +
                                  "1.BMP to " + base + "99.BMP ? ? ?",
                              MsgButtons::YesNo, MsgIcon::Question, State_.AppTitle);
  if (answer != MsgAnswer::Yes) return;
  // Up to 100 although the question names 99: number 100 is reached by answering No at
  // 99 to the overwrite question, and goes with its series.
  // Each number that is missing or cannot be deleted is passed over silently.
  for (int i = 1; i <= 100; ++i) static_cast<void>(System_->Files->Delete(base + std::to_string(i) + ".BMP"));
}

}  // namespace capsmith
