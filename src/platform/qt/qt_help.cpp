// The help engine: a help window showing the HTML page built beside the .hlp file
// from the same help source, at the topic a keyword names.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include "platform/qt/qt_backend.h"

namespace capsmith {
namespace {

// xcapt32.hlp -> xcapt32.html beside it.
QString PageFor(const std::string& helpFile) {
  QString path = FromBytes(helpFile);
  if (path.endsWith(QLatin1String(".hlp"), Qt::CaseInsensitive)) path.chop(4);
  return path + QLatin1String(".html");
}

// Whether the page holds an anchor of that name (halibut names one after each keyword).
bool HasAnchor(const QTextDocument& document, const QString& name) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().anchorNames().contains(name)) return true;
  return false;
}

class QtHelpEngine : public HelpEngine {
 public:
  ~QtHelpEngine() override { delete Window_; }

  Status Show(const std::string& helpFile, int /*command*/, const std::string& keyword) override {
    // Both the keyword look-up and the contents lead to a topic of the one page.
    if (!Window_) {
      Window_ = new QTextBrowser();
      Window_->setWindowTitle(QStringLiteral("Capsmith Help"));
      Window_->setWindowIcon(ProgramIcon());
      Window_->setOpenExternalLinks(true);
      Window_->resize(640, 480);
      if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), Window_->size());
        frame.moveCenter(screen->availableGeometry().center());
        Window_->move(frame.topLeft());
      }
    }
    const QString page = PageFor(helpFile);
    const QString topic = FromBytes(keyword);
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly)) {
      // A missing help file is the help window's to report, not the program's.
      Window_->setSource(QUrl());
      Window_->setPlainText(
          QStringLiteral("The help file %1 cannot be opened: %2.").arg(page, file.errorString()));
    } else {
      file.close();
      const QUrl url = QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath());
      if (Window_->source() == url)
        Window_->reload();
      else
        Window_->setSource(url);
      if (!topic.isEmpty() && HasAnchor(*Window_->document(), topic))
        Window_->scrollToAnchor(topic);
      else
        Window_->verticalScrollBar()->setValue(0);  // the contents are the top of the page
    }
    Window_->show();
    Window_->raise();
    Window_->activateWindow();
    return Status::Success();
  }

 private:
  QPointer<QTextBrowser> Window_;
};

}  // namespace

std::unique_ptr<HelpEngine> MakeQtHelpEngine() { return std::make_unique<QtHelpEngine>(); }

}  // namespace capsmith
