// Text capture: appends each new text to the default text file, followed by CR LF.
#include "app/application.h"

namespace capsmith {

void Application::TextStage(const std::string* text) {
  Timers& clock = *System_->Clock;
  if (text) {
    State_.LastCapturedText = *text;
    State_.UnwrittenTexts.push_back(*text);
  }
  clock.SetEnabled(TimerId::Timer1, false);
  State_.Route = FailureRoute::TextRecovery;

  std::string block;
  for (const std::string& unwritten : State_.UnwrittenTexts) block += unwritten + "\r\n";
  if (!Step(System_->Files->OpenAppend(State_.TextFilePath, TextFile_))) return;
  if (!Step(TextFile_->Write(block))) return;
  const Status closed = TextFile_->Close();
  TextFile_.reset();
  if (!Step(closed)) return;
  State_.UnwrittenTexts.clear();
  System_->Windows->SetText(FormId::startfrm, "Text3", "Append " + State_.TextFilePath);
  clock.SetEnabled(TimerId::Timer1, true);
  State_.Route = FailureRoute::Ignore;
}

void Application::TextRecovery() {
  TextFile_.reset();
  State_.UnwrittenPath = State_.TextFilePath;
  System_->Windows->SetState(FormId::startfrm, WindowState::Normal);
  System_->Messages->Show("Cannot find the path for .txt file or cannot open the text file!", MsgButtons::Ok,
                          MsgIcon::None, kRegisteredTitle);
  // A confirmed choice is tried on the next tick even if it names the same file (the
  // user may have made room or mended the directory meanwhile).
  if (ChangeTextDefault()) State_.UnwrittenPath.clear();
  System_->Clock->SetEnabled(TimerId::Timer1, true);
}

}  // namespace capsmith
