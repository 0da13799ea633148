/*
 * Drives the bridge and trovale as real processes against a private INN server and compares what
 * arrives with what was fed. A test feeds numbered articles, starts the bridge, runs trovale and
 * then has the source and target groups read back over NNTP and matched by body and Subject. The
 * server has to run before articles are fed or groups compared. Trouble with the setup throws
 * HarnessError, while a wrong copy is recorded as a test failure.
 */
#include "InnE2eTest.h"

#include "BusServerStart.h"

#include <QDBusConnectionInterface>
#include <QFile>

namespace {
constexpr int BridgeStartTimeoutMs = 20'000;
} // namespace

// The bridge ends first, so that the log printed for a failed test holds its last lines. The
// server itself is stopped by the destructor of m_inn.
void InnE2eTest::TearDown()
{
    stopBridge();
    if (HasFailure()) {
        m_inn.keepFolder();
        std::fprintf(stderr, "kept INN's folder: %s\n--- bridge\n%s\n%s\n", qPrintable(m_inn.dir()),
                     qPrintable(bridgeLog()), qPrintable(m_inn.log()));
    }
    E2eTest::TearDown();
}

QByteArray InnE2eTest::sourceArticle(const QByteArray &group, int number, const QByteArray &body)
{
    const QByteArray n = QByteArray::number(number);
    return "Path: quelle.example.org!not-for-mail\r\n"
           "From: J\xf6rg \xc4rmel <joerg@example.org>\r\n"
           "Newsgroups: " + group + "\r\n"
           "Subject: Beitrag " + n + " in " + group + " \xfc\xe4\r\n"
           "Message-ID: <" + n + "." + group + "@quelle.example.org>\r\n"
           "Date: Mon, 6 Jan 2020 10:00:00 +0100\r\n"
           "\r\n"
           "Beitrag " + n + " in " + group + "\r\n"
           + (body.isEmpty() ? QByteArray(".\r\n..\r\n.Punkt am Anfang\r\nGr\xfc\xdf" "e \xe4\xf6\xfc\r\n") : body);
}

void InnE2eTest::feedSource(const QByteArray &group, int articles)
{
    for (int n = 1; n <= articles; ++n)
        m_inn.feed(sourceArticle(group, n));
}

QString InnE2eTest::writeBridgeConfig(const QByteArray &extraLines)
{
    QFile file(bridgeConfigPath());
    const QByteArray text = "host = " + m_inn.host().toLatin1() + "\nport = " + QByteArray::number(m_inn.port()) + '\n'
                            + extraLines;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        throw HarnessError(QStringLiteral("cannot write %1").arg(bridgeConfigPath()));
    return bridgeConfigPath();
}

void InnE2eTest::startBridge()
{
    // A file the test wrote before stays, for example one whose port leads to an ArticleGate.
    if (!QFile::exists(bridgeConfigPath()))
        writeBridgeConfig();
    startBridge(m_bridge, baseEnvironment(), optionsFor(baseEnvironment(), 0).processGroup,
                path(QStringLiteral("bridge.log")));
}

void InnE2eTest::startBridge(QProcess &bridge, const QProcessEnvironment &environment, qint64 processGroup,
                             const QString &log)
{
    bridge.setProgram(buildBinDir() + QStringLiteral("/tessaro-nntp"));
    bridge.setArguments({QStringLiteral("--config"), bridgeConfigPath(), QStringLiteral("serve")});
    bridge.setProcessEnvironment(environment);
    bridge.setStandardOutputFile(log, QIODevice::Append);
    bridge.setStandardErrorFile(log, QIODevice::Append);
    // An empty answer means the bridge is ready; any other text says why it is not.
    const QString notReady = startBusServer(bridge, processGroup, BridgeStartTimeoutMs);
    if (!notReady.isEmpty())
        throw HarnessError(QStringLiteral("%1:\n%2").arg(notReady, bridgeLog()));
}

void InnE2eTest::stopBridge()
{
    if (m_bridge.state() == QProcess::NotRunning)
        return;
    m_bridge.terminate();
    if (!m_bridge.waitForFinished(5'000)) {
        m_bridge.kill();
        m_bridge.waitForFinished();
    }
}

QString InnE2eTest::bridgeLog() const
{
    QFile file(path(QStringLiteral("bridge.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(8000)) : QString();
}

void InnE2eTest::startTrovale(QProcess &process)
{
    startTrovale(process, trovale(), trovaleEnvironment(), optionsFor(baseEnvironment(), 0).processGroup);
}

void InnE2eTest::startTrovale(QProcess &process, const TrovaleCopy &copy, const QProcessEnvironment &environment,
                              qint64 processGroup)
{
    process.setProgram(copy.executable());
    process.setWorkingDirectory(copy.dir());
    process.setProcessEnvironment(environment);
    joinProcessGroup(process, processGroup);
    process.start();
    if (!process.waitForStarted())
        throw HarnessError(QStringLiteral("cannot start trovale: %1").arg(process.errorString()));
}

InnE2eTest::TargetCheck InnE2eTest::checkTarget(const QByteArray &target, const QByteArrayList &sources) const
{
    TargetCheck check;
    QHash<QByteArray, QByteArray> subjects;
    NntpSession reader = m_inn.reader();
    for (const QByteArray &source : sources) {
        for (const QByteArray &text : InnServer::articles(reader, source)) {
            // An article crossposted to three sources is read three times but has one body, so it
            // makes one entry and one copy is expected.
            check.counts.insert(NntpSession::bodyOf(text), 0);
            subjects.insert(NntpSession::bodyOf(text), NntpSession::header(text, "Subject"));
        }
    }
    for (const QByteArray &text : InnServer::articles(reader, target)) {
        const QByteArray body = NntpSession::bodyOf(text);
        auto it = check.counts.find(body);
        // A copy with a known body but another Subject counts as a stranger and leaves that body
        // at 0, so it is reported as missing too.
        if (it == check.counts.end() || subjects.value(body) != NntpSession::header(text, "Subject"))
            ++check.strangers;
        else
            ++*it;
    }
    return check;
}

void InnE2eTest::expectExactCopy(const QByteArray &target, const QByteArrayList &sources) const
{
    const TargetCheck check = checkTarget(target, sources);
    EXPECT_EQ(check.strangers, 0) << target.toStdString();
    int missing = 0;
    int twice = 0;
    for (auto it = check.counts.cbegin(); it != check.counts.cend(); ++it) {
        missing += it.value() == 0;
        twice += it.value() > 1;
    }
    EXPECT_EQ(missing, 0) << target.toStdString() << ": source articles missing";
    EXPECT_EQ(twice, 0) << target.toStdString() << ": source articles held more than once";
    // Without this, sources that yielded no article would pass, as both sums stay 0.
    EXPECT_FALSE(check.counts.isEmpty()) << target.toStdString();
}
