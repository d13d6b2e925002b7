// Giving free memory back: what threads that have ended left free in their own heaps
// (a large reply read in pieces side by side leaves that) stops being resident.

#include "base/Process.h"

#include <QtTest>

#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace {
qint64 residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}
} // namespace

class TestFreeMemory : public QObject
{
    Q_OBJECT

private slots:
    void freedThreadHeapsGoBack()
    {
#ifndef __GLIBC__
        QSKIP("the C library's own allocator keeps no heaps per thread");
#endif
#ifdef XINGYUAN_SANITIZE
        QSKIP("the sanitizer's allocator stands in for the C library's, whose heaps this measures");
#endif
        Process::limitHeldMemory();
        constexpr int kThreads = 6;
        constexpr size_t kBlocks = 100'000; // about 10 MB of small blocks a thread
        std::vector<std::vector<char *>> made(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&made, t] {
                made[size_t(t)].reserve(kBlocks);
                for (size_t b = 0; b < kBlocks; ++b) {
                    auto *block = new char[88];
                    block[0] = char(b); // touched, so resident
                    made[size_t(t)].push_back(block);
                }
            });
        for (std::thread &thread : threads)
            thread.join();
        const qint64 held = residentBytes();
        // Let go on this thread, as the store thread lets a reply's maps go.
        for (std::vector<char *> &blocks : made) {
            for (char *block : blocks)
                delete[] block;
            blocks.clear();
            blocks.shrink_to_fit();
        }
        Process::releaseFreeMemory();
        const qint64 given = held - residentBytes();
        QVERIFY2(given > qint64(kThreads) * 8 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 MB given back").arg(given / (1024.0 * 1024.0), 0, 'f', 1)));
    }
};

QTEST_GUILESS_MAIN(TestFreeMemory)
#include "tst_freememory.moc"
