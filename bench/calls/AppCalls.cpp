// The call benchmark's two ends as trovale and the servers have them: the
// late-bound caller of src/platform (AutomationObject) and the servers'
// frame (AppObject on serveOnBus) in front of a backend that does nothing
// but answer.
//
//   bench_calls_app serve             owns Tessaro.App until the bus goes away
//   bench_calls_app serve --sessions  the same as the NNTP bridge serves it:
//                                     each caller's calls on a thread of its
//                                     own (CallerSessions)
//   bench_calls_app call COUNT        COUNT NewsArtText + NewsImport pairs;
//                                     prints what one call cost (ClientReport)

#include "AppError.h"
#include "AppObject.h"
#include "BusServe.h"
#include "CallPlan.h"
#include "CallerSessions.h"
#include "ClientReport.h"
#include "NewsBackend.h"
#include "TessaroContract.h"
#include "bus/Automation.h"
#include "platform/Error.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
class FixedBackend : public NewsBackend
{
public:
    qint32 groupCount() override { return 1; }
    QString groupName(qint32) override { return QLatin1String(callplan::Target); }
    qint32 openGroup(const QString &) override { return 1; }
    qint32 lowestNumber(qint32) override { return 1; }
    qint32 highestNumber(qint32) override { return 1; }
    QByteArray articleText(qint32, qint32) override { return m_article; }
    void importArticle(const QByteArray &text, const QString &, bool, bool) override
    {
        if (text.size() != m_article.size())
            fail(QStringLiteral("unexpected article size"));
    }
    void closeGroup(qint32) override {}

private:
    const QByteArray m_article = QByteArray(callplan::ArticleBytes, 'x');
};

int serve()
{
    FixedBackend backend;
    AppObject object(backend);
    return serveOnBus(object, QStringLiteral("bench_calls_app"));
}

int serveSessions()
{
    CallerSessions sessions([] { return std::make_unique<FixedBackend>(); });
    return serveOnBus(sessions, QStringLiteral("bench_calls_app"),
                      [&sessions](const QDBusConnection &bus) { return sessions.watchCallersOn(bus); });
}

int callPairs(int count)
{
    AutomationObject server(TessaroContract::BusName);
    const QString target = QLatin1String(callplan::Target);
    const ClientReport report;
    for (int i = 1; i <= count; ++i) {
        const QByteArray article = server.callBytes(TessaroContract::NewsArtText.name, {qint32(1), qint32(i)});
        if (article.size() != callplan::ArticleBytes)
            throw AutomationError(QStringLiteral("article of %1 bytes").arg(article.size()));
        server.callVoid(TessaroContract::NewsImport.name, {article, target, false, false});
    }
    report.print(2 * count);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments == QStringList{QStringLiteral("serve")})
        return serve();
    if (arguments == QStringList{QStringLiteral("serve"), QStringLiteral("--sessions")})
        return serveSessions();
    if (arguments.value(0) == QLatin1String("call") && arguments.size() == 2 && arguments[1].toInt() > 0) {
        try {
            return callPairs(arguments[1].toInt());
        } catch (const Error &error) {
            std::fprintf(stderr, "bench_calls_app: %s\n", error.what());
            return 1;
        }
    }
    std::fprintf(stderr, "usage: bench_calls_app serve [--sessions] | call COUNT\n");
    return 2;
}
