#pragma once

#include <QString>

#include <optional>

// A fault the serving stand-in stages on purpose, so that tests can stop
// a client's work at a chosen point: at the Nth call of Tessaro.App
// (counted over all methods, or over one method only) it answers an
// error, ends at once before or after doing the call's work, kills the
// calling process a moment after the reply went out, or waits a while
// before it answers, so that a client stays in its work that long.
struct FaultPlan
{
    enum class Kind { None, Error, ExitBefore, ExitAfter, KillCaller, Delay };

    Kind kind = Kind::None;
    qint64 call = 0;        // 1-based
    QString method;         // empty: every method counts
    qint64 delayMicros = 0; // KillCaller: the wait after the reply; Delay: before it
};

// "KIND:N[:METHOD[:DELAY_US]]" with KIND one of error, exit-before,
// exit-after, kill-caller, delay. None and a German *error for anything else.
std::optional<FaultPlan> parseFaultPlan(const QString &text, QString *error);

// Counts the calls and says which of them the plan hits.
class FaultCounter
{
public:
    explicit FaultCounter(const FaultPlan &plan) : m_plan(plan) {}

    const FaultPlan &plan() const { return m_plan; }
    // The fault for this call of that method; Kind::None for all calls but one.
    FaultPlan::Kind onCall(const QString &method);

private:
    FaultPlan m_plan;
    qint64 m_calls = 0;
};

// Ends the process at once, as a crash would: no reply, no clean-up.
[[noreturn]] void endAbruptly();
