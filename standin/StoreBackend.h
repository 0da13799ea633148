#pragma once

#include "HandleTable.h"
#include "NewsBackend.h"

class Store;

// The stand-in's answers to Tessaro.App: everything from its store on disk.
class StoreBackend : public NewsBackend
{
public:
    explicit StoreBackend(Store &store) : m_store(store) {}

    qint32 groupCount() override;
    QString groupName(qint32 index) override;
    qint32 openGroup(const QString &group) override;
    qint32 lowestNumber(qint32 handle) override;
    qint32 highestNumber(qint32 handle) override;
    QByteArray articleText(qint32 handle, qint32 number) override;
    // Stores the text unchanged, whatever the flags; an empty text stores
    // nothing.
    void importArticle(const QByteArray &text, const QString &group, bool keepsMessageId, bool reserved) override;
    void closeGroup(qint32 handle) override;

private:
    Store &m_store;
    HandleTable m_handles;
};
