// The defaults file reader on arbitrary file content: what is read must be written back
// and read again unchanged, and start-up must either keep what it read or fall back to
// the built-in values without damaging a file it cannot replace.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/fake/fake_platform.h"
#include "settings/defaults_file.h"

namespace {

using capsmith::Defaults;
using capsmith::FakeFileSystem;
using capsmith::Status;

const std::string kDir = "/caps";
const std::string kPath = "/caps/xcapt32.ini";

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "defaults_fuzz: check failed: %s\n", what);
  std::abort();
}

bool Same(const Defaults& a, const Defaults& b) {
  return a.BitmapBase == b.BitmapBase && a.TextFilePath == b.TextFilePath;
}

// A value read at pos must be the whole line there: followed by LF, CR LF, or the end of
// the file (optionally after one CR). Returns where the next line starts.
std::size_t CheckLine(std::string_view content, std::size_t pos, const std::string& value) {
  Check(value.find('\n') == std::string::npos, "a value holds a line feed");
  Check(content.substr(pos, value.size()) == value, "a value is not the file's line");
  std::string_view rest = content.substr(pos + value.size());
  if (rest.empty()) return content.size();
  if (rest.front() == '\n') return pos + value.size() + 1;
  Check(rest.front() == '\r', "a value stops before the end of its line");
  rest.remove_prefix(1);
  Check(rest.empty() || rest.front() == '\n', "a value stops before a CR inside its line");
  return rest.empty() ? content.size() : pos + value.size() + 2;
}

struct Reports {
  int Count = 0;
  void operator()(const Status& s) {
    Check(!s.Ok(), "a successful step was reported as a failure");
    Check(!s.Description.empty(), "a failure was reported without a description");
    ++Count;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  // A line never holds a line feed, so a value left unread shows.
  const Defaults unset{"bitmap base not read\n", "text file not read\n"};

  FakeFileSystem files;
  files.Put(kPath, content);
  Defaults read = unset;
  Reports reports;
  const bool complete = capsmith::ReadDefaults(files, kPath, read, [&](const Status& s) { reports(s); });
  Check(complete == (reports.Count == 0), "the result disagrees with the failures reported");
  Check(files.Content(kPath) == content, "reading changed the file");

  // Only the file's first kMaxDefaultsBytes are read, and of those no line the cut ends.
  std::string_view seen(content);
  if (seen.size() >= capsmith::kMaxDefaultsBytes) {
    seen = seen.substr(0, capsmith::kMaxDefaultsBytes);
    const std::size_t lastEnd = seen.rfind('\n');
    seen = seen.substr(0, lastEnd == std::string_view::npos ? 0 : lastEnd + 1);
  }

  // Values are taken in order, one line each; one left unread means the file ran out.
  if (read.BitmapBase != unset.BitmapBase) {
    const std::size_t next = CheckLine(seen, 0, read.BitmapBase);
    if (read.TextFilePath != unset.TextFilePath) {
      CheckLine(seen, next, read.TextFilePath);
      Check(complete, "both values were read but the read failed");
    } else {
      Check(next >= seen.size(), "the second line was there but not read");
    }
  } else {
    Check(seen.empty(), "the first line was there but not read");
    Check(read.TextFilePath == unset.TextFilePath, "the second value was read before the first");
  }

  // What was read goes back out (a value the file lacked as a plain path instead).
  Defaults written = read;
  if (written.BitmapBase == unset.BitmapBase) written.BitmapBase = "/caps/screen";
  if (written.TextFilePath == unset.TextFilePath) written.TextFilePath = "/caps/screen.TXT";
  Check(capsmith::WriteDefaults(files, kPath, written), "writing the values back failed");
  Check(files.Content(kPath) == written.BitmapBase + "\r\n" + written.TextFilePath + "\r\n",
        "the written file is not two CR LF lines");
  // Two paths fit in the part that is read (a path is far shorter than the cap); values
  // longer than that are not read back whole, by design.
  if (files.Content(kPath).size() < capsmith::kMaxDefaultsBytes) {
    Defaults reread{"", ""};
    Check(capsmith::ReadDefaults(files, kPath, reread), "the written file does not read back");
    Check(Same(written, reread), "the values changed in a write and read round trip");
  }

  // Start-up over the same file, in a writable and in a read-only directory.
  const Defaults builtIn = capsmith::BuiltInDefaults(kDir, '/');
  for (bool readOnly : {false, true}) {
    FakeFileSystem startFiles;
    startFiles.Put(kPath, content);
    if (readOnly) startFiles.ReadOnly.insert(kDir);
    const Defaults loaded = capsmith::LoadDefaults(startFiles, kPath, kDir, '/');
    if (complete) {
      Check(Same(loaded, read), "start-up did not keep the values it read");
      Check(startFiles.Content(kPath) == content, "start-up rewrote a readable file");
    } else {
      Check(Same(loaded, builtIn), "start-up on an incomplete file did not use the built-in values");
      if (readOnly)
        Check(startFiles.Content(kPath) == content, "a file that could not be replaced was damaged");
      else
        Check(startFiles.Content(kPath) == builtIn.BitmapBase + "\r\n" + builtIn.TextFilePath + "\r\n",
              "start-up did not recreate an incomplete file with the built-in values");
    }
  }
  return 0;
}
