// The Open and Save dialogs of the common dialog component, as QFileDialog.
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "platform/qt/qt_backend.h"

namespace capsmith {
namespace {

// "Text (*.txt)|*.txt|All (*.*)|*.*": description and pattern pairs, as Qt's name
// filters "Text (*.txt)" whose patterns Qt reads from the last parentheses.
QStringList NameFilters(const std::string& filter) {
  const QStringList parts = FromBytes(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    const QString patterns = parts[i + 1].trimmed().replace(QLatin1Char(';'), QLatin1Char(' '));
    if (patterns.isEmpty()) continue;
    const QString suffix = QLatin1Char('(') + patterns + QLatin1Char(')');
    QString compact = description;
    compact.remove(QLatin1Char(' '));
    QString compactSuffix = suffix;
    compactSuffix.remove(QLatin1Char(' '));
    // A description that names its patterns already ("Text (*.txt)") is shown as it is.
    filters << (compact.endsWith(compactSuffix)
                    ? description
                    : (description.isEmpty() ? suffix : description + QLatin1Char(' ') + suffix));
  }
  return filters;
}

class QtFileDialog : public FileDialog {
 public:
  Status ShowOpen(const FileDialogRequest& request, std::string& chosen) override {
    return Show(request, false, chosen);
  }
  Status ShowSave(const FileDialogRequest& request, std::string& chosen) override {
    return Show(request, true, chosen);
  }

 private:
  static Status Show(const FileDialogRequest& request, bool save, std::string& chosen) {
    chosen.clear();
    QFileDialog dialog(nullptr, FromBytes(request.DialogTitle));
    // Qt's own dialog: the same everywhere, and driveable on a bare X server.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // No flags are set: neither dialog insists that the file exists, and the Save
    // dialog neither warns about an existing file nor adds an extension.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (save) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(QString());
    dialog.setWindowIcon(ProgramIcon());
    const QStringList filters = NameFilters(request.Filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!request.FileName.empty()) {
      const QFileInfo initial(FromBytes(request.FileName));
      if (request.FileName.find('/') != std::string::npos) dialog.setDirectory(initial.absolutePath());
      dialog.selectFile(initial.fileName());
    }
    // Modal; timer events still arrive in its loop (the core keeps ticks apart).
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return Status::Failure(kCancelCode, "Cancel was selected.");
    chosen = ToBytes(dialog.selectedFiles().constFirst());
    return Status::Success();
  }
};

}  // namespace

std::unique_ptr<FileDialog> MakeQtFileDialog() { return std::make_unique<QtFileDialog>(); }

}  // namespace capsmith
