#include "NntpBackend.h"

#include "NntpCodes.h"
#include "NntpRefusal.h"
#include "ReadLimits.h"
#include "TransitStore.h"

#include <QRegularExpression>
#include <QSet>

namespace {
// Further IDs for one article; each failed store under a new ID (a refused
// article, a cancelled copy) leaves one more that the server remembers.
constexpr int MaxAttempts = 1000;

// The status words of "441 435 Duplicate": POST refused for an ID that the
// server holds.
bool isDuplicatePost(const NntpReply &reply)
{
    return reply.code == NntpCode::PostingFailed && reply.words.startsWith("435");
}
// A name that would end the command line or the header field early could
// smuggle in commands or fields of its own; a comma would name a second
// group in Newsgroups.
bool isUsableGroupName(const QString &group)
{
    static const QRegularExpression breaking(QStringLiteral("[\\x00-\\x20,\\x7f]"));
    return !group.isEmpty() && !group.contains(breaking);
}

void requireGroupName(const QString &group)
{
    if (!isUsableGroupName(group))
        throw AppError(AppError::Kind::UnknownGroup, QStringLiteral("Unbekannte Gruppe: %1").arg(group));
}

} // namespace

NntpBackend::NntpBackend(const NntpSettings &settings)
    : m_settings(settings),
      m_reader(m_settings, NntpConnection::Role::Reader),
      m_transit(m_settings, NntpConnection::Role::Transit),
      m_lookup(m_settings, NntpConnection::Role::Reader)
{
}

void NntpBackend::startCall()
{
    m_callDeadline = QDeadlineTimer(m_settings.callTimeoutMs);
}

void NntpBackend::onConnection(NntpConnection &connection, const std::function<void()> &work)
{
    connection.setDeadline(m_callDeadline.value_or(QDeadlineTimer(m_settings.callTimeoutMs)));
    try {
        tryTwice(connection, work);
    } catch (const AppError &error) {
        throw AppError(error.kind(), connection.masked(error.text()));
    }
}

void NntpBackend::tryTwice(NntpConnection &connection, const std::function<void()> &work)
{
    const bool wasOpen = connection.isOpen();
    try {
        if (!wasOpen)
            connection.open();
        work();
        return;
    } catch (const ConnectionLost &lost) {
        if (!wasOpen)
            fail(lost.text());
    }
    // Lost between calls (the server closed an idle connection, or was
    // restarted): once more on a new one, within the same deadline.
    try {
        connection.open();
        work();
    } catch (const ConnectionLost &lost) {
        connection.close();
        fail(lost.text());
    }
}

qint32 NntpBackend::groupCount()
{
    // A new pass: targets are checked again, the user may have changed them.
    m_filing.forget();
    takeList();
    return qint32(m_groups.size());
}

void NntpBackend::takeList()
{
    m_onReader.ready.reset();
    m_readAhead.interrupt();
    onConnection(m_reader, [this] {
        const QString label = QStringLiteral("LIST ACTIVE");
        const NntpReply reply = m_reader.command("LIST ACTIVE", label);
        if (reply.code != NntpCode::InformationFollows)
            throw m_reader.unexpected(label, reply);
        try {
            m_groups = usableGroups(m_reader.readBlock(label, ReadLimits::GroupList));
        } catch (const BlockTooLarge &) {
            fail(QStringLiteral("Die Gruppenliste des Newsservers (LIST ACTIVE) ist größer als %1 Bytes")
                     .arg(ReadLimits::GroupList));
        }
        m_onReader.listed = true;
    });
}

// Only names that travel on the bus and come back as the same bytes: a
// name with a blank, a control character or a comma cannot be opened. A
// name that is no UTF-8 is read as Latin-1; where that text is also the
// UTF-8 name of another group, only the UTF-8 group keeps it.
QList<NntpBackend::ListedGroup> NntpBackend::usableGroups(const QByteArray &list)
{
    QList<ListedGroup> listed;
    QSet<QString> utf8Names;
    for (const QByteArray &line : list.split('\n')) {
        const QByteArray wire = activeGroupName(line);
        const QString name = serverWords(wire);
        if (!isUsableGroupName(name))
            continue;
        listed.append({name, wire});
        if (name.toUtf8() == wire)
            utf8Names.insert(name);
    }
    QList<ListedGroup> groups;
    QSet<QString> taken;
    for (const ListedGroup &group : std::as_const(listed)) {
        const bool utf8 = group.name.toUtf8() == group.wireName;
        if (taken.contains(group.name) || (!utf8 && utf8Names.contains(group.name)))
            continue;
        groups.append(group);
        taken.insert(group.name);
    }
    return groups;
}

QString NntpBackend::groupName(qint32 index)
{
    if (!m_onReader.listed)
        takeList();
    if (index < 0 || index >= m_groups.size())
        throw AppError(AppError::Kind::InvalidIndex, QStringLiteral("Ungültiger Gruppenindex: %1 (es gibt %2 Gruppen)")
                                                         .arg(index)
                                                         .arg(m_groups.size()));
    return m_groups.at(index).name;
}

QByteArray NntpBackend::wireName(const QString &group) const
{
    for (const ListedGroup &listed : m_groups)
        if (listed.name == group)
            return listed.wireName;
    return group.toUtf8();
}

GroupMarks NntpBackend::selectGroup(const QString &group)
{
    m_onReader.ready.reset();
    m_readAhead.drop();
    GroupMarks marks;
    onConnection(m_reader, [&] { marks = selectOnReader(group); });
    return marks;
}

GroupMarks NntpBackend::selectOnReader(const QString &group)
{
    GroupMarks marks;
    const QString label = QStringLiteral("GROUP %1").arg(group);
    const NntpReply reply = m_reader.command("GROUP " + wireName(group), label);
    if (reply.code != NntpCode::GroupSelected) {
        m_onReader.selected.clear();
        throw m_reader.unexpected(label, reply);
    }
    if (!parseGroupMarks(reply.words, &marks))
        fail(QStringLiteral("Unverständliche Antwort des Newsservers auf %1: %2 %3")
                 .arg(label)
                 .arg(reply.code)
                 .arg(serverWords(reply.words)));
    if (!possibleGroupMarks(marks))
        fail(QStringLiteral("Unmögliche Artikelnummern in der Antwort des Newsservers auf %1: %2 %3 (Anzahl, "
                            "niedrigste und höchste Nummer: keine unter 0, und die höchste nicht unter der "
                            "niedrigsten, außer in einer leeren Gruppe um eins)")
                 .arg(label)
                 .arg(reply.code)
                 .arg(serverWords(reply.words)));
    m_onReader.selected = group;
    m_onReader.selectedOn = m_reader.openings();
    m_onReader.high = marks.high;
    return marks;
}

qint32 NntpBackend::openGroup(const QString &group)
{
    requireGroupName(group);
    selectGroup(group);
    return m_handles.open(group);
}

qint32 NntpBackend::lowestNumber(qint32 handle)
{
    return selectGroup(m_handles.group(handle)).low;
}

qint32 NntpBackend::highestNumber(qint32 handle)
{
    return selectGroup(m_handles.group(handle)).high;
}

QByteArray NntpBackend::articleText(qint32 handle, qint32 number)
{
    const QString group = m_handles.group(handle);
    const std::optional<ReadyArticle> ready = std::exchange(m_onReader.ready, std::nullopt);
    if (ready && ready->handle == handle && ready->number == number)
        return ready->text;
    // Article numbers start at 1.
    if (number < 1)
        return {};
    m_onReader.articleHandle = handle;
    if (!m_readAhead.isNext(group, number))
        m_readAhead.drop();
    QByteArray text;
    onConnection(m_reader, [&] { text = fetchArticle(group, number); });
    return text;
}

QByteArray NntpBackend::fetchArticle(const QString &group, qint32 number)
{
    if (!m_onReader.hasSelected(group, m_reader.openings()))
        selectOnReader(group);
    const QString label = QStringLiteral("ARTICLE %1 in %2").arg(number).arg(group);
    const NntpReply reply = m_readAhead.ask(group, number, m_onReader.high, label);
    if (reply.code == NntpCode::ArticleFollows)
        return readArticle(label, group, number);
    if (reply.code == NntpCode::NoSuchArticleNumber)
        return {};
    throw m_reader.unexpected(label, reply);
}

QByteArray NntpBackend::readArticle(const QString &label, const QString &group, qint32 number)
{
    try {
        return m_reader.readBlock(label, ReadLimits::Article);
    } catch (const BlockTooLarge &large) {
        fail(QStringLiteral("Der Artikel %1 in %2 hat %3%4 Bytes; über den Sitzungsbus gehen höchstens %5 Bytes "
                            "je Artikel. Er wird nicht kopiert")
                 .arg(number)
                 .arg(group, large.whole ? QString() : QStringLiteral("mehr als "))
                 .arg(large.size)
                 .arg(ReadLimits::Article));
    }
}

void NntpBackend::importArticle(const QByteArray &text, const QString &group, bool keepsMessageId, bool)
{
    if (text.isEmpty())
        return;
    requireImportable(group);
    storeFrom(text, group, keepsMessageId, true);
}

void NntpBackend::requireImportable(const QString &group)
{
    requireGroupName(group);
    requireTarget(group);
}

void NntpBackend::storeFrom(const QByteArray &text, const QString &group, bool keepsMessageId, bool mayStream)
{
    const Transfer transfer = m_settings.store == NntpSettings::Store::Ihave ? Transfer::Ihave : Transfer::Post;
    ImportText prepared;
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        prepared = prepareImport(text, group, keepsMessageId, transfer, attempt);
        if (offer(prepared, group, mayStream)) {
            if (inTarget(prepared.messageId, group, Claim::JustTaken))
                return;
            failTakenElsewhere(prepared, group);
        }
        if (inTarget(prepared.messageId, group, Claim::Known))
            return;
    }
    fail(QStringLiteral("Der Newsserver kennt alle %1 Message-IDs, unter denen die Brücke den %2 ablegen kann, hält "
                        "ihn aber unter keiner in %3: er hat ihn unter jeder abgelehnt oder gelöscht und merkt sich "
                        "die IDs (INN: remembertrash in inn.conf, /remember/ in expire.ctl)")
             .arg(MaxAttempts)
             .arg(articleName(prepared), group));
}

void NntpBackend::requireTarget(const QString &group)
{
    if (m_filing.passed(group))
        return;
    onLookup([&] { m_filing.require(m_lookup, group, wireName(group)); });
}

bool NntpBackend::offer(const ImportText &prepared, const QString &group, bool &mayStream)
{
    bool stored = false;
    if (m_settings.store == NntpSettings::Store::Ihave) {
        // The next article is taken while the server stores this one, when
        // the cores are idle anyway.
        const auto readyNext = [this] {
            if (!m_onReader.ready)
                m_onReader.ready = takeArrivedArticle();
        };
        onConnection(m_transit, [&] { stored = storeOnTransit(m_transit, prepared, group, mayStream, readyNext); });
        return stored;
    }
    m_readAhead.interrupt();
    onConnection(m_reader, [&] { stored = storeByPost(prepared, group); });
    return stored;
}

bool NntpBackend::storeByPost(const ImportText &prepared, const QString &group)
{
    const QString label = importLabel("POST", prepared, group);
    const NntpReply start = m_reader.command("POST", label);
    if (start.code != NntpCode::SendArticle)
        throw m_reader.unexpected(label, start);
    const NntpReply stored = m_reader.sendArticle(prepared.article, label);
    if (isDuplicatePost(stored))
        return false;
    if (stored.code != NntpCode::PostingOk)
        throw m_reader.unexpected(label, stored);
    return true;
}

bool NntpBackend::inTarget(const QByteArray &messageId, const QString &group, Claim claim)
{
    // An nnrpd may answer for the spool as it was at an earlier look (INN
    // with tradspool: a group whose first article came in the same second
    // as its last look at the group map stays unknown to it), so only a
    // connection opened since the store may say that the target lacks
    // the article.
    readAllLookups();
    const int opened = m_lookup.openings();
    bool held = false;
    const auto ask = [&] { held = targetHolds(m_lookup, messageId, wireName(group), claim); };
    onConnection(m_lookup, ask);
    if (held || m_lookup.openings() != opened)
        return held;
    m_lookup.close();
    onConnection(m_lookup, ask);
    return held;
}

// The server answered that it took the article, but filed it elsewhere: a
// flag changed since the target was checked, or a setting of the server
// sends it there. The import fails, so that no mark claims it; the next
// run finds it missing and stores it under a further ID.
void NntpBackend::failTakenElsewhere(const ImportText &prepared, const QString &group)
{
    const QString taken = QStringLiteral("Der Newsserver hat den %1 angenommen, aber nicht in %2 abgelegt. ")
                              .arg(articleName(prepared), group);
    m_filing.forget();
    try {
        onLookup([&] { m_filing.require(m_lookup, group, wireName(group)); });
    } catch (const AppError &error) {
        throw AppError(error.kind(), taken + error.text());
    }
    fail(taken + QStringLiteral("Die Zielgruppe hat das Kennzeichen y oder n; prüfen Sie die Ablage des "
                                "Newsservers (INN: storage.conf)."));
}

std::optional<ReadyArticle> NntpBackend::readyArticle()
{
    if (!m_onReader.ready)
        m_onReader.ready = takeArrivedArticle();
    return m_onReader.ready;
}

// As the call for it would take it, where that cannot wait for the server:
// the commands it sends ahead fit the socket, the answer is there.
std::optional<ReadyArticle> NntpBackend::takeArrivedArticle()
{
    const std::optional<qint32> number = m_readAhead.nextArrived();
    if (!number || m_onReader.articleHandle == 0 || !m_readAhead.isNext(m_onReader.selected, *number)
        || m_onReader.selectedOn != m_reader.openings())
        return std::nullopt;
    m_reader.setDeadline(QDeadlineTimer(0));
    try {
        return ReadyArticle{m_onReader.articleHandle, *number, fetchArticle(m_onReader.selected, *number)};
    } catch (const AppError &) {
    } catch (const ConnectionLost &) {
    }
    // The call for it starts again on a new connection.
    m_reader.close();
    return std::nullopt;
}

void NntpBackend::closeGroup(qint32 handle)
{
    m_onReader.ready.reset();
    if (handle == m_onReader.articleHandle)
        m_onReader.articleHandle = 0;
    if (m_handles.group(handle) == m_onReader.selected)
        m_readAhead.drop();
    m_handles.close(handle);
}
