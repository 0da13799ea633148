/*
 * Reads the article unchanged from the directory compiled in as TROVALE_TEST_ARTICLES; a failed
 * open aborts through qFatal.
 */
#include "TestArticles.h"

#include <QFile>
#include <QtGlobal>

QByteArray testArticle(const char *name)
{
    QFile file(QStringLiteral(TROVALE_TEST_ARTICLES "/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Testartikel fehlt: %s", qPrintable(file.fileName()));
    return file.readAll();
}
