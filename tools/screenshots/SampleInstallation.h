#pragma once

#include <QTemporaryDir>

#include <memory>

struct FakeNewsWorld;

// A news server with a handful of groups, some with articles, and an
// installation in a temporary folder whose trovale.ini feeds two targets
// from them. The program's process facts point at that installation.
class SampleInstallation
{
public:
    SampleInstallation();
    ~SampleInstallation();

    // Configure mode (an argument given) or a batch run (none).
    void startAs(bool configureMode);

private:
    QTemporaryDir m_folder;
    std::unique_ptr<FakeNewsWorld> m_world;
};
