/*
 * Fixture that pairs a fake server with a backend pointed at its port. The backend is built at the
 * first backend() call, so a test adjusts settings before that.
 */
#pragma once

#include "AppError.h"
#include "FakeNntpServer.h"
#include "NntpBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A bridge backend against a fake server of the test's own.
class Backend : public ::testing::Test
{
protected:
    Backend() : server(std::make_unique<FakeNntpServer>()) { settings.port = server->port(); }

    NntpBackend &backend()
    {
        if (!m_backend)
            m_backend = std::make_unique<NntpBackend>(settings);
        return *m_backend;
    }

    QString errorOf(const std::function<void()> &call)
    {
        // Only AppError is turned into text; other exceptions reach the test, and an empty result
        // means no AppError was thrown.
        try {
            call();
        } catch (const AppError &error) {
            return error.text();
        }
        return {};
    }

    // The commands received since the last look, without connection numbers.
    QByteArrayList newCommands()
    {
        const QByteArrayList all = server->commands();
        QByteArrayList fresh;
        for (qsizetype i = m_seen; i < all.size(); ++i)
            fresh.append(all[i].mid(all[i].indexOf(' ') + 1));
        m_seen = all.size();
        return fresh;
    }

    std::unique_ptr<FakeNntpServer> server;
    NntpSettings settings;

private:
    // Declared after server, so it is destroyed first, while the server still runs.
    std::unique_ptr<NntpBackend> m_backend;
    qsizetype m_seen = 0;
};
