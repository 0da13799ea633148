/*
 * Runs a private INN news server in a temporary folder, on a loopback port of its own.
 * Construction copies the packaged configuration, picks the port and builds an empty history;
 * start() then writes the settings gathered since, launches innd and waits for its greeting.
 * Articles go in over IHAVE, groups are managed with ctlinnd, and articles are read back over NNTP
 * in reader mode. As root, innd and the tools run as the user news, so files written here have to
 * be handed over before either is started. Failures throw HarnessError.
 */
#include "InnServer.h"

#include "ProcessRun.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>

#include <crypt.h>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/time.h>
#include <unistd.h>

namespace {
constexpr int StartTimeoutMs = 30'000;
// Bounds two separate waits in stop(): for innd itself, then for what is left of its process
// group.
constexpr int StopTimeoutMs = 30'000;
const QString NewsUser = QStringLiteral("news");

bool isRoot()
{
    return ::geteuid() == 0;
}

QString program(const QString &name)
{
    return QString::fromLatin1(InnServer::ProgramDir) + QLatin1Char('/') + name;
}

// The default mode replaces an existing file; Append is for the group lists, which grow. A short
// write counts as a failure.
void writeFile(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    if (!file.open(mode) || file.write(bytes) != bytes.size())
        throw HarnessError(QStringLiteral("cannot write %1").arg(path));
}

// A file that cannot be read gives empty bytes. log() relies on that for logs not written yet, and
// processGroupAlive() for processes that vanish while it looks.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint16 freePort()
{
    // Port 0 lets the system choose. The probe closes on return, which frees the port for innd to
    // bind.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw HarnessError(QStringLiteral("no free port: %1").arg(probe.errorString()));
    return probe.serverPort();
}

// The account innd runs under: news as root, else the caller.
struct Account
{
    uid_t uid;
    gid_t gid;
    QByteArray user;
    QByteArray group;
};

Account innAccount()
{
    const passwd *pw = isRoot() ? ::getpwnam("news") : ::getpwuid(::geteuid());
    if (!pw)
        throw HarnessError(QStringLiteral("no user news (is inn2 installed?)"));
    const group *gr = ::getgrgid(pw->pw_gid);
    // The names are copied because getpwnam and getgrgid answer with pointers to static storage
    // that later calls overwrite. A group without a name falls back to the user's.
    return {pw->pw_uid, pw->pw_gid, QByteArray(pw->pw_name), gr ? QByteArray(gr->gr_name) : QByteArray(pw->pw_name)};
}

QByteArray hashedPassword(const QByteArray &password)
{
    // crypt_r wants its data zeroed before the first use. The $6$ prefix selects SHA-512, and
    // failure shows as null or as a string that begins with an asterisk.
    crypt_data data{};
    const char *hash = ::crypt_r(password.constData(), "$6$trovaletest$", &data);
    if (!hash || hash[0] == '*')
        throw HarnessError(QStringLiteral("crypt failed"));
    return QByteArray(hash);
}
} // namespace

bool InnServer::installed()
{
    return QFileInfo(program(QStringLiteral("innd"))).isExecutable()
           && QFileInfo(QStringLiteral("/etc/news/inn.conf")).isReadable();
}

InnServer::InnServer()
    : m_dir(QDir::tempPath() + QStringLiteral("/trovale-inn-XXXXXX"))
{
    if (!installed())
        throw HarnessError(QStringLiteral("INN is not installed (scripts/install-inn.sh installs it)"));
    if (!m_dir.isValid())
        throw HarnessError(QStringLiteral("no temporary folder for INN"));
    // Zero lifts INN's limits on age and size: the tests feed articles dated 2020 and bodies of 4
    // MB.
    m_settings = {{"artcutoff", "0"},
                  {"maxartsize", "0"},
                  {"localmaxartsize", "0"},
                  // The machine's load must not turn readers away.
                  {"nnrpdloadlimit", "0"},
                  {"bindaddress", "127.0.0.1"},
                  {"pathhost", "trovale-test.localdomain"},
                  {"domain", "localdomain"}};
    // Goes first, because it makes the folders that initialiseDatabase() writes into.
    writeConfiguration();
    initialiseDatabase();
}

InnServer::~InnServer()
{
    // An exception that left the destructor would end the whole test program, so it is only
    // printed. If innd still runs after that, its process group is killed below.
    try {
        stop();
    } catch (const HarnessError &error) {
        std::fprintf(stderr, "stopping INN: %s\n", error.what());
    }
    if (m_innd.state() != QProcess::NotRunning) {
        ::kill(-pid_t(m_innd.processId()), SIGKILL);
        m_innd.waitForFinished();
    }
}

