/*
 * Counts a pass's articles and distinct targets and words them, with the skipped pairs, as one
 * German line.
 */
#include "app/PassSummary.h"

void PassCount::clear()
{
    m_articles = 0;
    m_targets.clear();
}

void PassCount::addCopy(const QByteArray &target, const QByteArray &text)
{
    if (text.isEmpty())
        return;
    ++m_articles;
    // The set keeps a target once: three articles for two targets count as 3 and 2.
    m_targets.insert(target);
}

// Only 1 takes the singular, so 0 reads "0 Ziele".
QString passSummaryLine(qint64 articles, qsizetype targets, qsizetype skippedPairs)
{
    // "Artikel" is the same in both numbers.
    return QStringLiteral("Trovale: %1 Artikel in %2 %3 kopiert, %4 %5 übersprungen.")
        .arg(QString::number(articles), QString::number(targets),
             targets == 1 ? QStringLiteral("Ziel") : QStringLiteral("Ziele"), QString::number(skippedPairs),
             skippedPairs == 1 ? QStringLiteral("Paar") : QStringLiteral("Paare"));
}
