#pragma once
// The Qt 6 Widgets backend: one factory per platform interface. Each implementation
// only turns the core's calls into Qt calls and Qt's events into the core's handlers.
#include <memory>
#include <string>

#include <QString>

#include "platform/events.h"
#include "platform/platform.h"

class QIcon;

namespace capsmith {

class QtWindowSystem;

// The program's own icon, for its windows and the About box.
QIcon ProgramIcon();

// Paths and texts cross the seam as UTF-8 bytes (the file system's encoding on Linux).
inline QString FromBytes(const std::string& bytes) { return QString::fromStdString(bytes); }
inline std::string ToBytes(const QString& text) { return text.toStdString(); }

std::unique_ptr<FileSystem> MakeQtFileSystem();
// FileSystem::MakePrivateDirectory with POSIX calls (qt_private_directory.cpp).
Status MakePrivatePosixDirectory(const std::string& path);
// The user's data directory and a directory of the user's own among the temporary
// files, for what the program keeps when its own directory will not take it.
std::string UserDataDirectory();
std::string UserTempDirectory();
// Removes what replacements still under way have written beside their files: for a
// program that ends in the middle of one (E&xit while a picture is written), so that no
// half file is left. Nameless new versions (O_TMPFILE) need nothing.
void RemoveUnfinishedFiles();
// The directory of the running program, as bytes (not through QString, which cannot hold
// a name that is not valid UTF-8).
std::string ProgramDirectory();
std::unique_ptr<FileDialog> MakeQtFileDialog();
std::unique_ptr<MessageBoxes> MakeQtMessageBoxes();
// Their events go to target.
std::unique_ptr<Timers> MakeQtTimers(Events& target);
std::unique_ptr<Printer> MakeQtPrinter(QtWindowSystem& windows);
std::unique_ptr<HelpEngine> MakeQtHelpEngine();

}  // namespace capsmith
