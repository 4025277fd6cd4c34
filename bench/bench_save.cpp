// Saving a 3840 x 2160 32-bit screenshot as the save stage does it (the file header and the
// picture, one whole-file write, on disk when it returns), timed against a plain write()
// + fdatasync() of the same bytes into a new file of the same directory in the same
// iteration, so the ratio does not depend on the disk of the day. And one text append as
// the text stage does it (open for appending, write, close: on disk when Write returns)
// against open(O_APPEND) + write() + fdatasync() + close(), also in the same iteration.
//
// The directory is $CAPSMITH_BENCH_DIR, else $TMPDIR, else /tmp: a real disk, where a sync
// costs what it costs (on tmpfs it costs nothing).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "capture/dib.h"

#if CAPSMITH_BENCH_POSIX_FILE_SYSTEM
#include "platform/qt/qt_backend.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kWidth = 3840;
constexpr std::int32_t kHeight = 2160;

std::string BenchDirectory() {
  for (const char* name : {"CAPSMITH_BENCH_DIR", "TMPDIR"})
    if (const char* dir = std::getenv(name); dir && *dir) return dir;
  return "/tmp";
}

std::string BenchPath(const char* leaf) {
  return BenchDirectory() + "/capsmith-bench-" + std::to_string(::getpid()) + "-" + leaf;
}

void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A bottom-up 32-bit BI_RGB screenshot; the pixels are not all alike, as a screen is not.
const capsmith::Dib& Screenshot() {
  static const capsmith::Dib picture = [] {
    const std::size_t pixels = static_cast<std::size_t>(kWidth) * kHeight * 4;
    std::string packed(40 + pixels, '\0');
    PutU32(packed, 0, 40);
    PutU32(packed, 4, kWidth);
    PutU32(packed, 8, kHeight);
    packed[12] = 1;   // planes
    packed[14] = 32;  // bits per pixel
    PutU32(packed, 20, static_cast<std::uint32_t>(pixels));
    std::uint32_t x = 2463534242u;
    for (std::size_t i = 40; i < packed.size(); i += 4) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      PutU32(packed, i, x & 0x00FFFFFF);
    }
    std::string why;
    auto dib = capsmith::Dib::FromPacked(packed, &why);
    if (!dib) {
      std::fprintf(stderr, "bench_save: test picture refused: %s\n", why.c_str());
      std::exit(2);
    }
    return *std::move(dib);
  }();
  return picture;
}

// The floor: the least a program can do to put these bytes in a new file (and, with
// sync, on disk).
bool PlainWrite(const std::string& path, std::string_view bytes, bool sync) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    ok = n > 0;
    if (ok) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (ok && sync) ok = ::fdatasync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

#if CAPSMITH_BENCH_POSIX_FILE_SYSTEM
constexpr const char* kSaveLabel = "BmpFileHeader + PosixFileSystem::WriteWhole";
#else
constexpr const char* kSaveLabel = "EncodeBmp + plain write (PosixFileSystem needs the qt backend)";
#endif

bool Save(const std::string& path) {
#if CAPSMITH_BENCH_POSIX_FILE_SYSTEM
  // As the save stage does it: the file header, then the picture where it lies.
  static const std::unique_ptr<capsmith::FileSystem> files = capsmith::MakeQtFileSystem();
  const capsmith::Dib& picture = Screenshot();
  return files->WriteWhole(path, {capsmith::BmpFileHeader(picture), picture.Packed()}).Ok();
#else
  const std::string file = capsmith::EncodeBmp(Screenshot());
  return PlainWrite(path, file, false);
#endif
}