QString InnServer::configPath() const
{
    return path(QStringLiteral("etc/inn.conf"));
}

// Only remembered here; innd gets the value at the next start(). The paths, ports and account that
// writeInnConf() fills in win over a value set here.
void InnServer::setConfig(const QByteArray &key, const QByteArray &value)
{
    m_settings[key] = value;
}

// Call it before start(): the server learns of the login when readers.conf is written there,
// whereas reader() sends it from now on. An empty user means no login.
void InnServer::requireLogin(const QByteArray &user, const QByteArray &password)
{
    m_user = user;
    m_password = password;
}

void InnServer::writeConfiguration()
{
    for (const char *folder : {"etc", "db", "spool/articles", "spool/overview", "spool/incoming/tmp",
                               "spool/outgoing", "spool/archive", "log", "run", "http"})
        QDir().mkpath(path(QString::fromLatin1(folder)));
    // The packaged files as a base; what matters here is written anew.
    const ProcessResult copy = runProcess(QStringLiteral("cp"), {QStringLiteral("-R"), QStringLiteral("/etc/news/."), path(QStringLiteral("etc"))});
    // An ordinary user may be unable to read some packaged files, so cp can fail after copying the
    // rest, and that is accepted. Root can read them all, so there a failure is real.
    if (!copy.ok() && isRoot())
        throw HarnessError(QStringLiteral("cannot copy /etc/news: %1").arg(copy.describe()));
    // ME is the server's own entry; with no other site listed, no article is fed onwards.
    writeFile(path(QStringLiteral("etc/newsfeeds")), "ME:*::\n");
    setStorage(Storage::Tradspool);
}

// Unlike setConfig() this writes the file at once. It belongs before start(), since innd reads the
// storage method when it starts.
void InnServer::setStorage(Storage storage)
{
    const QByteArray method = storage == Storage::Timehash ? "timehash" : "tradspool";
    writeFile(path(QStringLiteral("etc/storage.conf")), "method " + method + " {\n  newsgroups: *\n  class: 0\n}\n");
}

// Makes local connections a feeding peer, which feed() needs for its IHAVE. The streaming line is
// written only to switch streaming off.
void InnServer::writeIncomingConf()
{
    writeFile(path(QStringLiteral("etc/incoming.conf")),
              QByteArray("peer ME {\n  hostname: \"localhost, 127.0.0.1, ::1\"\n")
                  + (m_streaming ? "" : "  streaming: false\n") + "}\n");
}

void InnServer::writeInnConf()
{
    // Works on a copy, so that m_settings keeps just the defaults and what tests set.
    QMap<QByteArray, QByteArray> settings = m_settings;
    const QByteArray root = QFile::encodeName(dir());
    settings["pathetc"] = root + "/etc";
    settings["pathdb"] = root + "/db";
    settings["pathspool"] = root + "/spool";
    settings["patharticles"] = root + "/spool/articles";
    settings["pathoverview"] = root + "/spool/overview";
    settings["pathincoming"] = root + "/spool/incoming";
    settings["pathoutgoing"] = root + "/spool/outgoing";
    settings["patharchive"] = root + "/spool/archive";
    settings["pathtmp"] = root + "/spool/incoming/tmp";
    settings["pathlog"] = root + "/log";
    settings["pathrun"] = root + "/run";
    settings["pathhttp"] = root + "/http";
    settings["pathfilter"] = root + "/etc/filter";
    settings["port"] = QByteArray::number(m_port);
    // nnrpd passes posted articles on to innd at this port, so it has to be this server's port
    // too.
    settings["nnrpdpostport"] = QByteArray::number(m_port);
    const Account account = innAccount();
    settings["runasuser"] = account.user;
    settings["runasgroup"] = account.group;

    // The packaged inn.conf with these keys taken out, then these keys.
    QByteArray text;
    for (const QByteArray &line : readFile(QStringLiteral("/etc/news/inn.conf")).split('\n')) {
        // A packaged line "port: 119" has its colon at 4 and the key "port", which is among the
        // settings, so it is dropped and the key is not given twice. Comments and lines without a
        // key are kept.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && !line.startsWith('#') && settings.contains(line.left(colon).trimmed()))
            continue;
        text += line + '\n';
    }
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        text += it.key() + ": " + it.value() + '\n';
    writeFile(configPath(), text);
}

