#pragma once

#include "platform/MessageBoxes.h"

#include <QList>
#include <QStringList>

// Records every box and answers confirmations from a queue (Nein when the
// queue is empty). Installs itself for its lifetime.
class FakeMessageBoxes : public MessageBoxes
{
public:
    struct Shown
    {
        Icon icon;
        QString caption;
        QString text;
    };

    FakeMessageBoxes();
    ~FakeMessageBoxes() override;

    void show(Icon icon, const QString &caption, const QString &text) override;
    bool confirm(const QString &caption, const QString &text) override;

    QList<Shown> shown;
    QList<bool> nextAnswers;
};
