// A system out of threads, for one thread: pthread_create fails with EAGAIN
// on its N-th call in the process, N counted from 1 and read from
// REFUSE_THREAD_AT (unset or 0: never), and passes every other call on.
// When THREAD_LOG names a file, each call appends "N created OBJECT" or
// "N refused OBJECT" to it, OBJECT being the file name of the program or
// library that asked (the first caller outside the C++ runtime, whose
// std::thread calls on behalf of its user), so that a test can tell how many
// threads a run asked for and whose they were.
//
// Preloaded into a program (LD_PRELOAD) it counts the threads of every
// library there too. Linked into a test program it takes the place of the C
// library's function for that program alone, which can then ask how many
// calls came so far (refuse_thread_calls) and set REFUSE_THREAD_AT itself.

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

using CreateThread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<long> calls{0};

// The frames of this shim's own file and of the C++ runtime are skipped
// (linked into a test program, the shim cannot name its caller).
const char* caller_object() {
  Dl_info own{};
  dladdr(reinterpret_cast<void*>(&caller_object), &own);
  void* frames[12];
  const int depth = backtrace(frames, 12);
  for (int i = 0; i < depth; ++i) {
    Dl_info info{};
    if (dladdr(frames[i], &info) == 0 || info.dli_fname == nullptr || info.dli_fbase == own.dli_fbase)
      continue;
    const char* slash = std::strrchr(info.dli_fname, '/');
    const char* name = slash != nullptr ? slash + 1 : info.dli_fname;
    if (std::strncmp(name, "libstdc++", 9) != 0) return name;
  }
  return "unknown";
}

void log_call(long call, bool refused) {
  const char* path = std::getenv("THREAD_LOG");
  if (path == nullptr || *path == '\0') return;
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[320];
  const int length =
      std::snprintf(line, sizeof line, "%ld %s %s\n", call, refused ? "refused" : "created", caller_object());
  // One write per line with O_APPEND: lines from several threads do not mix.
  if (length > 0) {
    [[maybe_unused]] const ssize_t written = ::write(fd, line, static_cast<std::size_t>(length));
  }
  ::close(fd);
}

}  // namespace

// The parameters keep the C library's names, which are reserved ones.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" int pthread_create(pthread_t* __newthread, const pthread_attr_t* __attr,
                              void* (*__start_routine)(void*), void* __arg) {
  static const auto next = reinterpret_cast<CreateThread>(dlsym(RTLD_NEXT, "pthread_create"));
  const long call = calls.fetch_add(1) + 1;
  const char* refuse_at = std::getenv("REFUSE_THREAD_AT");
  const bool refused = refuse_at != nullptr && std::atol(refuse_at) == call;
  log_call(call, refused);
  if (refused) return EAGAIN;
  if (next == nullptr) return ENOSYS;
  return next(__newthread, __attr, __start_routine, __arg);
}
// NOLINTEND(bugprone-reserved-identifier)

extern "C" long refuse_thread_calls() { return calls.load(); }