void InnServer::writeReadersConf()
{
    const QString passwords = path(QStringLiteral("etc/passwd.trovale"));
    // Without a user, local connections get the identity <localhost> by their address and may read
    // at once. With one, access hangs on a name and password that ckpasswd checks against the file
    // written below.
    if (m_user.isEmpty()) {
        writeFile(path(QStringLiteral("etc/readers.conf")),
                  "auth \"localhost\" {\n  hosts: \"localhost, 127.0.0.1, ::1, stdin\"\n  default: \"<localhost>\"\n}\n"
                  "access \"localhost\" {\n  users: \"<localhost>\"\n  newsgroups: \"*\"\n  access: RPAIN\n}\n");
        return;
    }
    writeFile(passwords, m_user + ':' + hashedPassword(m_password) + '\n');
    writeFile(path(QStringLiteral("etc/readers.conf")),
              "auth \"login\" {\n  auth: \"ckpasswd -f " + QFile::encodeName(passwords) + "\"\n}\n"
              "access \"login\" {\n  users: \"" + m_user + "\"\n  newsgroups: \"*\"\n  access: RPAIN\n}\n");
}

void InnServer::initialiseDatabase()
{
    // INN needs its own groups in the active file. A high mark of 0 with a low mark of 1 stands
    // for an empty group, and n refuses local posts.
    writeFile(path(QStringLiteral("db/active")),
              "control 0000000000 0000000001 n\ncontrol.cancel 0000000000 0000000001 n\njunk 0000000000 0000000001 n\n");
    for (const char *file : {"db/active.times", "db/newsgroups", "db/history"})
        writeFile(path(QString::fromLatin1(file)), {});
    // Chosen once for the object's life, so a bridge configured with it still reaches the server
    // after a restart.
    m_port = freePort();
    // The order matters: makedbz finds the database through inn.conf, and as root it runs as news,
    // which must own the folder before it can write the history's index there.
    writeInnConf();
    handOverToNewsUser();
    runTool(QStringLiteral("makedbz"), {QStringLiteral("-i"), QStringLiteral("-o"), QStringLiteral("-f"), path(QStringLiteral("db/history"))});
}

// Only for a stopped server, as a running innd keeps its own state of the active file. The group
// de.a becomes "de.a 0000000000 0000000001 y", empty and open to posts. Names already in the file
// are not looked for, so a group must not be given twice.
void InnServer::appendGroupsToActive(const QByteArrayList &names)
{
    QByteArray active;
    QByteArray times;
    const QByteArray now = QByteArray::number(QDateTime::currentSecsSinceEpoch());
    for (const QByteArray &name : names) {
        active += name + " 0000000000 0000000001 y\n";
        times += name + ' ' + now + " trovale-test\n";
    }
    writeFile(path(QStringLiteral("db/active")), active, QIODevice::Append);
    writeFile(path(QStringLiteral("db/active.times")), times, QIODevice::Append);
}

void InnServer::handOverToNewsUser() const
{
    if (!isRoot())
        return;
    const Account account = innAccount();
    // lchown changes a symbolic link itself and not the file it points to, which may lie outside
    // this folder.
    auto own = [&account](const QString &file) {
        if (::lchown(QFile::encodeName(file).constData(), account.uid, account.gid) != 0)
            throw HarnessError(QStringLiteral("cannot hand %1 to news").arg(file));
    };
    // The iterator lists only what is inside the folder, so the folder itself is done apart.
    own(dir());
    QDirIterator it(dir(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        own(it.next());
}

QByteArray InnServer::runTool(const QString &name, const QStringList &arguments) const
{
    ProcessOptions options;
    // Leads the tool to this server's configuration; without it, it would use the machine's own
    // INN.
    options.environment.insert(QStringLiteral("INNCONF"), configPath());
    options.workingDirectory = dir();
    const ProcessResult result =
        isRoot() ? runProcess(QStringLiteral("setpriv"),
                              QStringList{QStringLiteral("--reuid=news"), QStringLiteral("--regid=news"),
                                          QStringLiteral("--init-groups"), program(name)} + arguments,
                              options)
                 : runProcess(program(name), arguments, options);
    if (!result.ok())
        throw HarnessError(QStringLiteral("%1 %2: %3\n%4").arg(name, arguments.join(QLatin1Char(' ')), result.describe(), log()));
    return result.out;
}

void InnServer::start()
{
    // Settings changed while innd runs are therefore not applied here; restart() applies them.
    if (running())
        return;
    writeInnConf();
    writeReadersConf();
    writeIncomingConf();
    // Comes after the last file is written and before innd starts, which as root could otherwise
    // be denied its own files.
    handOverToNewsUser();
    startInnd();
    waitUntilGreeting();
}

void InnServer::startInnd()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("INNCONF"), configPath());
    m_innd.setProcessEnvironment(environment);
    m_innd.setWorkingDirectory(dir());
    m_innd.setStandardOutputFile(path(QStringLiteral("log/innd.out")), QIODevice::Append);
    m_innd.setStandardErrorFile(path(QStringLiteral("log/innd.out")), QIODevice::Append);
    // innd and the nnrpd it starts for readers share a process group, so
    // that a stop ends readers still connected, as a real shutdown does.
    m_innd.setChildProcessModifier([] { ::setpgid(0, 0); });
    if (isRoot()) {
        m_innd.setProgram(QStringLiteral("setpriv"));
        m_innd.setArguments({QStringLiteral("--reuid=news"), QStringLiteral("--regid=news"),
                             QStringLiteral("--init-groups"), program(QStringLiteral("innd")), QStringLiteral("-d")});
    } else {
        m_innd.setProgram(program(QStringLiteral("innd")));
        // With -d innd stays in the foreground, so that QProcess keeps track of it and notices its
        // end.
        m_innd.setArguments({QStringLiteral("-d")});
    }
    m_innd.start();
    if (!m_innd.waitForStarted())
        throw HarnessError(QStringLiteral("cannot start innd: %1").arg(m_innd.errorString()));
    // The child made itself a group leader, so its process ID is the group's ID as well. It is
    // kept because QProcess forgets the ID once innd has ended, while readers may live on in the
    // group.
    m_processGroup = m_innd.processId();
}

void InnServer::waitUntilGreeting()
{
    const QDeadlineTimer deadline(StartTimeoutMs);
    for (;;) {
        if (m_innd.state() == QProcess::NotRunning)
            throw HarnessError(QStringLiteral("innd ended at its start:\n%1").arg(log()));
        QTcpSocket probe;
        probe.connectToHost(host(), m_port);
        // An open port is not enough; only a greeting with 200 counts, and anything else leads to
        // a new try on a new socket. The deadline is checked after a failed try, so the wait can
        // run over by about 6 seconds.
        if (probe.waitForConnected(1000) && probe.waitForReadyRead(5000) && probe.readLine().startsWith("200"))
            return;
        if (deadline.hasExpired())
            throw HarnessError(QStringLiteral("innd did not greet on port %1:\n%2").arg(m_port).arg(log()));
        QThread::msleep(20);
    }
}

void InnServer::stop()
{
    if (!running())
        return;
    const qint64 group = m_processGroup;
    try {
        runTool(QStringLiteral("ctlinnd"), {QStringLiteral("shutdown"), QStringLiteral("test")});
    } catch (const HarnessError &) {
        // A hung innd is ended below all the same.
    }
    // A negative ID addresses the whole group. The second kill is sent even when innd ended in
    // time, because nnrpd processes of connected readers can outlast it.
    if (!m_innd.waitForFinished(StopTimeoutMs))
        ::kill(-pid_t(group), SIGKILL);
    ::kill(-pid_t(group), SIGKILL);
    m_innd.waitForFinished();
    const QDeadlineTimer deadline(StopTimeoutMs);
    // SIGKILL takes effect after the call returns, so this waits until no member is left before a
    // later start() uses the same port and folder.
    while (processGroupAlive(group) && !deadline.hasExpired())
        QThread::msleep(10);
}

bool InnServer::processGroupAlive(qint64 group)
{
    // Without a started server there is no group to look for, and kernel threads carry the group
    // 0.
    if (group <= 0)
        return false;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Fields after the command's closing parenthesis: state, ppid, pgrp.
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // From "812 (innd) S 1 812" this leaves "S", "1", "812", so the group is field 2. The last
        // parenthesis is taken because a command name may itself hold spaces and parentheses.
        // Folders that are no process give no such fields, and zombies (Z) count as ended.
        const QByteArrayList fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toLongLong() == group)
            return true;
    }
    return false;
}

void InnServer::restart()
{
    stop();
    start();
}

