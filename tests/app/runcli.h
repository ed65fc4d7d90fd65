#ifndef CHROMAPLANE_TESTS_APP_RUNCLI_H
#define CHROMAPLANE_TESTS_APP_RUNCLI_H

// Runs the command-line tool (CHROMAPLANE_CLI, defined by the test's target) with args, in dir
// when one is given; its exit status, or -1 when it did not exit.

#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

inline int RunCli(const QStringList& args, const QString& dir = QString()) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!dir.isEmpty() && chdir(dir.toLocal8Bit().constData()) != 0) _exit(127);
    std::vector<QByteArray> bytes{QByteArray(CHROMAPLANE_CLI)};
    for (const QString& a : args) bytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    execv(CHROMAPLANE_CLI, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif
