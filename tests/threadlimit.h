#ifndef CHROMAPLANE_TESTS_THREADLIMIT_H
#define CHROMAPLANE_TESTS_THREADLIMIT_H

// A process in which no new thread can start, as under a limit on processes: RLIMIT_NPROC at
// 0. The limit does not bind root, so a root process first becomes nobody. Only for a child
// process that ends with _exit: it cannot give the user back.

#include <grp.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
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

// A copy of a program that the user a root process becomes can run: the build folder may sit
// where only root can enter, as root's home folder does on Debian. The copy lives in a fresh
// folder under /tmp, open to every user, and goes with the object. The program must need no
// file beside it.
class CopyForAnyUser {
 public:
  explicit CopyForAnyUser(const std::string& program) {
    char pattern[] = "/tmp/chromaplane-program-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    copy_ = folder_ + "/" + program.substr(program.rfind('/') + 1);
    {
      std::ifstream in(program, std::ios::binary);
      std::ofstream out(copy_, std::ios::binary);
      out << in.rdbuf();
      if (!in || !out) return;
    }
    if (chmod(copy_.c_str(), 0755) == 0 && chmod(folder_.c_str(), 0755) == 0) path_ = copy_;
  }
  ~CopyForAnyUser() {
    if (folder_.empty()) return;
    unlink(copy_.c_str());
    rmdir(folder_.c_str());
  }
  CopyForAnyUser(const CopyForAnyUser&) = delete;
  CopyForAnyUser& operator=(const CopyForAnyUser&) = delete;

  // The copy's path; empty when it could not be made.
  const std::string& Path() const { return path_; }

 private:
  std::string folder_;
  std::string copy_;
  std::string path_;
};

#endif
