#pragma once

#include "ProcessRun.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

// A store of the stand-in, filled and read through its admin commands.
// Group names are the program's 8-bit text. A failed command raises
// HarnessError with the command's message.
class StandinStore
{
public:
    struct Group
    {
        QByteArray name;
        qint32 min = 0;
        qint32 max = 0;
        qint32 count = 0;
        bool operator==(const Group &) const = default;
    };

    StandinStore(const QString &executable, const QString &dir, const QString &scratchDir,
                 const QProcessEnvironment &environment);

    const QString &dir() const { return m_dir; }
    const QString &executable() const { return m_executable; }

    // Runs "tessaro-standin --store <dir> arguments..." and returns what it did.
    ProcessResult run(const QStringList &arguments, int timeoutMs = 60'000) const;

    void createGroup(const QByteArray &group) const;
    void removeGroup(const QByteArray &group) const;
    // Posts one article file with these bytes (LF line ends become CR LF).
    void post(const QByteArray &group, const QByteArray &article) const;
    void postMbox(const QByteArray &group, const QByteArray &mbox) const;
    void expire(const QByteArray &group, qint32 number) const;

    QList<Group> list() const;
    Group group(const QByteArray &name) const;
    // The article through "show"; an empty text when there is none.
    QByteArray article(const QByteArray &group, qint32 number) const;
    // The article's file as it lies in the store; empty when there is none.
    QByteArray articleFile(const QByteArray &group, qint32 number) const;
    // The stored files of every article of the group, lowest number first.
    QByteArrayList articleFiles(const QByteArray &group) const;

private:
    void runOrThrow(const QStringList &arguments) const;
    QString writeScratch(const QByteArray &bytes) const;

    QString m_executable;
    QString m_dir;
    QString m_scratchDir;
    QProcessEnvironment m_environment;
    mutable int m_scratchFiles = 0;
};
