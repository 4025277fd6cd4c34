// The standard message box, as QMessageBox, with the standard answer codes.
#include <QMessageBox>

#include "platform/qt/qt_backend.h"

namespace capsmith {
namespace {

QMessageBox::Icon IconOf(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Question:
      return QMessageBox::Question;
    case MsgIcon::Exclamation:
      return QMessageBox::Warning;
    case MsgIcon::Information:
      return QMessageBox::Information;
    case MsgIcon::Critical:
      return QMessageBox::Critical;
    case MsgIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

class QtMessageBoxes : public MessageBoxes {
 public:
  MsgAnswer Show(const std::string& text, MsgButtons buttons, MsgIcon icon,
                 const std::string& title) override {
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    if (buttons == MsgButtons::YesNo) set = QMessageBox::Yes | QMessageBox::No;
    if (buttons == MsgButtons::YesNoCancel) set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QMessageBox box(IconOf(icon), FromBytes(title), FromBytes(text), set);
    box.setTextFormat(Qt::PlainText);  // paths may hold '<' and '&'
    box.setWindowIcon(ProgramIcon());
    // The first button is the default one, as in the system's own message box.
    box.setDefaultButton(buttons == MsgButtons::Ok ? QMessageBox::Ok : QMessageBox::Yes);
    if (buttons == MsgButtons::YesNoCancel) box.setEscapeButton(QMessageBox::Cancel);
    if (buttons == MsgButtons::Ok) box.setEscapeButton(QMessageBox::Ok);
    // Application modal; timer events still arrive in its loop (the core keeps ticks apart).
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    const QMessageBox::StandardButton answer = clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
    switch (answer) {
      case QMessageBox::Yes:
        return MsgAnswer::Yes;
      case QMessageBox::No:
        return MsgAnswer::No;
      case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
      case QMessageBox::Ok:
        return MsgAnswer::Ok;
      default:
        break;
    }
    // Closed some other way: what Escape would have answered.
    if (buttons == MsgButtons::YesNoCancel) return MsgAnswer::Cancel;
    return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
  }
};

}  // namespace

std::unique_ptr<MessageBoxes> MakeQtMessageBoxes() { return std::make_unique<QtMessageBoxes>(); }

}  // namespace capsmith
