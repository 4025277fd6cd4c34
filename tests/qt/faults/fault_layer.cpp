// A fault layer under the calls that put data on disk: write (and pwrite), fdatasync,
// fsync, close and rename (and renameat), for files and folders under one folder. It
// fails the Nth call of one kind there with EIO, after the ones before it succeeded,
// and passes every other call on. Loaded with LD_PRELOAD into the real program, or
// linked into a test program, where it comes before the C library.
//
//   CAPSMITH_FAULT=KIND:N:FOLDER      in the environment, read at load time, or
//   capsmith_faults_arm(KIND, N, FOLDER) from a test (N = 0 disarms).
//
// A failed close still closes the descriptor, as Linux does; the others do nothing. Armed
// from the environment, it says on standard error which call it failed.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" void capsmith_faults_arm(const char* kind, int nth, const char* folder);

namespace {

enum Kind { kWrite, kFdatasync, kFsync, kClose, kRename, kKinds };
const char* const kNames[kKinds] = {"write", "fdatasync", "fsync", "close", "rename"};

pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
int ArmedKind = -1;
int ArmedNth = 0;
char Folder[4096];
int Seen[kKinds];
int Failed = 0;
// What the first calls of each kind were made on, for a test to pick the one to fail.
constexpr int kKept = 256;
char Paths[kKinds][kKept][4096];

template <class Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The path of the call being looked at (one thread at a time looks, under Lock).
thread_local char Current[4096];

bool Under(const char* path) {
  std::snprintf(Current, sizeof Current, "%s", path);
  const std::size_t n = std::strlen(Folder);
  return n > 0 && std::strncmp(path, Folder, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

bool FdUnder(int fd) {
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return Under(path);
}

bool AtUnder(int dir, const char* name) {
  if (name[0] == '/') return Under(name);
  char path[4096];
  if (dir == AT_FDCWD) {
    if (!::getcwd(path, sizeof path)) return false;
  } else {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
  }
  std::strncat(path, "/", sizeof path - std::strlen(path) - 1);
  std::strncat(path, name, sizeof path - std::strlen(path) - 1);
  return Under(path);
}

// Counts a call of this kind under the folder; true when it is the one to fail.
bool ShouldFail(Kind kind, bool under) {
  if (!under) return false;
  pthread_mutex_lock(&Lock);
  if (Seen[kind] < kKept) std::snprintf(Paths[kind][Seen[kind]], sizeof Paths[kind][0], "%s", Current);
  const bool fail = ++Seen[kind] == ArmedNth && kind == ArmedKind;
  if (fail) Failed = 1;
  pthread_mutex_unlock(&Lock);
  // Said once, so that a test can tell the fault it armed did come.
  if (fail && std::getenv("CAPSMITH_FAULT"))
    std::fprintf(stderr, "fault layer: %s on %s failed\n", kNames[kind], Current);
  return fail;
}

bool Armed() {
  pthread_mutex_lock(&Lock);
  const bool armed = Folder[0] != '\0';
  pthread_mutex_unlock(&Lock);
  return armed;
}

int FailWithEio() {
  errno = EIO;
  return -1;
}

__attribute__((constructor)) void ReadEnvironment() {
  const char* spec = std::getenv("CAPSMITH_FAULT");
  if (!spec) return;
  char kind[32] = {};
  int nth = 0;
  char folder[4096] = {};
  if (std::sscanf(spec, "%31[^:]:%d:%4095[^\n]", kind, &nth, folder) == 3)
    capsmith_faults_arm(kind, nth, folder);
}

}  // namespace

extern "C" {

void capsmith_faults_arm(const char* kind, int nth, const char* folder) {
  pthread_mutex_lock(&Lock);
  ArmedKind = -1;
  for (int k = 0; k < kKinds; ++k)
    if (std::strcmp(kind, kNames[k]) == 0) ArmedKind = k;
  ArmedNth = nth;
  std::snprintf(Folder, sizeof Folder, "%s", nth > 0 ? folder : "");
  for (int& seen : Seen) seen = 0;
  Failed = 0;
  pthread_mutex_unlock(&Lock);
}

// Calls of this kind seen under the folder since it was armed.
int capsmith_faults_seen(const char* kind) {
  int seen = 0;
  pthread_mutex_lock(&Lock);
  for (int k = 0; k < kKinds; ++k)
    if (std::strcmp(kind, kNames[k]) == 0) seen = Seen[k];
  pthread_mutex_unlock(&Lock);
  return seen;
}

// The path the call of this kind number nth (from 1) was made on, or "".
const char* capsmith_faults_call(const char* kind, int nth) {
  const char* path = "";
  pthread_mutex_lock(&Lock);
  for (int k = 0; k < kKinds; ++k)
    if (std::strcmp(kind, kNames[k]) == 0 && nth >= 1 && nth <= Seen[k] && nth <= kKept)
      path = Paths[k][nth - 1];
  pthread_mutex_unlock(&Lock);
  return path;
}

// 1 once the armed call has failed.
int capsmith_faults_failed() {
  pthread_mutex_lock(&Lock);
  const int failed = Failed;
  pthread_mutex_unlock(&Lock);
  return failed;
}

ssize_t write(int fd, const void* data, size_t size) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (fd > 2 && Armed() && ShouldFail(kWrite, FdUnder(fd))) return FailWithEio();
  return next(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (fd > 2 && Armed() && ShouldFail(kWrite, FdUnder(fd))) return FailWithEio();
  return next(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (fd > 2 && Armed() && ShouldFail(kWrite, FdUnder(fd))) return FailWithEio();
  return next(fd, data, size, offset);
}

int fdatasync(int fd) {
  static const auto next = Next<int (*)(int)>("fdatasync");
  if (Armed() && ShouldFail(kFdatasync, FdUnder(fd))) return FailWithEio();
  return next(fd);
}

int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  if (Armed() && ShouldFail(kFsync, FdUnder(fd))) return FailWithEio();
  return next(fd);
}

int close(int fd) {
  static const auto next = Next<int (*)(int)>("close");
  const bool fail = fd > 2 && Armed() && ShouldFail(kClose, FdUnder(fd));
  const int closed = next(fd);
  return fail ? FailWithEio() : closed;
}

int rename(const char* from, const char* to) {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  if (Armed() && ShouldFail(kRename, AtUnder(AT_FDCWD, to))) return FailWithEio();
  return next(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  if (Armed() && ShouldFail(kRename, AtUnder(toDir, to))) return FailWithEio();
  return next(fromDir, from, toDir, to);
}

}  // extern "C"