// Iteration time is the save; the floors are timed in the same iteration and reported
// as counters: ratio = save / (plain write + fdatasync), ratio_nosync = save / plain write.
void BM_SaveScreenshot(benchmark::State& state) {
  const std::string& packed = Screenshot().Packed();
  const std::string bytes(14 + packed.size(), 'x');  // what the saved file holds
  const std::string savePath = BenchPath("save.BMP");
  const std::string plainPath = BenchPath("plain.BMP");
  double save = 0, plain = 0, plainSync = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const bool saved = Save(savePath);
    const auto t1 = Clock::now();
    const bool synced = PlainWrite(plainPath, bytes, true);
    const auto t2 = Clock::now();
    ::unlink(plainPath.c_str());
    const auto t3 = Clock::now();
    const bool wrote = PlainWrite(plainPath, bytes, false);
    const auto t4 = Clock::now();
    if (!saved || !wrote || !synced) {
      state.SkipWithError(("cannot write in " + BenchDirectory()).c_str());
      break;
    }
    // A new file every time, as a numbered series makes them.
    ::unlink(savePath.c_str());
    ::unlink(plainPath.c_str());
    state.SetIterationTime(Seconds(t1 - t0));
    save += Seconds(t1 - t0);
    plainSync += Seconds(t2 - t1);
    plain += Seconds(t4 - t3);
  }
  ::unlink(savePath.c_str());
  ::unlink(plainPath.c_str());
  const double n = static_cast<double>(state.iterations());
  if (n == 0 || plain == 0 || plainSync == 0) return;
  state.counters["save_ms"] = save / n * 1e3;
  state.counters["write_fdatasync_ms"] = plainSync / n * 1e3;
  state.counters["write_ms"] = plain / n * 1e3;
  state.counters["ratio"] = save / plainSync;
  state.counters["ratio_nosync"] = save / plain;
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.SetLabel(kSaveLabel);
}
BENCHMARK(BM_SaveScreenshot)->UseManualTime()->Unit(benchmark::kMillisecond);

// EncodeBmp alone: how much of the save is building the file in memory.
void BM_EncodeBmp(benchmark::State& state) {
  Screenshot();
  for (auto _ : state) benchmark::DoNotOptimize(capsmith::EncodeBmp(Screenshot()));
}
BENCHMARK(BM_EncodeBmp)->Unit(benchmark::kMillisecond);

const std::string kCapturedText = "A line of text copied from somewhere else\r\n";

// The floor of one capture's append: open(O_APPEND), write(), fdatasync(), close().
bool PlainAppend(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool ok =
      ::write(fd, kCapturedText.data(), kCapturedText.size()) == static_cast<ssize_t>(kCapturedText.size()) &&
      ::fdatasync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

#if CAPSMITH_BENCH_POSIX_FILE_SYSTEM
// One capture's append through the program's file system (OpenAppend, Write, Close), and
// the floor into another file of the same directory, in the same iteration: ratio =
// append / floor. Iteration time is the append.
void BM_TextAppend(benchmark::State& state) {
  const std::unique_ptr<capsmith::FileSystem> files = capsmith::MakeQtFileSystem();
  const std::string path = BenchPath("screen.TXT");
  const std::string plainPath = BenchPath("plain.TXT");
  double append = 0, plain = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::unique_ptr<capsmith::OpenFile> file;
    const bool appended =
        files->OpenAppend(path, file).Ok() && file->Write(kCapturedText).Ok() && file->Close().Ok();
    const auto t1 = Clock::now();
    const bool floor = PlainAppend(plainPath);
    const auto t2 = Clock::now();
    if (!appended || !floor) {
      state.SkipWithError("cannot append");
      break;
    }
    state.SetIterationTime(Seconds(t1 - t0));
    append += Seconds(t1 - t0);
    plain += Seconds(t2 - t1);
  }
  ::unlink(path.c_str());
  ::unlink(plainPath.c_str());
  const double n = static_cast<double>(state.iterations());
  if (n == 0 || plain == 0) return;
  state.counters["append_us"] = append / n * 1e6;
  state.counters["floor_us"] = plain / n * 1e6;
  state.counters["ratio"] = append / plain;
  state.SetLabel("PosixFileSystem OpenAppend + Write + Close");
}
BENCHMARK(BM_TextAppend)->UseManualTime()->Unit(benchmark::kMicrosecond);
#else
// Without the program's file system, only the floor.
void BM_TextAppendPlain(benchmark::State& state) {
  const std::string path = BenchPath("plain.TXT");
  for (auto _ : state) {
    if (!PlainAppend(path)) {
      state.SkipWithError("cannot append");
      break;
    }
  }
  ::unlink(path.c_str());
}
BENCHMARK(BM_TextAppendPlain)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
