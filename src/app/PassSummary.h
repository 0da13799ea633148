#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

// What a copying pass did: the articles it handed to the server and the
// targets that got at least one of them.
class PassCount
{
public:
    void clear();
    // A number without article (an empty text) is no article.
    void addCopy(const QByteArray &target, const QByteArray &text);

    qint64 articles() const { return m_articles; }
    qsizetype targets() const { return m_targets.size(); }

private:
    qint64 m_articles = 0;
    QSet<QByteArray> m_targets;
};

// The one line a run without a window ends with, for a timer's journal:
// "Trovale: 12 Artikel in 2 Ziele kopiert, 0 Paare übersprungen."
QString passSummaryLine(qint64 articles, qsizetype targets, qsizetype skippedPairs);
