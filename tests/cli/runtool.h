#ifndef CHROMAPLANE_TESTS_CLI_RUNTOOL_H
#define CHROMAPLANE_TESTS_CLI_RUNTOOL_H

// Runs chromaplane-cli as a separate process, as a script would, for the tests of its commands.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct Result {
  int status;  // -1 when a signal ended the tool
  std::string out;
  std::string err;
};

// How a run differs from a plain one: where stdout goes (a file of the folder's by default),
// what the child does to itself before it starts the tool, and which copy of the tool it
// starts (the built one by default).
struct RunOptions {
  std::string stdoutPath;
  std::function<void()> inChild;
  std::string program;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the tool with args in folder, which also keeps what it writes to stdout and stderr
// until they are read back.
inline Result RunTool(const std::string& folder, const std::vector<std::string>& args,
                      const RunOptions& options = {}) {
  const std::string out = folder + "/.stdout", err = folder + "/.stderr";
  const std::string stdoutPath = options.stdoutPath.empty() ? out : options.stdoutPath;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    if (!freopen(stdoutPath.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    if (options.inChild) options.inChild();
    const char* program = options.program.empty() ? CHROMAPLANE_CLI : options.program.c_str();
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}

#endif
