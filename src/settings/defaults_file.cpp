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

enum class ReadOutcome { Complete, Missing, Short, Unreadable };

ReadOutcome Read(FileSystem& files, const std::string& path, Defaults& out, const StepReport& report) {
  std::string content;
  const Status opened = files.ReadUpTo(path, kMaxDefaultsBytes, content);
  Tell(report, opened);
  // Cut off at the cap, a last line may be only the start of one: it is not a value.
  if (opened.Ok() && content.size() >= kMaxDefaultsBytes) content.erase(content.rfind('\n') + 1);
  std::size_t pos = 0;
  bool complete = true;
  for (std::string* value : {&out.BitmapBase, &out.TextFilePath}) {
    std::string line;
    if (!opened.Ok()) {
      Tell(report, files.NotOpenFailure());
      complete = false;
    } else if (NextLine(content, pos, line)) {
      *value = line;
    } else {
      Tell(report, files.EndOfFileFailure());
      complete = false;
    }
  }
  if (!opened.Ok()) return files.IsMissing(opened) ? ReadOutcome::Missing : ReadOutcome::Unreadable;
  return complete ? ReadOutcome::Complete : ReadOutcome::Short;
}

}  // namespace

bool ReadDefaults(FileSystem& files, const std::string& path, Defaults& out, const StepReport& report) {
  return Read(files, path, out, report) == ReadOutcome::Complete;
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
  // A close or folder sync that fails once the file is in place is told, but the
  // values are stored.
  const Status closed = file->Close();
  Tell(report, closed);
  return closed.Written();
}

Defaults BuiltInDefaults(const std::string& appDir, char separator) {
  return {appDir + separator + "screen", appDir + separator + "screen.TXT"};
}

bool CreateDefaults(FileSystem& files, const std::string& path, const std::string& appDir, char separator) {
  return WriteDefaults(files, path, BuiltInDefaults(appDir, separator));
}

Defaults LoadDefaults(FileSystem& files, const std::string& path, const std::string& appDir, char separator) {
  Defaults values;
  const ReadOutcome first = Read(files, path, values, {});
  if (first == ReadOutcome::Complete) return values;
  if (first != ReadOutcome::Unreadable && CreateDefaults(files, path, appDir, separator) &&
      ReadDefaults(files, path, values))
    return values;
  return BuiltInDefaults(appDir, separator);
}

}  // namespace capsmith
