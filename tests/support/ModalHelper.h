#pragma once

#include <QWidget>

#include <functional>

// Acts on the next modal window once it is shown: a timer polls
// QApplication::activeModalWidget() and runs the action on it once.
// ran() tells whether it did; the destructor fails the test if it never did.
class ModalHelper
{
public:
    explicit ModalHelper(std::function<void(QWidget *)> action, int timeoutMs = 5000);
    ~ModalHelper();

    bool ran() const { return *m_ran; }

private:
    std::shared_ptr<bool> m_ran;
};

// Schedules an action on the next modal window (same as ModalHelper, without
// a check); several may be chained for nested dialogs.
void whenModal(std::function<void(QWidget *)> action, int timeoutMs = 5000);
