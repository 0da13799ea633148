#pragma once

#include "E2eTest.h"
#include "FakeNntpServer.h"
#include "InnServer.h"

#include "TessaroContract.h"

#include <QByteArrayList>

#include <memory>
#include <ostream>

// The servers behind Tessaro.App that must keep one contract: the
// stand-in on its own store, and the NNTP bridge on a scripted NNTP server
// and on a private INN.
enum class ServerKind { Standin, BridgeOnScriptedNntp, BridgeOnInn };

const char *nameOf(ServerKind kind);
void PrintTo(ServerKind kind, std::ostream *out);
inline bool isBridge(ServerKind kind)
{
    return kind != ServerKind::Standin;
}

// A test of one server through a private bus. The server is started by
// the bus on the first call (its service file is installed); its news are
// filled and read back out of band, past the server.
class ContractServerTest : public E2eTest
{
protected:
    void TearDown() override;

    ServerKind kind() const { return m_kind; }
    void useServer(ServerKind kind) { m_kind = kind; }

    // Before install().
    void createGroup(const QByteArray &group);
    // Installs the server's service file; the next call starts it.
    void install();

    // The group's next article, stored past the server (after install()).
    void post(const QByteArray &group, const QByteArray &article);
    // Removes the group's first article: number 1 becomes a gap.
    void removeFirst(const QByteArray &group, const QByteArray &firstArticle);
    // What the news store holds in the group, lowest number first.
    QByteArrayList storedArticles(const QByteArray &group);

    // A call of the contract's method; answers the reply or error message.
    QDBusMessage call(const TessaroContract::Method &method, const QVariantList &arguments = {});
    // The one value of a successful call; a failed call fails the test.
    QVariant answer(const TessaroContract::Method &method, const QVariantList &arguments = {});

private:
    void installBridge(const QString &host, quint16 port);

    ServerKind m_kind = ServerKind::Standin;
    std::unique_ptr<FakeNntpServer> m_scripted;
    std::unique_ptr<InnServer> m_inn;
};
