#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <memory>
#include <vector>

// The configuration module's state: one set per process.

// A target's source patterns in list order (groups, hierarchies ending in
// "*", and both kinds with ";" in front for exclusions).
using SourceList = QByteArrayList;

// One row of the target table: the target group's name and its source
// list, owned by the row. The list lives on the heap so that the dialog's
// rows can point at it while the table changes.
struct Ziel
{
    QByteArray name;
    std::unique_ptr<SourceList> quellen;
};

// A list of texts, each with an attached count.
struct CountedList
{
    QByteArrayList texts;
    QList<qint32> counts;

    void clear()
    {
        texts.clear();
        counts.clear();
    }
};

inline std::vector<Ziel> Ziele;           // the target table, [Settings] order
inline QByteArrayList Gruppenkatalog;     // all server groups, server order
inline CountedList Hierarchiekatalog;     // hierarchy patterns with group counts
inline bool Stapelbetrieb = false;        // batch mode
inline bool KatalogeGebaut = false;       // catalogues built in this run

// Back to the state at process start.
void resetConfigState();
