#pragma once

#include "E2eTest.h"
#include "InnServer.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QProcess>

// End-to-end tests through the NNTP bridge: a private INN server, the
// bridge tessaro-nntp owning Tessaro.App on the test's private bus and
// talking to that server, and the real trovale. TearDown stops the bridge
// and the server; a failed test keeps both folders.
class InnE2eTest : public E2eTest
{
protected:
    void TearDown() override;

    InnServer &inn() { return m_inn; }

    // An article of a source group; its Message-ID and its body's first
    // line name group and number, so that every source article is unique.
    static QByteArray sourceArticle(const QByteArray &group, int number, const QByteArray &body = {});
    // Creates the groups (before INN's start) and feeds each source its
    // numbered articles 1..articles.
    void feedSource(const QByteArray &group, int articles);

    // The bridge's configuration file: host and port of the INN server,
    // then these lines; readable by its owner only.
    QString writeBridgeConfig(const QByteArray &extraLines = {});
    QString bridgeConfigPath() const { return path(QStringLiteral("bridge.conf")); }
    // Starts "tessaro-nntp --config <bridgeConfigPath()> serve" and waits
    // until it owns Tessaro.App; writes the configuration first when
    // there is none.
    void startBridge();
    void stopBridge();
    // A further bridge with the same configuration, on the bus of that
    // environment, in that process group, its output into the log file.
    void startBridge(QProcess &bridge, const QProcessEnvironment &environment, qint64 processGroup,
                     const QString &log);
    QString bridgeLog() const;
    QProcess &bridge() { return m_bridge; }

    // Runs trovale without waiting; the test ends or kills it.
    void startTrovale(QProcess &process);
    // Runs that copy of trovale in that environment without waiting.
    void startTrovale(QProcess &process, const TrovaleCopy &copy, const QProcessEnvironment &environment,
                      qint64 processGroup);

    // How often each body of the sources' articles occurs in the target,
    // read back over NNTP; bodies that are none of the sources' are
    // listed under "strangers".
    struct TargetCheck
    {
        QHash<QByteArray, int> counts;
        int strangers = 0;
    };
    TargetCheck checkTarget(const QByteArray &target, const QByteArrayList &sources) const;
    // Every article of every source is in the target exactly once, and
    // nothing else; the Subject header travels byte for byte too.
    void expectExactCopy(const QByteArray &target, const QByteArrayList &sources) const;

private:
    InnServer m_inn;
    QProcess m_bridge;
};
