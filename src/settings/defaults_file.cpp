#include "settings/defaults_file.h"

#include <memory>

namespace capsmith {
namespace {

void Tell(const StepReport& report, const Status& status) {
  if (!status.Ok() && report) report(status);
}

// The next line of text from pos, without its line end; false at the end of the text.
bool NextLine(const std::string& text, std::size_t& pos, std::string& line) {
  if (pos >= text.size()) return false;
  std::size_t end = text.find('\n', pos);
  if (end == std::string::npos) end = text.size();
  line.assign(text, pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  pos = end + 1;
  return true;
}

}  // namespace

bool ReadDefaults(FileSystem& files, const std::string& path, Defaults& out, const StepReport& report) {
  std::string content;
  const Status opened = files.ReadWhole(path, content);
  Tell(report, opened);
  std::size_t pos = 0;
  bool ok = true;
  for (std::string* value : {&out.BitmapBase, &out.TextFilePath}) {
    std::string line;
    if (!opened.Ok()) {
      Tell(report, files.NotOpenFailure());
      ok = false;
    } else if (NextLine(content, pos, line)) {
      *value = line;
    } else {
      Tell(report, files.EndOfFileFailure());
      ok = false;
    }
  }
  return ok && opened.Ok();
}

bool WriteDefaults(FileSystem& files, const std::string& path, const Defaults& values,
                   const StepReport& report) {
  std::unique_ptr<OpenFile> file;
  const Status opened = files.OpenReplace(path, file);
  Tell(report, opened);
  bool ok = opened.Ok();
  for (const std::string* value : {&values.BitmapBase, &values.TextFilePath}) {
    const Status written = file ? file->Write(*value + "\r\n") : files.NotOpenFailure();
    Tell(report, written);
    ok = ok && written.Ok();
  }
  if (!file) return false;
  // A file with a failed line is not put in the old one's place.
  if (!ok) return false;
  const Status closed = file->Close();
  Tell(report, closed);
  return closed.Ok();
}

Defaults BuiltInDefaults(const std::string& appDir, char separator) {
  return {appDir + separator + "screen", appDir + separator + "screen.TXT"};
}

bool CreateDefaults(FileSystem& files, const std::string& path, const std::string& appDir, char separator) {
  return WriteDefaults(files, path, BuiltInDefaults(appDir, separator));
}

Defaults LoadDefaults(FileSystem& files, const std::string& path, const std::string& appDir, char separator) {
  Defaults values;
  if (ReadDefaults(files, path, values)) return values;
  CreateDefaults(files, path, appDir, separator);
  if (ReadDefaults(files, path, values)) return values;
  return BuiltInDefaults(appDir, separator);
}

}  // namespace capsmith
