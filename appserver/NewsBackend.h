#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <optional>

// The text of the article NewsArtText(handle, number) answers, held by a
// backend before it is asked for.
struct ReadyArticle
{
    qint32 handle = 0;
    qint32 number = 0;
    QByteArray text;
};

// What a server does behind the bus object Tessaro.App: the eight
// operations of the interface, one function each. Failures raise AppError
// with a German text, which the caller on the bus gets as its error.
class NewsBackend
{
public:
    virtual ~NewsBackend() = default;

    // A call from the bus begins; a server that bounds the time of each
    // call starts its clock here.
    virtual void startCall() {}

    virtual qint32 groupCount() = 0;
    // index is 0-based, in the order of the last count.
    virtual QString groupName(qint32 index) = 0;
    virtual qint32 openGroup(const QString &group) = 0;
    virtual qint32 lowestNumber(qint32 handle) = 0;
    virtual qint32 highestNumber(qint32 handle) = 0;
    // An empty text for a number without article.
    virtual QByteArray articleText(qint32 handle, qint32 number) = 0;
    // keepsMessageId: the text carries the Message-ID under which the
    // server holds its original; reserved is always false.
    virtual void importArticle(const QByteArray &text, const QString &group, bool keepsMessageId, bool reserved) = 0;
    virtual void closeGroup(qint32 handle) = 0;

    // Between calls: the article that NewsArtText answers next, when the
    // backend has it without waiting for its server; the same until a call
    // changes it or readyArticleGiven() says it went to the caller. A
    // session then answers that call without waking its backend's thread.
    virtual std::optional<ReadyArticle> readyArticle() { return std::nullopt; }
    // The ready article was answered; the backend is as after that call.
    virtual void readyArticleGiven() {}

    // How many imports, and how many bytes of their texts, may wait for
    // their server's answer while the caller's next calls go on. None by
    // default: each import is answered when importArticle() returns.
    struct ImportWindow
    {
        int count = 0;
        qint64 bytes = 0;
    };
    virtual ImportWindow importWindow() const { return {}; }
    // With a window: starts storing as importArticle() stores. Raises
    // AppError when the import failed at once; it then has no answer to
    // wait for.
    virtual void beginImport(const QByteArray &text, const QString &group, bool keepsMessageId, bool reserved)
    {
        importArticle(text, group, keepsMessageId, reserved);
    }
    // The answer of the oldest import begun and not answered yet: true
    // once the server has taken it, false when it has not come by until;
    // raises AppError when that import failed. Answers come in the order
    // the imports were begun, one per import.
    virtual bool importAnswered(QDeadlineTimer until)
    {
        Q_UNUSED(until);
        return true;
    }
    // After importAnswered() found no answer yet, for a caller that waits
    // for it and for its next call at once: the sockets whose data may
    // bring the answer, and when to ask again even if none of them stirs
    // (the import's time runs out then). A backend that names no sockets
    // is asked again after a millisecond.
    struct AnswerWait
    {
        QList<int> sockets;
        QDeadlineTimer until;
    };
    virtual AnswerWait answerWait() { return {{}, QDeadlineTimer(1)}; }
};
