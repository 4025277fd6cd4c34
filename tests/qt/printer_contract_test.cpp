// The Linux program's printer held to the contract of the Printer interface: Qt's print
// support on a CUPS scheduler of the test's own with a PDF printer, and the windows on an X
// server of its own (tests/qt/printer-run.sh starts both). Pages are the PDFs cups-pdf
// writes into CAPSMITH_PDF_DIR, numbered from CAPSMITH_FIRST_JOB.
#include <dirent.h>
#include <unistd.h>

#include <QApplication>
#include <QColor>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_output.h"
#include "contract/contract_support.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_windows.h"

namespace capsmith::contract {

// Puts the Qt printer behind the calls the shared contract tests use. Construction brings up the
// application, the window system and the printer, then notes the PDFs already in the output
// folder, so that only later jobs count. Pages and LastPageShows judge a print from its result:
// they list the folder afresh on each call and run PDF tools on what they find, so their answers
// can change while a job is still being written.
class QtPrint {
 public:
  static const char* Name() { return "Qt"; }
  QtPrint() {
    // Qt picks its platform plugin when the application object is built, so this must come first.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt allows one application object per process; one that already exists is used, and App_ then
    // stays null.
    if (!QApplication::instance()) App_ = std::make_unique<QApplication>(Argc_, Argv_);
    Windows_ = std::make_unique<QtWindowSystem>(Target_);
    Print_ = MakeQtPrinter(*Windows_);
    const char* dir = std::getenv("CAPSMITH_PDF_DIR");
    const char* first = std::getenv("CAPSMITH_FIRST_JOB");
    if (dir && first) {
      Dir_ = dir;
      FirstJob_ = std::atol(first);
    }
    // Needs Dir_ and FirstJob_ set; with no folder the map is simply empty.
    Before_ = Jobs();
  }
  ~QtPrint() {
    // Puts the queue back as the default, but only if this object removed it, so later tests find
    // a printer again.
    if (Removed_)
      Run("lpadmin -p PDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd && lpadmin -d PDF");
    Print_.reset();
    Windows_.reset();
    App_.reset();
  }
  bool Ready() const { return !Dir_.empty() && std::getenv("CUPS_SERVER"); }
  WindowSystem& Windows() { return *Windows_; }
  Printer& Print() { return *Print_; }
  int Pages() {
    int pages = 0;
    for (const auto& [job, path] : Jobs()) {
      if (Before_.count(job)) continue;
      const std::optional<std::string> info = Run("pdfinfo '" + path + "' 2>/dev/null");
      if (!info) continue;  // still being written
      const std::size_t at = info->find("Pages:");
      // Skips the six characters of the label; atoi passes over the padding, so "Pages:   2" adds
      // 2.
      if (at != std::string::npos) pages += std::atoi(info->c_str() + at + 6);
    }
    return pages;
  }
  bool LastPageShows(std::uint32_t rgb) {
    const std::map<long, std::string> jobs = Jobs();
    // The map is sorted by job number, so its last entry is the newest job; if that was there at
    // the start, nothing new has come out.
    if (jobs.empty() || Before_.count(jobs.rbegin()->first)) return false;
    const std::string png = "/tmp/capsmith-printer-contract-" + std::to_string(::getpid());
    if (!Run("pdftoppm -r 40 -png -singlefile '" + jobs.rbegin()->second + "' '" + png + "'")) return false;
    const QImage page(QString::fromStdString(png + ".png"));
    ::unlink((png + ".png").c_str());
    // Takes 0xRRGGBB: 0xFF8000 becomes 255, 128, 0. The top byte must be zero, since red is not
    // masked.
    const QColor want(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF),
                      static_cast<int>(rgb & 0xFF));
    int matching = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QColor c = page.pixelColor(x, y);
        if (std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
            std::abs(c.blue() - want.blue()) < 40)
          ++matching;
      }
    // An image that failed to load has no pixels, so it ends here as false.
    return matching >= 4;
  }
  void RemoveDefaultPrinter() { Removed_ = Run("lpadmin -x PDF").has_value(); }
  void Settle() {
    QCoreApplication::processEvents();
    ::usleep(50000);
  }

 private:
  // This scheduler's pages by job number (cups-pdf names them TITLE-job_N.pdf).
  std::map<long, std::string> Jobs() const {
    std::map<long, std::string> jobs;
    DIR* dir = ::opendir(Dir_.c_str());
    if (!dir) return jobs;
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      const std::size_t at = name.rfind("-job_");
      if (at == std::string::npos || name.size() < 4 || name.compare(name.size() - 4, 4, ".pdf") != 0)
        continue;
      // Skips "-job_" and stops at the dot: "A-job_12.pdf" gives 12.
      const long job = std::atol(name.c_str() + at + 5);
      if (job >= FirstJob_ && job < FirstJob_ + 100) jobs[job] = Dir_ + "/" + name;
    }
    ::closedir(dir);
    return jobs;
  }
  static std::optional<std::string> Run(const std::string& command) {
    return test_tools::CommandOutput(command);
  }

  static inline int Argc_ = 1;
  // Static and writable because QApplication keeps referring to argc and argv as long as it lives.
  static inline char Name_[] = "capsmith_printer_tests";
  static inline char* Argv_[] = {Name_, nullptr};
  std::unique_ptr<QApplication> App_;
  EventTarget Target_;  // connected to nothing: events are dropped
  std::unique_ptr<QtWindowSystem> Windows_;
  std::unique_ptr<Printer> Print_;
  std::string Dir_;
  long FirstJob_ = 0;
  std::map<long, std::string> Before_;
  bool Removed_ = false;
};

}  // namespace capsmith::contract

using PrinterImplementations = capsmith::contract::Implementations<capsmith::contract::QtPrint>;
#include "contract/printer_contract.h"
