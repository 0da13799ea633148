#pragma once

#include "AppError.h"
#include "NewsBackend.h"

// A server that cannot work (its configuration is unusable) but still
// owns the bus name: every call gets the one error, so that the caller
// learns the cause instead of only that the server did not start.
class FailingBackend : public NewsBackend
{
public:
    explicit FailingBackend(const AppError &error) : m_error(error) {}

    qint32 groupCount() override { throw m_error; }
    QString groupName(qint32) override { throw m_error; }
    qint32 openGroup(const QString &) override { throw m_error; }
    qint32 lowestNumber(qint32) override { throw m_error; }
    qint32 highestNumber(qint32) override { throw m_error; }
    QByteArray articleText(qint32, qint32) override { throw m_error; }
    void importArticle(const QByteArray &, const QString &, bool, bool) override { throw m_error; }
    void closeGroup(qint32) override { throw m_error; }

private:
    AppError m_error;
};
