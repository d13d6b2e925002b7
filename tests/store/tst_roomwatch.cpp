// The room watch of the store: whether the disk that holds the user's file has room for
// what is new, on a disk of the test's own. The application run by root writes into the
// share of the disk kept for root too, so there the whole free room counts: room freed
// within that share is room the store can write into again.

#include "data/store/StoreHealth.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestRoomWatch : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void rootCountsTheWholeFreeRoom()
    {
        if (::geteuid() != 0)
            QSKIP("only root writes into the share of a disk kept for root");
        constexpr qint64 kMegabyte = 1024 * 1024;
        SmallDisk disk(dir.filePath(QStringLiteral("data")), 8 * kMegabyte, 50);
        if (!disk.holds())
            QSKIP("no disk that keeps a share for root can be mounted here");
        const QString store = QDir(disk.path()).filePath(QStringLiteral("DBArray.sqlite"));
        QVERIFY(StoreHealth::hasRoomFor(store));
        QVERIFY(disk.fill());
        QVERIFY(!StoreHealth::hasRoomFor(store));
        // Two megabytes freed, within the half of the disk kept for root: none of it is
        // available to others, and all of it to the store.
        QVERIFY(disk.giveBack(2 * kMegabyte));
        QCOMPARE(disk.bytesAvailable(), 0);
        QVERIFY(StoreHealth::hasRoomFor(store));
        QFile file(store);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(kMegabyte, 'x')), kMegabyte);
        QVERIFY(file.flush());
    }
};

SMALL_DISK_TEST_MAIN(TestRoomWatch)
#include "tst_roomwatch.moc"
