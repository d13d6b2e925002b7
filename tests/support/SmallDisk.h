#pragma once

#include <QApplication>
#include <QString>
#include <QtTest>

// A disk of a test's own: a few megabytes (a tmpfs) mounted on a folder while the object
// lives, that the test fills to the brim and gives room again. What the application meets
// there is what it meets on a full disk: writes refused with ENOSPC, and a free room of
// nothing when it looks (statvfs).
//
// Mounting takes a mount namespace of the test program's own, entered first thing in main
// (SMALL_DISK_TEST_MAIN): the disks go with the program however it ends, and nobody else
// sees them. As root that is all; otherwise the program enters a user namespace of its
// own as well, where the system allows it. Where neither can be had, holds() is false and
// the test skips what needs a full disk.
class SmallDisk
{
public:
    static constexpr qint64 kDefaultBytes = 16 * 1024 * 1024;

    // Before the program starts a thread.
    static bool enterOwnMounts();

    // Mounts the disk on the folder (made when missing); what the folder held is hidden
    // until the disk goes.
    explicit SmallDisk(const QString &folder, qint64 bytes = kDefaultBytes);
    // A disk that keeps `reservedPercent` of its room for root, as most disks do: an ext2
    // file system in a file of its own, on a loop device. Only root mounts one (and
    // writes into that share); holds() tells whether it could.
    SmallDisk(const QString &folder, qint64 bytes, int reservedPercent);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool holds() const { return m_mounted; }
    QString path() const { return m_folder; }

    // Takes every byte of room that is left (a file of its own, beside what is stored).
    bool fill();
    // Gives back all that fill() took.
    bool makeRoom();
    // Gives back `bytes` of what fill() took.
    bool giveBack(qint64 bytes);
    // The room left for this user, in bytes.
    qint64 bytesAvailable() const;

private:
    QString m_folder;
    QString m_image; // of a disk that keeps a share for root
    bool m_mounted = false;
};

// QTEST_MAIN for a test program that mounts small disks.
#define SMALL_DISK_TEST_MAIN(TestObject)                                                                              \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        SmallDisk::enterOwnMounts();                                                                                   \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
