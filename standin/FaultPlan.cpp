/*
 * Reads a fault plan from text, counts calls against it and ends the process when a plan asks for
 * that. parseFaultPlan checks every field before it returns a plan, so onCall can compare numbers
 * without further checks.
 */
#include "FaultPlan.h"

#include <QStringList>

#include <unistd.h>

namespace {
struct KindName
{
    QLatin1String name;
    FaultPlan::Kind kind;
};

// Kind::None has no entry, so no plan text can ask for it.
constexpr KindName KindNames[] = {
    {QLatin1String("error"), FaultPlan::Kind::Error},
    {QLatin1String("exit-before"), FaultPlan::Kind::ExitBefore},
    {QLatin1String("exit-after"), FaultPlan::Kind::ExitAfter},
    {QLatin1String("kill-caller"), FaultPlan::Kind::KillCaller},
    {QLatin1String("delay"), FaultPlan::Kind::Delay},
};

std::optional<FaultPlan::Kind> kindNamed(const QString &name)
{
    for (const KindName &entry : KindNames) {
        if (name == entry.name)
            return entry.kind;
    }
    return std::nullopt;
}

// The one way out for every bad plan; error must point to a string.
std::optional<FaultPlan> refuse(const QString &text, QString *error)
{
    *error = QStringLiteral("Ungültiger Fehlerplan \"%1\": erwartet ART:N[:METHODE[:WARTEZEIT_US]] "
                            "mit ART error, exit-before, exit-after, kill-caller oder delay")
                 .arg(text);
    return std::nullopt;
}
} // namespace

std::optional<FaultPlan> parseFaultPlan(const QString &text, QString *error)
{
    // Empty fields are kept, so "delay:2::500" has four: the method is empty and the second call
    // of any method waits 500 microseconds.
    const QStringList fields = text.split(QLatin1Char(':'));
    if (fields.size() < 2 || fields.size() > 4)
        return refuse(text, error);
    FaultPlan plan;
    const std::optional<FaultPlan::Kind> kind = kindNamed(fields[0]);
    bool callOk = false;
    plan.call = fields[1].toLongLong(&callOk);
    // onCall counts from 1, so a plan for call 0 could never strike.
    if (!kind || !callOk || plan.call < 1)
        return refuse(text, error);
    plan.kind = *kind;
    plan.method = fields.value(2);
    if (fields.size() == 4) {
        bool delayOk = false;
        plan.delayMicros = fields[3].toLongLong(&delayOk);
        if (!delayOk || plan.delayMicros < 0)
            return refuse(text, error);
    }
    return plan;
}

FaultPlan::Kind FaultCounter::onCall(const QString &method)
{
    if (m_plan.kind == FaultPlan::Kind::None || (!m_plan.method.isEmpty() && method != m_plan.method))
        return FaultPlan::Kind::None;
    // Only calls that pass the method test are counted. With "error:2:A", the calls A, B, A give
    // None, None, Error; after that the count is past 2 and stays so.
    return ++m_calls == m_plan.call ? m_plan.kind : FaultPlan::Kind::None;
}

void endAbruptly()
{
    static const char text[] = "tessaro-standin: Absichtliches Ende nach Fehlerplan\n";
    // Written straight to the descriptor because _exit flushes no stdio buffers; the 1 taken off
    // is the closing NUL.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(3);
}
