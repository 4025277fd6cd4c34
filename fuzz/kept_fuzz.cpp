// The keeping file's reader on arbitrary file content: it never reads past the end, a
// file that does not begin with the signature is not taken, and what it reads goes back
// out and reads back the same; start-up takes the texts into the text file, in order,
// and empties the keeping file only when they are there.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/application.h"
#include "capture/kept_texts.h"
#include "platform/fake/fake_platform.h"

namespace {

using capsmith::ClipboardText;
using capsmith::KeptFileContent;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "kept_fuzz: check failed: %s\n", what);
  std::abort();
}

std::string Encode(const KeptFileContent& content) {
  std::string file(capsmith::kKeptSignature);
  for (const ClipboardText& t : content.Texts) {
    file += capsmith::KeptEntryHeader(t) + t.Bytes + "\r\n";
    if (!t.Utf8.empty()) file += t.Utf8 + "\r\n";
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const KeptFileContent read = capsmith::DecodeKeptFile(bytes);
  Check(read.Ours == (bytes.substr(0, capsmith::kKeptSignature.size()) == capsmith::kKeptSignature),
        "a file was taken for ours or not against its signature");
  if (!read.Ours) {
    Check(read.Texts.empty(), "texts were read from a file that is not ours");
    return 0;
  }
  std::size_t held = 0;
  for (const ClipboardText& t : read.Texts) held += t.Bytes.size();
  Check(held <= size, "more text was read than the file holds");

  const std::string again = Encode(read);
  const KeptFileContent reread = capsmith::DecodeKeptFile(again);
  Check(reread.Ours && !reread.Damaged, "what was read does not go back out whole");
  Check(reread.Texts.size() == read.Texts.size(), "a round trip changed the number of texts");
  for (std::size_t i = 0; i < read.Texts.size(); ++i)
    Check(reread.Texts[i] == read.Texts[i] && reread.Texts[i].Lost == read.Texts[i].Lost,
          "a round trip changed a text");

  // Start-up with the file beside the program: the first tick writes the texts to the
  // text file in order (each followed by CR LF) and removes the keeping file.
  capsmith::FakeSystem fake("/caps", '/');
  capsmith::FakeFileSystem& files = *fake.Files;
  files.Put("/caps/xcapt32.kept.txt", std::string(bytes));
  capsmith::Application app(fake.Take());
  app.Form_Load();
  app.Timer1_Timer();
  std::string expected;
  for (const ClipboardText& t : read.Texts) expected += t.Bytes + "\r\n";
  Check(files.Content("/caps/screen.TXT") == expected, "the text file did not get the kept texts in order");
  Check(!files.Exists("/caps/xcapt32.kept.txt"), "the keeping file stayed after its texts were written");
  return 0;
}
