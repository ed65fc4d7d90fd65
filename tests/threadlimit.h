#ifndef CHROMAPLANE_TESTS_THREADLIMIT_H
#define CHROMAPLANE_TESTS_THREADLIMIT_H

// A process in which no new thread can start, as under a limit on processes: RLIMIT_NPROC at
// 0. The limit does not bind root, so a root process first becomes nobody. Only for a child
// process that ends with _exit: it cannot give the user back.

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <thread>

// Forbids new threads in this process; true when a thread then indeed cannot start.
inline bool ForbidNewThreads() {
  if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
    return false;
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_NPROC, &none) != 0) return false;
  try {
    std::thread probe([] {});
    probe.join();
    return false;
  } catch (const std::system_error&) {
    return true;
  }
}

// Whether ForbidNewThreads works on this machine, tried in a child process.
inline bool CanForbidNewThreads() {
  const pid_t pid = fork();
  if (pid == 0) _exit(ForbidNewThreads() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif
