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
    // that this one cannot overtake it: also those whose answers went with
    // a connection that is found closed only now.
    if (!m_transit.isOpen())
        breakStream();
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
    readArrivedAnswers();
    PendingImport &oldest = m_imports.front();
    if (oldest.state == PendingImport::State::Sent) {
        if (!transitAnswerArrived(until))
            return false;
        readOldestAnswer();
        readArrivedAnswers();
    }
    if (oldest.state == PendingImport::State::Verifying) {
        m_lookup.setDeadline(oldest.deadline);
        if (!m_lookup.statusArrived(until))
            return false;
        readOldestLookup();
    }
    settle(oldest);
    const PendingImport answered = std::move(oldest);
    m_imports.pop_front();
    if (answered.failure)
        throw *answered.failure;
    return true;
}

// The oldest import waits for its TAKETHIS answer or its HEAD answer;
// whatever comes on either connection moves the window on.
NewsBackend::AnswerWait NntpBackend::answerWait()
{
    AnswerWait wait{{}, m_imports.empty() ? QDeadlineTimer(0) : m_imports.front().deadline};
    const auto waitsFor = [this](PendingImport::State state) {
        return std::any_of(m_imports.begin(), m_imports.end(),
                           [state](const PendingImport &i) { return i.state == state; });
    };
    for (const auto &[connection, state] :
         {std::pair{&m_transit, PendingImport::State::Sent}, std::pair{&m_lookup, PendingImport::State::Verifying}}) {
        if (!waitsFor(state) || connection->descriptor() < 0)
            continue;
        connection->acknowledge();
        wait.sockets.append(connection->descriptor());
    }
    if (wait.sockets.isEmpty())
        wait.until = QDeadlineTimer(0);
    return wait;
}

// Opens the transit connection where it is closed; whether it streams.
bool NntpBackend::streamsImports()
{
    if (!m_transit.isOpen())
        breakStream();
    onConnection(m_transit, [] {});
    return m_transit.streams();
}

// Whether the answer to the oldest TAKETHIS still unanswered has come by
// until (or its connection broke, or its time ran out).
bool NntpBackend::transitAnswerArrived(QDeadlineTimer until)
{
    const auto sent = std::find_if(m_imports.begin(), m_imports.end(),
                                   [](const PendingImport &i) { return i.state == PendingImport::State::Sent; });
    if (sent == m_imports.end())
        return false;
    m_transit.setDeadline(sent->deadline);
    return m_transit.statusArrived(until);
}

void NntpBackend::readOldestAnswer()
{
    PendingImport &import =
        *std::find_if(m_imports.begin(), m_imports.end(), [](const PendingImport &i) { return i.state == PendingImport::State::Sent; });
    m_transit.setDeadline(import.deadline);
    try {
        if (takeThisAnswer(m_transit, import.prepared, import.group)) {
            import.state = PendingImport::State::Taken;
            askLookup(import);
        } else {
            import.state = PendingImport::State::Refused;
        }
    } catch (const ConnectionLost &) {
        breakStream();
    } catch (const AppError &error) {
        import.state = PendingImport::State::Done;
        import.failure = AppError(error.kind(), m_transit.masked(error.text()));
        breakStream();
    }
}

// The answers that have come, without waiting: each article taken gets
// its look at once, while the server stores the ones behind it.
void NntpBackend::readArrivedAnswers()
{
    while (transitAnswerArrived(QDeadlineTimer(0)))
        readOldestAnswer();
}

void NntpBackend::readAllAnswers()
{
    while (std::any_of(m_imports.begin(), m_imports.end(), [](const PendingImport &i) { return i.state == PendingImport::State::Sent; }))
        readOldestAnswer();
}

// HEAD for an article just taken goes out at once on the lookup
// connection, behind those of the articles taken before it; no wait for
// its answer. Where that cannot be (the connection is closed or breaks),
// the import stays taken, and settle() looks as for an import alone.
void NntpBackend::askLookup(PendingImport &import)
{
    if (!m_lookup.isOpen())
        return;
    m_lookup.setDeadline(import.deadline);
    try {
        askHead(m_lookup, import.prepared.messageId);
    } catch (const ConnectionLost &) {
        dropLookups();
        return;
    } catch (const AppError &) {
        dropLookups();
        return;
    }
    import.state = PendingImport::State::Verifying;
    import.lookupOpening = m_lookup.openings();
}

// The answer to the oldest HEAD asked ahead. Only a head that files the
// article in the target answers the import here; on any other answer it
// is taken again as an import alone would be (settle: inTarget, which
// trusts a "not held" only from a connection opened since).
void NntpBackend::readOldestLookup()
{
    PendingImport &import = *std::find_if(m_imports.begin(), m_imports.end(), [](const PendingImport &i) {
        return i.state == PendingImport::State::Verifying;
    });
    import.state = PendingImport::State::Taken;
    if (import.lookupOpening != m_lookup.openings())
        return;
    m_lookup.setDeadline(import.deadline);
    try {
        if (headNamesGroup(m_lookup, import.prepared.messageId, wireName(import.group)))
            import.state = PendingImport::State::Done;
    } catch (const ConnectionLost &) {
        dropLookups();
    } catch (const AppError &error) {
        dropLookups();
        // Its time is up: the import fails where it waited, as it would alone.
        if (import.deadline.hasExpired()) {
            import.state = PendingImport::State::Done;
            import.failure = AppError(error.kind(), m_lookup.masked(error.text()));
        }
    }
}

void NntpBackend::readAllLookups()
{
    while (std::any_of(m_imports.begin(), m_imports.end(),
                       [](const PendingImport &i) { return i.state == PendingImport::State::Verifying; }))
        readOldestLookup();
}

// The lookup connection is out of step or gone: the HEADs on it are lost,
// and each article they were for is looked up anew.
void NntpBackend::dropLookups()
{
    m_lookup.close();
    for (PendingImport &import : m_imports)
        if (import.state == PendingImport::State::Verifying)
            import.state = PendingImport::State::Taken;
}

void NntpBackend::onLookup(const std::function<void()> &work)
{
    readAllLookups();
    onConnection(m_lookup, work);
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
        case PendingImport::State::Verifying:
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
