// The Linux program's command line: what each command line leads to, what is printed where,
// and a standard output that cannot take the answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/qt/qt_command_line.h"

namespace capsmith {
namespace {

using Action = CommandLine::Action;

// One row of the table below. InMessage is compared only when Expected is Refuse, so the other
// rows carry an empty string there.
struct LineCase {
  std::vector<const char*> Args;  // after the program's name
  Action Expected;
  const char* InMessage;  // a part of the refusal, for Refuse
};

class ReadCommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadCommandLineTest, TheFirstDecisiveArgumentDecides) {
  const LineCase& c = GetParam();
  // The refusals are expected to begin with the bare "xcapt32: " although argv[0] holds a full
  // path here, so the path must not show up in that prefix.
  std::vector<const char*> argv{"/usr/bin/xcapt32"};
  argv.insert(argv.end(), c.Args.begin(), c.Args.end());
  const CommandLine line = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(line.What, c.Expected);
  if (c.Expected == Action::Refuse) {
    EXPECT_NE(line.Message.find(c.InMessage), std::string::npos) << line.Message;
    // rfind with position 0 can match only at the very start, so this is a starts-with test; a
    // prefix found further on does not count.
    EXPECT_EQ(line.Message.rfind("xcapt32: ", 0), 0u) << line.Message;
    EXPECT_NE(line.Message.find("Try 'xcapt32 --help'"), std::string::npos) << line.Message;
    EXPECT_EQ(line.Message.back(), '\n');
  } else {
    EXPECT_TRUE(line.Message.empty());
  }
}

// Reading stops at the first argument that settles the matter: "--version --bogus" answers the
// version and never complains, while "--bogus --help" is refused. Short options are not bundled,
// so "-hV" is unknown as a whole. A lone "--" settles nothing and the program runs, but it turns
// what follows into a plain argument: "-- --help" is refused with "was given '--help'" instead of
// printing the help. Cases are named by their index, so a row put in the middle renames those
// after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadCommandLineTest,
    ::testing::Values(LineCase{{}, Action::Run, ""}, LineCase{{"--help"}, Action::Help, ""},
                      LineCase{{"-h"}, Action::Help, ""}, LineCase{{"--version"}, Action::Version, ""},
                      LineCase{{"-V"}, Action::Version, ""},
                      LineCase{{"--version", "--bogus"}, Action::Version, ""},
                      LineCase{{"--help", "--version"}, Action::Help, ""},
                      LineCase{{"--bogus", "--help"}, Action::Refuse, "unknown option '--bogus'"},
                      LineCase{{"--help=yes"}, Action::Refuse, "unknown option '--help=yes'"},
                      LineCase{{"-hV"}, Action::Refuse, "unknown option '-hV'"},
                      LineCase{{"-v"}, Action::Refuse, "unknown option '-v'"},
                      // Qt's own options are not passed on: nothing but the two is taken.
                      LineCase{{"-platform", "wayland"}, Action::Refuse, "unknown option '-platform'"},
                      LineCase{{"-display", ":0"}, Action::Refuse, "unknown option '-display'"},
                      LineCase{{"screen.TXT"}, Action::Refuse, "was given 'screen.TXT'"},
                      LineCase{{"-"}, Action::Refuse, "was given '-'"},
                      LineCase{{""}, Action::Refuse, "was given ''"}, LineCase{{"--"}, Action::Run, ""},
                      LineCase{{"--", "--help"}, Action::Refuse, "was given '--help'"},
                      LineCase{{"--\x1b[2J"}, Action::Refuse, "unknown option '--\\x1b[2J'"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// What AnswerCommandLine wrote on each stream, and its status.
struct Answer {
  // As the tests below expect it: 0 when the answer was printed, 1 when standard output failed, 2
  // for a refused command line, and -1 when nothing was answered and the program is to run.
  int Status;
  std::string Out;
  std::string Err;
};

// Takes the stream over: it is closed here, which also deletes a file made by tmpfile, so each
// stream can be read back only once. The rewind is needed because writing left the position at the
// end, and because stdio wants a repositioning between writing and reading.
std::string ReadBack(std::FILE* stream) {
  std::string text;
  std::rewind(stream);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
  std::fclose(stream);
  return text;
}

// The arguments come by value so that the program's name can be put in front of them; an empty
// list thus still gives an argument count of 1.
Answer AnswerFor(std::vector<const char*> args, const UsageFacts& facts = {}) {
  args.insert(args.begin(), "xcapt32");
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Answer answer;
  answer.Status =
      AnswerCommandLine(ReadCommandLine(static_cast<int>(args.size()), args.data()), facts, out, err);
  answer.Out = ReadBack(out);
  answer.Err = ReadBack(err);
  return answer;
}

// Each line of a text fits a terminal of 80 columns.
void ExpectLinesFit(const std::string& text) {
  // The newline itself is not counted: in "ab\ncd\n" the first line runs from 0 to 2 and the next
  // starts at 3. Text after the last newline is not measured, and the length is in bytes, which
  // equals columns only for ASCII.
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
}

TEST(AnswerCommandLine, HelpSaysWhereTheFilesGoOnStandardOutput) {
  struct LayoutCase {
    UsageFacts Facts;
    const char* Folder;
    const char* Rule;
    const char* Manual;
  };
  // An installed program with a folder, an installed one for which no folder could be chosen, and
  // a portable one. The portable path has a space in it, and the help must print it as it is.
  const LayoutCase cases[] = {
      {InstalledFacts("/home/ann/.local/share/capsmith"), "/home/ann/.local/share/capsmith",
       "$XDG_DATA_HOME/capsmith, by default ~/.local/share/capsmith", "man xcapt32"},
      {InstalledFacts(""), "(none: neither XDG_DATA_HOME nor HOME", "~/.local/share/capsmith", "man xcapt32"},
      {PortableFacts("/opt/my apps/xcapt32"), "/opt/my apps/xcapt32", "the program's own folder",
       "man -l xcapt32.1"},
  };
  for (const LayoutCase& c : cases) {
    const Answer answer = AnswerFor({"--help"}, c.Facts);
    EXPECT_EQ(answer.Status, 0);
    EXPECT_TRUE(answer.Err.empty());
    EXPECT_EQ(answer.Out.rfind("Usage: xcapt32 [--help | --version]\n", 0), 0u) << answer.Out;
    EXPECT_NE(answer.Out.find(std::string("in this folder:\n  ") + c.Folder), std::string::npos)
        << answer.Out;
    for (const char* part :
         {c.Rule, c.Manual, "xcapt32.ini", "screen.TXT", "screen1.BMP", "-h, --help", "-V, --version"})
      EXPECT_NE(answer.Out.find(part), std::string::npos) << part << " in " << answer.Out;
    ExpectLinesFit(answer.Out);
  }
}

TEST(AnswerCommandLine, VersionIsTheProgramsNameAndVersionOnOneLine) {
  const Answer answer = AnswerFor({"-V"});
  EXPECT_EQ(answer.Status, 0);
  EXPECT_EQ(answer.Out, "xcapt32 (Capsmith and NT) Ver 6.10\n");
  EXPECT_TRUE(answer.Err.empty());
}

TEST(AnswerCommandLine, AWrongArgumentIsRefusedOnStandardErrorWithStatusTwo) {
  const Answer answer = AnswerFor({"--frobnicate"});
  EXPECT_EQ(answer.Status, 2);
  EXPECT_TRUE(answer.Out.empty());
  // The whole text is compared, so a refusal is exactly these two lines, each with its newline.
  EXPECT_EQ(answer.Err,
            "xcapt32: unknown option '--frobnicate'\nTry 'xcapt32 --help' for more information.\n");
}

TEST(AnswerCommandLine, NoArgumentsRunTheProgramAndPrintNothing) {
  const Answer answer = AnswerFor({});
  EXPECT_EQ(answer.Status, -1);
  EXPECT_TRUE(answer.Out.empty());
  EXPECT_TRUE(answer.Err.empty());
}

TEST(AnswerCommandLine, AStandardOutputThatCannotTakeTheAnswerFailsAndSaysWhy) {
  for (const char* option : {"--help", "--version"}) {
    // Every write to /dev/full fails with ENOSPC, but stdio keeps a short text such as the version
    // line in its buffer. The failure therefore appears only when the stream is flushed, which has
    // to happen before AnswerCommandLine returns its status; the fclose below would be too late.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::FILE* err = std::tmpfile();
    std::vector<const char*> argv{"xcapt32", option};
    const int status = AnswerCommandLine(ReadCommandLine(2, argv.data()), {}, full, err);
    std::fclose(full);
    EXPECT_EQ(status, 1) << option;
    EXPECT_EQ(ReadBack(err), "xcapt32: cannot write to standard output: No space left on device\n") << option;
  }
}

TEST(Shown, ControlBytesAreShownAsEscapesAndTheRestAsItIs) {
  EXPECT_EQ(Shown("plain -x"), "plain -x");
  // The length is given explicitly: a, newline, b, tab, c, 0x7f and 0x01 make 7 bytes. Each
  // control byte becomes \x and two lowercase hex digits, so the newline and the b after it read
  // as "\x0ab".
  EXPECT_EQ(Shown(std::string("a\nb\tc\x7f\x01", 7)), "a\\x0ab\\x09c\\x7f\\x01");
  EXPECT_EQ(Shown("caf\xc3\xa9"), "caf\xc3\xa9");  // UTF-8 is the terminal's to show
}

}  // namespace
}  // namespace capsmith
