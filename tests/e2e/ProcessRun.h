#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <stdexcept>

class QProcess;

// A failure of the harness itself (a helper process that would not start,
// an admin command that failed); the test ends with its message.
class HarnessError : public std::runtime_error
{
public:
    explicit HarnessError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

struct ProcessResult
{
    int exitCode = -1;
    bool crashed = false;  // ended by a signal
    bool timedOut = false; // killed after the timeout
    QByteArray out;
    QByteArray err;

    bool ok() const { return !crashed && !timedOut && exitCode == 0; }
    // One line for failure messages: exit code and standard error.
    QString describe() const;
};

// How a started process joins process groups: a group of its own (0) or
// the group of that id, so that one kill(-group) ends it with the rest.
struct ProcessOptions
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString workingDirectory;
    QByteArray input;
    int timeoutMs = 60'000;
    qint64 processGroup = -1; // -1: the test's own group
};

// Runs program to its end or to the timeout (then it is killed).
ProcessResult runProcess(const QString &program, const QStringList &arguments,
                         const ProcessOptions &options = {});

// Sets up a QProcess so that its child joins that process group (none
// when processGroup is below 0).
void joinProcessGroup(QProcess &process, qint64 processGroup);

// Ends a process group whose leader is process: SIGTERM to the group, so
// that servers clean up after themselves, then SIGKILL to what is left.
void endProcessGroup(QProcess &leader, qint64 processGroup);
