/*
 * Builds the surroundings for a program run: a temporary folder with an ini file, and a fake news
 * world reached through the installed server factory. The object must outlive the runs that use
 * it, since its end removes both the folder and the world.
 */
#include "SampleInstallation.h"

#include "platform/Error.h"
#include "platform/ProcessFacts.h"
#include "support/FakeNewsServer.h"

#include <QFile>

namespace {
const QByteArray settings = QByteArrayLiteral(
    "[Settings]\n"
    "intern.sammlung=de.comp.lang.*,;de.comp.lang.java,de.comp.os.unix.shell,;de.test\n"
    "intern.archiv=de.test,de.sci.physik\n");

void addGroups(FakeNewsWorld &world)
{
    const QByteArrayList withArticles = {"de.comp.lang.c", "de.comp.lang.java", "de.comp.os.unix.shell",
                                         "de.test"};
    const QByteArrayList groups = {"de.comp.lang.c", "de.comp.lang.c++", "de.comp.lang.java",
                                   "de.comp.os.unix.linux.misc", "de.comp.os.unix.shell", "de.rec.fotografie",
                                   "de.sci.physik", "de.test", "at.test", "intern.archiv", "intern.sammlung"};
    // Numbers run from 1 to 300 for groups with articles; the others get 1 to 0, which is an empty
    // range.
    for (const QByteArray &group : groups)
        world.addGroup(group, 1, withArticles.contains(group) ? 300 : 0);
}
} // namespace

SampleInstallation::SampleInstallation() : m_world(std::make_unique<FakeNewsWorld>())
{
    if (!m_folder.isValid())
        throw Error(QStringLiteral("Kann keinen temporären Ordner anlegen"));
    QFile ini(m_folder.filePath(QStringLiteral("trovale.ini")));
    // A short write counts as a failure too, as the byte count must match the whole text.
    if (!ini.open(QIODevice::WriteOnly) || ini.write(settings) != settings.size())
        throw Error(QStringLiteral("Kann %1 nicht schreiben").arg(ini.fileName()));
    addGroups(*m_world);
    m_world->installFactory();
}

SampleInstallation::~SampleInstallation()
{
    // The factory's objects work on m_world, which is destroyed only after this body, so the
    // factory is taken out first.
    setNewsServerFactory({});
}

void SampleInstallation::startAs(bool configureMode)
{
    // The count of 1 stands for an argument given, which selects configure mode; 0 selects the
    // batch run.
    setProcessFacts({m_folder.filePath(QStringLiteral("trovale")), configureMode ? 1 : 0});
}
