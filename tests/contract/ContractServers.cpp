#include "ContractServers.h"

#include <QFile>

const char *nameOf(ServerKind kind)
{
    switch (kind) {
    case ServerKind::Standin:
        return "standin";
    case ServerKind::BridgeOnScriptedNntp:
        return "bridgeOnScriptedNntp";
    case ServerKind::BridgeOnInn:
        return "bridgeOnInn";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn about a kind that was not handled.
    return "?";
}

void PrintTo(ServerKind kind, std::ostream *out)
{
    *out << nameOf(kind);
}

void ContractServerTest::TearDown()
{
    // INN's folder and log are kept only for a failed test. This has to happen before the reset
    // below destroys the server object.
    if (m_inn && HasFailure()) {
        m_inn->keepFolder();
        std::fprintf(stderr, "kept INN's folder: %s\n%s\n", qPrintable(m_inn->dir()), qPrintable(m_inn->log()));
    }
    // The base class tears down first, while the news servers behind the bridge still exist.
    E2eTest::TearDown();
    m_inn.reset();
    m_scripted.reset();
}

void ContractServerTest::createGroup(const QByteArray &group)
{
    switch (m_kind) {
    case ServerKind::Standin:
        E2eTest::createGroup(group);
        break;
    case ServerKind::BridgeOnScriptedNntp:
        // The first group creates the server and later ones join it.
        if (!m_scripted)
            m_scripted = std::make_unique<FakeNntpServer>();
        m_scripted->addGroup(group);
        break;
    case ServerKind::BridgeOnInn:
        if (!m_inn)
            m_inn = std::make_unique<InnServer>();
        m_inn->createGroup(group);
        break;
    }
}

void ContractServerTest::install()
{
    switch (m_kind) {
    case ServerKind::Standin:
        installStandinService();
        break;
    case ServerKind::BridgeOnScriptedNntp:
        // A test without groups arrives here with no server yet, but the bridge's configuration
        // needs a port.
        if (!m_scripted)
            m_scripted = std::make_unique<FakeNntpServer>();
        installBridge(QStringLiteral("127.0.0.1"), m_scripted->port());
        break;
    case ServerKind::BridgeOnInn:
        if (!m_inn)
            m_inn = std::make_unique<InnServer>();
        // INN is started before its host and port are written into the bridge's configuration.
        m_inn->start();
        installBridge(m_inn->host(), m_inn->port());
        break;
    }
}

void ContractServerTest::installBridge(const QString &host, quint16 port)
{
    const QString config = path(QStringLiteral("bridge.conf"));
    QFile file(config);
    const QByteArray text = "host = " + host.toLatin1() + "\nport = " + QByteArray::number(port) + '\n';
    // A short write counts as failure too. The file is readable and writable by its owner only.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        throw HarnessError(QStringLiteral("cannot write %1").arg(config));
    file.close();
    const ProcessResult installed =
        runProcess(buildBinDir() + QStringLiteral("/tessaro-nntp"),
                   {QStringLiteral("--config"), config, QStringLiteral("install-service")},
                   optionsFor(baseEnvironment(), DefaultTimeoutMs));
    if (!installed.ok())
        throw HarnessError(QStringLiteral("tessaro-nntp install-service: %1").arg(installed.describe()));
    // The installer's success alone is not enough: the next call relies on the bus being able to
    // start the service.
    waitUntilActivatable();
}

void ContractServerTest::post(const QByteArray &group, const QByteArray &article)
{
    switch (m_kind) {
    case ServerKind::Standin:
        E2eTest::post(group, article);
        break;
    case ServerKind::BridgeOnScriptedNntp:
        m_scripted->addArticle(group, article);
        break;
    case ServerKind::BridgeOnInn:
        // INN gets no group here; the article's own Newsgroups header decides where it goes.
        m_inn->feed(article);
        break;
    }
}

void ContractServerTest::removeFirst(const QByteArray &group, const QByteArray &firstArticle)
{
    switch (m_kind) {
    case ServerKind::Standin:
        expire(group, 2);
        break;
    case ServerKind::BridgeOnScriptedNntp:
        m_scripted->removeArticle(group, 1);
        break;
    case ServerKind::BridgeOnInn:
        m_inn->cancel(NntpSession::header(firstArticle, "Message-ID"));
        break;
    }
}

QByteArrayList ContractServerTest::storedArticles(const QByteArray &group)
{
    switch (m_kind) {
    case ServerKind::Standin:
        return store().articleFiles(group);
    case ServerKind::BridgeOnScriptedNntp: {
        const FakeNntpServer::Group stored = m_scripted->group(group);
        QByteArrayList articles;
        // Gaps are skipped: with low 1, high 3 and number 2 missing, two articles come back. An
        // empty group has high below low and gives an empty list.
        for (qint32 number = stored.low; number <= stored.high; ++number)
            if (stored.articles.contains(number))
                articles.append(stored.articles.value(number));
        return articles;
    }
    case ServerKind::BridgeOnInn:
        return m_inn->articles(group).values();
    }
    return {};
}

QDBusMessage ContractServerTest::call(const TessaroContract::Method &method, const QVariantList &arguments)
{
    return callStandin(method.name, arguments);
}

// A failed call is recorded without ending the test and gives an invalid QVariant. So does a
// successful reply that carries no value.
QVariant ContractServerTest::answer(const TessaroContract::Method &method, const QVariantList &arguments)
{
    const QDBusMessage reply = call(method, arguments);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        ADD_FAILURE() << QString(method.name).toStdString() << ": " << reply.errorName().toStdString() << ": "
                      << reply.errorMessage().toStdString();
        return {};
    }
    return reply.arguments().value(0);
}
