/*
 * Runs helper programs to their end and handles process groups for long-lived ones.
 * joinProcessGroup() has to be called before start(), and endProcessGroup() later signals the
 * group by its id.
 */
#include "ProcessRun.h"

#include <QProcess>

#include <csignal>
#include <unistd.h>

QString ProcessResult::describe() const
{
    QString state = timedOut  ? QStringLiteral("timed out")
                    : crashed ? QStringLiteral("crashed")
                              : QStringLiteral("exit code %1").arg(exitCode);
    return state + QStringLiteral(", stderr: ") + QString::fromLocal8Bit(err);
}

void joinProcessGroup(QProcess &process, qint64 processGroup)
{
    if (processGroup < 0)
        return;
    // Runs in the child before the program is loaded, so whatever the program starts inherits the
    // group; 0 makes the child the leader.
    process.setChildProcessModifier([processGroup] { ::setpgid(0, pid_t(processGroup)); });
}

void endProcessGroup(QProcess &leader, qint64 processGroup)
{
    // Negated, 0 would signal the caller's own group and -1 would become process 1.
    if (processGroup <= 0)
        return;
    ::kill(-pid_t(processGroup), SIGTERM);
    if (leader.state() != QProcess::NotRunning && !leader.waitForFinished(3'000))
        leader.kill();
    ::kill(-pid_t(processGroup), SIGKILL);
    leader.waitForFinished();
}

ProcessResult runProcess(const QString &program, const QStringList &arguments,
                         const ProcessOptions &options)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(options.environment);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    joinProcessGroup(process, options.processGroup);
    process.start();
    if (!process.waitForStarted())
        throw HarnessError(QStringLiteral("cannot start %1: %2").arg(program, process.errorString()));
    if (!options.input.isEmpty())
        process.write(options.input);
    // Programs that read standard input to its end would otherwise wait until the timeout.
    process.closeWriteChannel();

    ProcessResult result;
    if (!process.waitForFinished(options.timeoutMs)) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished();
    }
    // QProcess reports the kill above as a crash too, so a timeout is ruled out first.
    result.crashed = !result.timedOut && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}
