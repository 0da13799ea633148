/*
 * Waits for a modal window by polling from the event loop, so the helper must be set up before the
 * blocking call that opens the dialog. The flag is shared with the pending timers, which may
 * therefore outlive a ModalHelper.
 */
#include "support/ModalHelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
void poll(std::shared_ptr<bool> ran, QWidget *before, std::function<void(QWidget *)> action,
          std::shared_ptr<QElapsedTimer> clock, int timeoutMs)
{
    QWidget *modal = QApplication::activeModalWidget();
    // A dialog already open when the action was scheduled is passed over, so an action scheduled
    // inside dialog A waits for the one nested in A.
    if (modal && modal != before && modal->isVisible()) {
        *ran = true;
        action(modal);
        return;
    }
    if (clock->elapsed() > timeoutMs)
        return;
    // Each round arms a fresh single shot, so polling ends by itself after the action or the
    // timeout.
    QTimer::singleShot(10, [=] { poll(ran, before, action, clock, timeoutMs); });
}

void schedule(std::shared_ptr<bool> ran, std::function<void(QWidget *)> action, int timeoutMs)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QWidget *before = QApplication::activeModalWidget();
    QTimer::singleShot(0, [=] { poll(ran, before, action, clock, timeoutMs); });
}
} // namespace

ModalHelper::ModalHelper(std::function<void(QWidget *)> action, int timeoutMs)
    : m_ran(std::make_shared<bool>(false))
{
    schedule(m_ran, std::move(action), timeoutMs);
}

ModalHelper::~ModalHelper()
{
    EXPECT_TRUE(*m_ran) << "no modal window appeared";
}

void whenModal(std::function<void(QWidget *)> action, int timeoutMs)
{
    schedule(std::make_shared<bool>(false), std::move(action), timeoutMs);
}
