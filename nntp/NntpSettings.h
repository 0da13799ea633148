#pragma once

#include <QString>

// What the bridge needs to reach its news server, from its configuration
// file: "key = value" lines, "#" starts a comment line.
//   host = 127.0.0.1        the server (name or address)
//   port = 119
//   user = NAME             for AUTHINFO USER/PASS, when the server asks
//   password = SECRET       only in a file that no one else may read
//   password-file = PATH    or the password as the first line of a file
//   store = ihave | post    how articles are stored (default ihave)
//   timeout = SECONDS       the time each call may take, retry included
//                           (1 to 25, default 20: below trovale's 30 s)
// The file chooses the host that gets the password, so it must belong to
// the user (or root) and no one else may change it. A file that holds a
// password, and a password file, must belong to the user and give no
// rights to group or others, as ssh demands of its keys. Both must be
// regular files: a FIFO or a device is refused without waiting on it.
struct NntpSettings
{
    enum class Store { Ihave, Post };

    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 119;
    QString user;
    QString password;
    Store store = Store::Ihave;
    int callTimeoutMs = 20'000;
};

// $XDG_CONFIG_HOME/tessaro-nntp/tessaro-nntp.conf
QString defaultConfigPath();

// Reads the file; a missing file at the default path gives the defaults.
// Raises AppError with a German text that names the file and line; the
// text never holds the password.
NntpSettings readSettings(const QString &path);
