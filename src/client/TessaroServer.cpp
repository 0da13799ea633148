/*
 * Turns the news server operations into method calls on one automation object, using the method
 * names of TessaroContract. The plain operations return with the answer, while the three send
 * operations go through sent(), which wraps the pending call in a BusCall that remembers how its
 * answer has to be read. Group names are converted between 8-bit text and QString on the way;
 * article texts are handed over as bytes.
 */
#include "client/TessaroServer.h"

#include "bus/Automation.h"

#include "TessaroContract.h"

namespace {
// A call on the bus whose answer is taken later, as the method's answer is
// read when it is waited for.
class BusCall : public NewsCall
{
public:
    // Fixed when the call is sent, because the take function used later has to fit the answer type
    // of the method called.
    enum class Answer { text8, bytes, none };

    BusCall(AutomationCall call, Answer answer) : m_call(std::move(call)), m_answer(answer) {}

    bool hasArrived() override { return m_call.hasArrived(); }

    QByteArray takeText() override
    {
        switch (m_answer) {
        case Answer::text8:
            return m_call.takeText8();
        case Answer::bytes:
            return m_call.takeBytes();
        case Answer::none:
            break;
        }
        // A call without a value is taken all the same, since taking is what raises its failure;
        // the empty array only satisfies the return type.
        m_call.takeVoid();
        return QByteArray();
    }

    // Goes through takeText() so that the answer is still read by its kind when the caller wants
    // no value.
    void takeDone() override { takeText(); }

private:
    AutomationCall m_call;
    Answer m_answer;
};

// Group names travel as `s` in the locale's encoding, article texts as `ay`
// byte for byte.
class TessaroServer : public NewsServer
{
public:
    explicit TessaroServer(const QString &progId) : m_object(progId) {}

    qint32 NewsGrpCount() override
    {
        return m_object.callInt(TessaroContract::NewsGrpCount.name);
    }

    QByteArray NewsGrpName(qint32 index) override
    {
        return m_object.callText8(TessaroContract::NewsGrpName.name, {index});
    }

    void NewsGrpNames(qint32 count, QByteArrayList &names, const NamesReceived &received) override
    {
        // The list may hold names already, and the progress count must leave them out: with 3
        // names held before, the first new one makes the size 4 and reports 4 - 3 = 1.
        const qsizetype before = names.size();
        QList<QVariantList> indexes;
        // A negative count reserves nothing, and as the loop does not run either, the list of
        // calls stays empty.
        indexes.reserve(qMax(count, 0));
        for (qint32 index = 0; index < count; ++index)
            indexes.append(QVariantList{index});
        names.reserve(names.size() + indexes.size());
        m_object.callEachString(TessaroContract::NewsGrpName.name, indexes,
                                [&](const QString &groupName) {
                                    // Each name is appended as it arrives, so the names received
                                    // before a failure stay in the caller's list.
                                    names.append(groupName.toLocal8Bit());
                                    if (received)
                                        received(qint32(names.size() - before));
                                });
    }

    qint32 NewsGrpOpen(const QByteArray &group) override
    {
        // The inverse of the toLocal8Bit() used for received names; both directions have to use
        // the same encoding, or the server would be asked for a different name.
        return m_object.callInt(TessaroContract::NewsGrpOpen.name, {QString::fromLocal8Bit(group)});
    }

    qint32 NewsArtNoMin(qint32 handle) override
    {
        return m_object.callInt(TessaroContract::NewsArtNoMin.name, {handle});
    }

    qint32 NewsArtNoMax(qint32 handle) override
    {
        return m_object.callInt(TessaroContract::NewsArtNoMax.name, {handle});
    }

    QByteArray NewsArtText(qint32 handle, qint32 number) override
    {
        return m_object.callBytes(TessaroContract::NewsArtText.name, {handle, number});
    }

    void NewsImport(const QByteArray &text, const QByteArray &group, bool keepsMessageId,
                    bool reserved) override
    {
        m_object.callVoid(TessaroContract::NewsImport.name,
                          {text, QString::fromLocal8Bit(group), keepsMessageId, reserved});
    }

    void NewsGrpClose(qint32 handle) override
    {
        m_object.callVoid(TessaroContract::NewsGrpClose.name, {handle});
    }

    NewsCallPtr sendNewsGrpName(qint32 index) override
    {
        return sent(TessaroContract::NewsGrpName.name, {index}, BusCall::Answer::text8);
    }

    NewsCallPtr sendNewsArtText(qint32 handle, qint32 number) override
    {
        return sent(TessaroContract::NewsArtText.name, {handle, number}, BusCall::Answer::bytes);
    }

    NewsCallPtr sendNewsImport(const QByteArray &text, const QByteArray &group, bool keepsMessageId,
                               bool reserved) override
    {
        return sent(TessaroContract::NewsImport.name,
                    {text, QString::fromLocal8Bit(group), keepsMessageId, reserved}, BusCall::Answer::none);
    }

private:
    NewsCallPtr sent(QAnyStringView method, AutomationArguments arguments, BusCall::Answer answer)
    {
        return std::make_unique<BusCall>(m_object.send(method, arguments), answer);
    }

    AutomationObject m_object;
};
} // namespace

std::unique_ptr<NewsServer> createTessaroServer(const QString &progId)
{
    return std::make_unique<TessaroServer>(progId);
}
