// NntpBackend's imports taken ahead of their answers: TAKETHIS streamed on
// the transit connection.
#include "NntpBackend.h"

#include "TransitStore.h"

#include <algorithm>

namespace {
// Enough articles on their way to keep the server storing while answers
// travel back; the texts held for them stay a few MiB (and a larger
// article goes alone).
constexpr int WindowArticles = 16;
constexpr qint64 WindowBytes = 4 * 1024 * 1024;
} // namespace

NewsBackend::ImportWindow NntpBackend::importWindow() const
{
    // POST goes on the reader connection, one article after the other.
    if (m_settings.store != NntpSettings::Store::Ihave)
        return {};
    return {WindowArticles, WindowBytes};
}

void NntpBackend::beginImport(const QByteArray &text, const QString &group, bool keepsMessageId, bool)
{
    PendingImport import{text, group, keepsMessageId, {}, m_callDeadline.value_or(QDeadlineTimer(m_settings.callTimeoutMs)),
                         PendingImport::State::Done, {}};
    if (text.isEmpty()) {
        m_imports.push_back(std::move(import));
        return;
    }
    requireImportable(group);
    // An earlier article that still has to be stored again goes first, so
    // that this one cannot overtake it.
    storeAgainFirst();
    if (!streamsImports()) {
        storeFrom(text, group, keepsMessageId, true);
        m_imports.push_back(std::move(import));
        return;
    }
    import.prepared = prepareImport(text, group, keepsMessageId, Transfer::Ihave);
    import.state = PendingImport::State::Sent;
    m_transit.setDeadline(import.deadline);
    try {
        sendTakeThis(m_transit, import.prepared, group);
    } catch (const ConnectionLost &) {
        breakStream();
        import.state = PendingImport::State::Unsent;
    } catch (const AppError &error) {
        breakStream();
        throw AppError(error.kind(), m_transit.masked(error.text()));
    }
    m_imports.push_back(std::move(import));
}

bool NntpBackend::importAnswered(QDeadlineTimer until)
{
    PendingImport &oldest = m_imports.front();
    if (oldest.state == PendingImport::State::Sent) {
        m_transit.setDeadline(oldest.deadline);
        if (!m_transit.statusArrived(until))
            return false;
        readOldestAnswer();
    }
    settle(oldest);
    const PendingImport answered = std::move(oldest);
    m_imports.pop_front();
    if (answered.failure)
        throw *answered.failure;
    return true;
}

// Opens the transit connection where it is closed; whether it streams.
bool NntpBackend::streamsImports()
{
    if (!m_transit.isOpen())
        breakStream();
    onConnection(m_transit, [] {});
    return m_transit.streams();
}

void NntpBackend::readOldestAnswer()
{
    PendingImport &import =
        *std::find_if(m_imports.begin(), m_imports.end(), [](const PendingImport &i) { return i.state == PendingImport::State::Sent; });
    m_transit.setDeadline(import.deadline);
    try {
        import.state = takeThisAnswer(m_transit, import.prepared, import.group) ? PendingImport::State::Taken : PendingImport::State::Refused;
    } catch (const ConnectionLost &) {
        breakStream();
    } catch (const AppError &error) {
        import.state = PendingImport::State::Done;
        import.failure = AppError(error.kind(), m_transit.masked(error.text()));
        breakStream();
    }
}

void NntpBackend::readAllAnswers()
{
    while (std::any_of(m_imports.begin(), m_imports.end(), [](const PendingImport &i) { return i.state == PendingImport::State::Sent; }))
        readOldestAnswer();
}

// The connection is gone with the answers still on it: each article sent
// gets one more try, as a call does whose connection was found lost.
void NntpBackend::breakStream()
{
    m_transit.close();
    for (PendingImport &import : m_imports)
        if (import.state == PendingImport::State::Sent)
            import.state = PendingImport::State::Unsent;
}

void NntpBackend::settle(PendingImport &import)
{
    m_callDeadline = import.deadline;
    try {
        switch (import.state) {
        case PendingImport::State::Taken:
            if (!inTarget(import.prepared.messageId, import.group, Claim::JustTaken))
                failTakenElsewhere(import.prepared, import.group);
            break;
        case PendingImport::State::Refused:
            // IHAVE must not go out behind TAKETHIS answers still to come.
            readAllAnswers();
            storeFrom(import.text, import.group, import.keepsMessageId, false);
            break;
        case PendingImport::State::Unsent:
            storeFrom(import.text, import.group, import.keepsMessageId, true);
            break;
        case PendingImport::State::Sent:
        case PendingImport::State::Done:
            break;
        }
    } catch (const AppError &error) {
        import.failure = error;
    }
    import.state = PendingImport::State::Done;
}

void NntpBackend::storeAgainFirst()
{
    const auto storedAgain = [](const PendingImport &i) { return i.state == PendingImport::State::Refused || i.state == PendingImport::State::Unsent; };
    if (std::none_of(m_imports.begin(), m_imports.end(), storedAgain))
        return;
    readAllAnswers();
    for (PendingImport &import : m_imports)
        if (storedAgain(import))
            settle(import);
}
