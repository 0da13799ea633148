#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Catches what the code under test writes to standard error through
// qWarning() while it lives.
class WarningCatcher
{
public:
    WarningCatcher() : m_previous(qInstallMessageHandler(&catchLine)) { lines().clear(); }
    ~WarningCatcher() { qInstallMessageHandler(m_previous); }

    QString text() const { return lines().join(QLatin1Char('\n')); }

private:
    static QStringList &lines()
    {
        static QStringList caught;
        return caught;
    }
    static void catchLine(QtMsgType, const QMessageLogContext &, const QString &line)
    {
        lines().append(line);
    }

    QtMessageHandler m_previous;
};
