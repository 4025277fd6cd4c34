// The Linux program's message boxes held to the contract of the MessageBoxes interface, on
// the X server the X11 tests run on, answered from inside their own event loop as a user
// would: a button clicked, or Escape pressed.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>

#include <memory>
#include <string>

#include "contract/contract_support.h"
#include "platform/qt/qt_backend.h"

namespace capsmith::contract {

class QtBoxes {
 public:
  static const char* Name() { return "Qt"; }
  QtBoxes() {
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (!QApplication::instance()) App_ = std::make_unique<QApplication>(Argc_, Argv_);
    Boxes_ = MakeQtMessageBoxes();
  }
  ~QtBoxes() {
    Boxes_.reset();
    App_.reset();
  }
  bool Ready() const { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }
  MessageBoxes& Boxes() { return *Boxes_; }

  // Looks for the box every 20 ms from inside its event loop, and answers it once shown.
  void AnswerNext(Press press) {
    Shown_ = {};
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, press] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      Record(*box);
      Answer(*box, press);
    });
    poll->start(20);
  }
  ShownBox LastShown() const { return Shown_; }

 private:
  void Record(QMessageBox& box) {
    Shown_.Shown = true;
    Shown_.Title = ToBytes(box.windowTitle());
    // As the label draws it: markup taken for rich text would lose its tags.
    if (const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      const bool rich = label->textFormat() == Qt::RichText ||
                        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
      if (rich) {
        QTextDocument document;
        document.setHtml(label->text());
        Shown_.Text = ToBytes(document.toPlainText());
      } else {
        Shown_.Text = ToBytes(label->text());
      }
    }
    const struct {
      QMessageBox::StandardButton Button;
      MsgAnswer Code;
    } kinds[] = {{QMessageBox::Ok, MsgAnswer::Ok},
                 {QMessageBox::Yes, MsgAnswer::Yes},
                 {QMessageBox::No, MsgAnswer::No},
                 {QMessageBox::Cancel, MsgAnswer::Cancel}};
    for (const auto& kind : kinds)
      if (box.button(kind.Button)) Shown_.Buttons.push_back(kind.Code);
    if (Shown_.Buttons.size() != static_cast<std::size_t>(box.buttons().size()))
      Shown_.Buttons.push_back(static_cast<MsgAnswer>(-1));
  }

  static void Answer(QMessageBox& box, Press press) {
    QMessageBox::StandardButton button = QMessageBox::NoButton;
    switch (press) {
      case Press::Ok:
        button = QMessageBox::Ok;
        break;
      case Press::Yes:
        button = QMessageBox::Yes;
        break;
      case Press::No:
        button = QMessageBox::No;
        break;
      case Press::Cancel:
        button = QMessageBox::Cancel;
        break;
      case Press::Escape: {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&box, &escape);
        return;
      }
    }
    if (QAbstractButton* pressed = box.button(button)) pressed->click();
  }

  static inline int Argc_ = 1;
  static inline char Name_[] = "capsmith_x11_tests";
  static inline char* Argv_[] = {Name_, nullptr};
  std::unique_ptr<QApplication> App_;
  std::unique_ptr<MessageBoxes> Boxes_;
  ShownBox Shown_;
};

}  // namespace capsmith::contract

using MessageBoxImplementations = capsmith::contract::Implementations<capsmith::contract::QtBoxes>;
#include "contract/message_box_contract.h"
