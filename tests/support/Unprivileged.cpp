/*
 * Runs test work under an ordinary user id by forking, dropping root in the child and sending the
 * answer back through a pipe. The exit code tells the parent whether those bytes are an answer or
 * an exception's message. The other helpers prepare files and command lines for the same user, and
 * without root they leave ownership and commands as they are.
 */
#include "support/Unprivileged.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <stdexcept>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
bool dropRoot()
{
    if (::geteuid() != 0)
        return true;
    // The order matters: groups go first and the user id last, because a process that has given up
    // user id 0 may no longer change its groups. Real, effective and saved ids are all set, so
    // none is left to return to root with.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(UnprivilegedUser, UnprivilegedUser, UnprivilegedUser) == 0
           && ::setresuid(UnprivilegedUser, UnprivilegedUser, UnprivilegedUser) == 0;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A pipe may take only part of the bytes, so the loop goes on from where the last write
        // stopped.
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Exit codes of the child beside 0.
constexpr int CannotDrop = 90;
// Also the code for an answer that could not be written back in full.
constexpr int Raised = 91;
} // namespace

QByteArray runUnprivileged(const std::function<QByteArray()> &work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("no fork");
    // The child works on a copy of the parent's memory: variables that work changes stay unchanged
    // in the parent, and only the returned bytes come back.
    if (child == 0) {
        ::close(channel[0]);
        if (!dropRoot())
            ::_exit(CannotDrop);
        QByteArray answer;
        int code = 0;
        try {
            answer = work();
        } catch (const std::exception &error) {
            answer = error.what();
            code = Raised;
        }
        // _exit: the parent's objects are not the child's to tear down.
        ::_exit(writeAll(channel[1], answer) ? code : Raised);
    }
    ::close(channel[1]);
    QByteArray answer;
    char buffer[4096];
    // Read to the end before waiting for the child: an answer larger than the pipe's buffer would
    // otherwise block the child in write while the parent blocks in waitpid. The end is seen only
    // because the parent has closed its own writing end.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            answer.append(buffer, got);
        else if (errno != EINTR)
            break;
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code, so this is tested before the code is read.
    if (!WIFEXITED(status))
        throw std::runtime_error("the unprivileged child died");
    if (WEXITSTATUS(status) == CannotDrop)
        throw std::runtime_error("the child could not become the unprivileged user");
    if (WEXITSTATUS(status) != 0)
        throw std::runtime_error("the unprivileged child raised: " + answer.toStdString());
    return answer;
}

void handToUnprivileged(const QString &path)
{
    if (::geteuid() != 0)
        return;
    const auto give = [](const QString &entry) {
        // lchown changes a symbolic link itself, not the file it points to, which may lie outside
        // path.
        if (::lchown(QFile::encodeName(entry).constData(), UnprivilegedUser, UnprivilegedUser) != 0)
            throw std::runtime_error("cannot give " + entry.toStdString() + " to the unprivileged user");
    };
    give(path);
    QDirIterator below(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (below.hasNext())
        give(below.next());
}

bool runsAsRoot()
{
    return ::geteuid() == 0;
}

QStringList unprivilegedCommand(const QString &program)
{
    if (!runsAsRoot())
        return {program};
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(UnprivilegedUser),
            QStringLiteral("--regid=%1").arg(UnprivilegedUser), QStringLiteral("--clear-groups"),
            QStringLiteral("--"), program};
}

QPair<QString, QStringList> unprivilegedRun(const QString &program, const QStringList &arguments)
{
    // As root the list becomes setpriv, its options, "--", program, arguments; the first entry is
    // split off as the program to start.
    QStringList command = unprivilegedCommand(program) + arguments;
    const QString first = command.takeFirst();
    return {first, command};
}

QString copyForUnprivileged(const QString &program, const QString &folder)
{
    const QFileDevice::Permissions everyoneEnters = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                    | QFile::ExeOther;
    const QString copy = folder + QLatin1Char('/') + QFileInfo(program).fileName();
    // QFile::copy does not overwrite, so a copy left by an earlier call has to go first.
    QFile::remove(copy);
    if (!QFile::setPermissions(folder, everyoneEnters) || !QFile::copy(program, copy)
        || !QFile::setPermissions(copy, everyoneEnters))
        return QString();
    return copy;
}
