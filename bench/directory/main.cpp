// Directory benchmarks on one shared fixture (DirectoryFixture: 20,000 people in 400
// units, eight relation buckets, 50 groups and 30 discussion groups), offscreen. Each
// screen's figures are a section of their own file; see DirectoryBench.h.

#include "DirectoryBench.h"
#include "DirectoryFixture.h"

#include "base/AppPaths.h"
#include "base/SecretStore.h"
#include "data/DataEngine.h"
#include "shell/ShellRoutes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("xingyuan.*.debug=false\nxingyuan.*.info=false"));
    QTemporaryDir dir;
    AppPaths::setDataFolder(dir.path());
    SecretStore::instance().setKeychainEnabled(false);
    ShellRoutes::install(); // the hooks and the routes, as the application has them
    DataEngine::getInstance()->setUserId(DirectoryFixture::userId());

    QElapsedTimer timer;
    timer.start();
    if (!DirectoryFixture::load()) {
        std::fprintf(stderr, "bench_directory: the fixture was not stored\n");
        return 1;
    }
    std::printf("fixture: %d people in %d units, 8 relation buckets, %d groups, %d discussion groups (%.0f ms)\n",
                DirectoryFixture::kPeople, DirectoryFixture::kUnits, DirectoryFixture::kGroups,
                DirectoryFixture::kDiscussionGroups, timer.nsecsElapsed() / 1e6);
    DirectoryBench::runAll();
    return 0;
}
