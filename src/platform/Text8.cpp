#include "platform/Text8.h"

#include <QString>

QByteArray asciiLower(const QByteArray &text)
{
    return text.toLower(); // Qt 6 lowers ASCII letters only
}

QByteArray trimControls(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString caseFoldKey(const QByteArray &text)
{
    return QString::fromLocal8Bit(text).toCaseFolded();
}

bool equalIgnoringCase(const QByteArray &a, const QByteArray &b)
{
    return QString::compare(QString::fromLocal8Bit(a), QString::fromLocal8Bit(b),
                            Qt::CaseInsensitive) == 0;
}

qsizetype indexOfIgnoringCase(const QByteArrayList &list, const QByteArray &text)
{
    const QString wanted = QString::fromLocal8Bit(text);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (QString::compare(QString::fromLocal8Bit(list[i]), wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
