#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// A relay between the bridge and INN on 127.0.0.1 that lets a given number
// of articles for one group through and holds back the next one, from its
// Newsgroups line on, until open(): a test then acts while the pass waits
// at a known article, however fast or slow the machine runs it. A
// connection whose other side ends is closed, as INN's own would be. It
// also counts the lines that pass, by their first word.
class ArticleGate
{
public:
    ArticleGate(quint16 innPort, const QByteArray &group, int passing);
    ~ArticleGate();
    ArticleGate(const ArticleGate &) = delete;
    ArticleGate &operator=(const ArticleGate &) = delete;

    quint16 port() const { return m_port; }
    // Waits until an article is held back; false when none is within timeoutMs.
    bool waitUntilHolding(int timeoutMs);
    // Lets every article through from now on.
    void open();
    // How many lines from the client began with word and a blank (command
    // lines; an article's lines too, where one so begins).
    int linesBeginningWith(const QByteArray &word);

private:
    void acceptConnections();
    void relay(int client);
    // How many of the client's bytes may go on: its whole lines up to the
    // one that is held back.
    qsizetype passable(const QByteArray &pending);

    const quint16 m_innPort;
    const QByteArray m_newsgroupsLine;
    const int m_passing;
    int m_listener = -1;
    quint16 m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_passed = 0;
    std::map<QByteArray, int> m_firstWords;
    bool m_holding = false;
    bool m_open = false;
    std::atomic<bool> m_stopping = false;
    std::thread m_acceptor;
    std::vector<std::thread> m_relays;
};