void InnServer::createGroups(const QByteArrayList &names)
{
    // Before the start, thousands of groups cost one append to each file; afterwards each name
    // takes a run of ctlinnd.
    if (!running()) {
        appendGroupsToActive(names);
        return;
    }
    for (const QByteArray &name : names)
        runTool(QStringLiteral("ctlinnd"), {QStringLiteral("newgroup"), QString::fromUtf8(name), QStringLiteral("y")});
}

void InnServer::feed(const QByteArray &article)
{
    const QByteArray messageId = NntpSession::header(article, "Message-ID");
    if (messageId.isEmpty())
        throw HarnessError(QStringLiteral("an article to feed needs a Message-ID"));
    // Each article has a connection of its own. Only 235, stored, is accepted, so feeding the same
    // Message-ID twice throws.
    const QByteArray answer = connect().ihave(messageId, article);
    if (NntpSession::code(answer) != 235)
        throw HarnessError(QStringLiteral("IHAVE %1: %2").arg(QString::fromLatin1(messageId), QString::fromLatin1(answer)));
}

void InnServer::backdateGroupMap() const
{
    const QByteArray map = QFile::encodeName(path(QStringLiteral("spool/tradspool.map")));
    // Access and modification time both move to the same moment long past. The result is not
    // looked at, so a map that does not exist yet is no error.
    const timeval past[2] = {{946684800, 0}, {946684800, 0}};
    ::utimes(map.constData(), past);
}

void InnServer::removeGroup(const QByteArray &name)
{
    runTool(QStringLiteral("ctlinnd"), {QStringLiteral("rmgroup"), QString::fromUtf8(name)});
}

void InnServer::changeGroup(const QByteArray &name, const QByteArray &flag)
{
    runTool(QStringLiteral("ctlinnd"), {QStringLiteral("changegroup"), QString::fromUtf8(name), QString::fromLatin1(flag)});
}

// The ID includes its angle brackets. The article's number is not given out again, which leaves a
// gap in the group.
void InnServer::cancel(const QByteArray &messageId)
{
    runTool(QStringLiteral("ctlinnd"), {QStringLiteral("cancel"), QString::fromLatin1(messageId)});
}

NntpSession InnServer::connect() const
{
    return NntpSession(host(), m_port);
}

NntpSession InnServer::reader() const
{
    NntpSession session = connect();
    // Local connections are peers and land at innd, which hands them to nnrpd on MODE READER. The
    // answers 200 and 201 differ only in whether posting is allowed.
    const QByteArray mode = session.enterReaderMode();
    if (NntpSession::code(mode) != 200 && NntpSession::code(mode) != 201)
        throw HarnessError(QStringLiteral("MODE READER: %1").arg(QString::fromLatin1(mode)));
    if (!m_user.isEmpty()) {
        const QByteArray answer = session.login(m_user, m_password);
        if (NntpSession::code(answer) != 281)
            throw HarnessError(QStringLiteral("AUTHINFO: %1").arg(QString::fromLatin1(answer)));
    }
    return session;
}

// Opens a session for this one group; to read many groups, pass one reader to the other overload.
QMap<qint64, QByteArray> InnServer::articles(const QByteArray &group) const
{
    NntpSession session = reader();
    return articles(session, group);
}

QMap<qint64, QByteArray> InnServer::articles(NntpSession &reader, const QByteArray &group)
{
    // GROUP, then number by number: an empty group, as most of thousands
    // are, costs one answer line.
    QMap<qint64, QByteArray> texts;
    const NntpSession::GroupState state = reader.group(group);
    // Numbers without an article are skipped: with low 1, high 5 and article 3 cancelled, the map
    // holds 1, 2, 4 and 5.
    for (qint64 number = state.low; state.count > 0 && number <= state.high; ++number) {
        if (std::optional<QByteArray> text = reader.article(number))
            texts.insert(number, *text);
    }
    return texts;
}

// Takes the last 4000 bytes of each file and leaves out missing or empty ones, so error messages
// can use it before innd has ever run.
QString InnServer::log() const
{
    QString text;
    for (const char *file : {"log/innd.out", "log/news.err", "log/news.crit"}) {
        const QByteArray bytes = readFile(path(QString::fromLatin1(file)));
        if (!bytes.isEmpty())
            text += QStringLiteral("--- %1\n%2").arg(QString::fromLatin1(file), QString::fromLocal8Bit(bytes.right(4000)));
    }
    return text;
}
