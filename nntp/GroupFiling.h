#pragma once

#include "NntpConnection.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

// Whether the server files articles sent to a group in that group: the
// group's flag in the server's active list. A group that passed is not
// asked again until forget().
class GroupFiling
{
public:
    // LIST ACTIVE for the group on a reader connection; raises AppError
    // when the server does not list it, or files nothing or elsewhere.
    void require(NntpConnection &reader, const QString &group, const QByteArray &wireName);
    bool passed(const QString &group) const { return m_passed.contains(group); }
    void forget() { m_passed.clear(); }

private:
    QSet<QString> m_passed;
};

// The flag (fourth field) of group's line in a LIST ACTIVE block; none when
// no line names the group.
std::optional<QByteArray> activeFlag(const QByteArray &block, const QByteArray &group);

// The German error for a group of that flag; empty for "y" and "n" (and a
// server that gives no flag), where articles are filed in the group.
QString flagProblem(const QString &group, const QByteArray &flag);
