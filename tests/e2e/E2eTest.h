#pragma once

#include "PrivateBus.h"
#include "PrivateXvfb.h"
#include "ProcessRun.h"
#include "StandinStore.h"
#include "TrovaleCopy.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Base fixture of the end-to-end tests. Each test gets a temporary folder
// with a home of its own (HOME, XDG_*), a private session bus whose
// service folder is $XDG_DATA_HOME/dbus-1/services, and an empty store of
// the stand-in; it fills the store, starts the stand-in (explicitly or by
// activation), runs a copy of trovale and reads back the store and the
// INI file. TearDown ends every process the test started. The helpers
// raise HarnessError when the harness itself fails.
class E2eTest : public ::testing::Test
{
public:
    // The folder with the built programs: $TROVALE_BUILD_BIN, else the
    // test executable's folder.
    static QString buildBinDir();

protected:
    static constexpr int DefaultTimeoutMs = 60'000;

    void SetUp() override;
    void TearDown() override;

    // A path inside the test's temporary folder.
    QString path(const QString &relative) const;
    // HOME and XDG_* inside the temporary folder, the private bus, no
    // DISPLAY or WAYLAND_DISPLAY.
    QProcessEnvironment baseEnvironment() const;

    // The test's own client connection to the private bus.
    QDBusConnection bus() const;
    // A call to /Tessaro/App, interface Tessaro.App; answers the reply or
    // error message (the call may activate the stand-in).
    QDBusMessage callStandin(const QString &method, const QVariantList &arguments = {},
                             int timeoutMs = 25'000) const;
    void stopBus() { m_bus.stop(); }

    // The store, through the stand-in's admin commands.
    StandinStore &store() { return *m_store; }
    void createGroup(const QByteArray &group) { m_store->createGroup(group); }
    void post(const QByteArray &group, const QByteArray &article) { m_store->post(group, article); }
    void postMbox(const QByteArray &group, const QByteArray &mbox) { m_store->postMbox(group, mbox); }
    void expire(const QByteArray &group, qint32 number) { m_store->expire(group, number); }
    QByteArray storedArticle(const QByteArray &group, qint32 number) const { return m_store->article(group, number); }

    // Starts "tessaro-standin serve" on the store, with these options
    // after serve (a fault plan), and waits until it owns Tessaro.App on
    // the private bus.
    void startStandin(const QStringList &serveOptions = {});
    // Has the stand-in started next write every call it receives into a
    // file; standinCalls() gives them, one "Method<TAB>arguments" per call.
    void recordStandinCalls() { m_recordCalls = true; }
    QByteArrayList standinCalls() const;
    // Ends the explicitly started stand-in with that signal and waits.
    void stopStandin(int signal);
    qint64 standinPid() const { return m_standin.processId(); }
    // Writes the stand-in's service file, so that the first call starts
    // it, and waits until the bus has read it.
    void installStandinService();
    // Waits until the bus lists Tessaro.App as activatable (the daemon
    // reads new service files a moment after they appear).
    void waitUntilActivatable() const;
    bool standinOwnsName() const;

    // Copies trovale into a folder of its own with this INI file.
    void installTrovale(const QByteArray &ini);
    TrovaleCopy &trovale();
    QByteArray readIni() { return trovale().readIni(); }
    // baseEnvironment() with QT_QPA_PLATFORM=offscreen.
    QProcessEnvironment trovaleEnvironment() const;
    ProcessResult runTrovale(const QStringList &arguments = {}, int timeoutMs = DefaultTimeoutMs);
    // Runs "trovale-konfig --ordner <trovale's folder> arguments...".
    ProcessResult runKonfig(const QStringList &arguments);
    // "N Artikel in M Ziel(e)" from a pass's closing line or the dry run's
    // last line; "nichts gefunden" when there is none.
    static QString copiedOf(const QByteArray &output);
    ProcessResult runTrovale(const QStringList &arguments, const QProcessEnvironment &environment,
                             int timeoutMs = DefaultTimeoutMs);

    // Runs trovale as an ordinary user (support/Unprivileged.h): its folder
    // and files are given to that user first, with a runtime folder of
    // its own.
    ProcessResult runTrovaleUnprivileged(const QStringList &arguments = {}, int timeoutMs = DefaultTimeoutMs);

    // Starts a private Xvfb once and answers its DISPLAY value.
    QString startXvfb();
    // baseEnvironment() with DISPLAY set to the private Xvfb.
    QProcessEnvironment xvfbEnvironment();
    // Runs a program with DISPLAY set to the private Xvfb and no
    // QT_QPA_PLATFORM, so that Qt programs open real windows there.
    ProcessResult runUnderXvfb(const QString &program, const QStringList &arguments,
                               QProcessEnvironment environment, int timeoutMs = DefaultTimeoutMs);
    ProcessResult runTrovaleUnderXvfb(const QStringList &arguments = {}, int timeoutMs = DefaultTimeoutMs);
    // Starts trovale with these arguments on the private Xvfb without
    // waiting for it, its output into trovale.log; trovaleOnXvfb() is the
    // process, which TearDown kills when it still runs.
    void startTrovaleOnXvfb(const QStringList &arguments = {});
    QProcess &trovaleOnXvfb() { return m_trovaleOnXvfb; }

    // How the harness runs a program beside the bus: that environment and
    // timeout, in the bus's process group.
    ProcessOptions optionsFor(const QProcessEnvironment &environment, int timeoutMs) const;

private:
    QTemporaryDir m_dir;
    PrivateBus m_bus;
    PrivateXvfb m_xvfb;
    QString m_connectionName;
    std::unique_ptr<StandinStore> m_store;
    std::optional<TrovaleCopy> m_trovale;
    QProcess m_standin;
    QProcess m_trovaleOnXvfb;
    bool m_recordCalls = false;
};
