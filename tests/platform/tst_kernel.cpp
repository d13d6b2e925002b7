#include "base/Clock.h"
#include "base/NotificationCenter.h"
#include "base/ObjectFormat.h"
#include "base/SecretStore.h"
#include "base/UserDefaults.h"
#include "data/StorageEngine.h"
#include "support/FileSizeLimit.h"

#include <QSemaphore>
#include <QtTest>

#include <atomic>

namespace {
// An observer that knows whether it was taken off the centre.
class Observer : public QObject
{
    Q_OBJECT
public:
    bool removed = false;
    int calls = 0;
signals:
    void called();
};

// The stores that keep a file of their own: a save of one value, and what the file
// gives back when the application starts again.
struct FileStore
{
    const char *subject; // as the failed save's log names it
    bool (*save)(const QString &path, const QString &value);
    QString (*readAtStart)(const QString &path);
};

const FileStore kFileStores[] = {
    {"defaults file",
     [](const QString &path, const QString &value) {
         UserDefaults::standard().setStorageFile(path);
         return UserDefaults::standard().setValue(QStringLiteral("setting"), value);
     },
     [](const QString &path) {
         UserDefaults::standard().setStorageFile(path);
         return UserDefaults::standard().value(QStringLiteral("setting")).toString();
     }},
    {"secret file",
     [](const QString &path, const QString &value) {
         SecretStore::instance().setStorageFile(path);
         return SecretStore::instance().setValue(QStringLiteral("password"), value);
     },
     [](const QString &path) {
         SecretStore::instance().setStorageFile(path);
         return SecretStore::instance().value(QStringLiteral("password")).value_or(QString());
     }},
    {"stored text file", [](const QString &path, const QString &value) { return StorageEngine::writeFile(path, value); },
     [](const QString &path) { return StorageEngine::readFile(path).value_or(QString()); }},
};

// Whether a warning naming the failed save's subject was logged (in the child below).
QByteArray g_loggedSubject;
bool g_failureLogged = false;
}

class TestKernel : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void defaultsKeepTypesAndSurviveReload()
    {
        const QString file = dir.filePath("defaults.dat");
        UserDefaults &d = UserDefaults::standard();
        d.setStorageFile(file);
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123);
        d.setValue("text", "");
        d.setValue("a/b.c", 42);
        d.setValue("flag", true);
        d.setValue("date", when);
        d.setValue("list", QVariantList{"x", 1});
        d.setValue("map", QVariantMap{{"k", "v"}});
        d.setValue("text", QVariant()); // ignored

        d.setStorageFile(file); // read back from disk
        QVERIFY(d.contains("text"));
        QCOMPARE(d.value("text").toString(), QString(""));
        QCOMPARE(d.value("a/b.c").toInt(), 42);
        QCOMPARE(d.value("flag").toBool(), true);
        QCOMPARE(d.value("date").toDateTime(), when);
        QCOMPARE(d.value("list").toList(), (QVariantList{"x", 1}));
        QCOMPARE(d.value("map").toMap().value("k").toString(), QStringLiteral("v"));
        QVERIFY(!d.value("missing").isValid());
        d.remove("a/b.c");
        d.setStorageFile(file);
        QVERIFY(!d.contains("a/b.c"));
    }

    // A save the disk refuses part-way (here a file-size limit, as a full disk would)
    // answers false, logs, and leaves the old file whole: the next start reads the old
    // value. Small values fail at the final flush, large ones at the write itself.
    void aRefusedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("store");
        QTest::addColumn<int>("size");
        for (int store = 0; store < int(std::size(kFileStores)); ++store)
            for (int size : {6 * 1024, 1024 * 1024})
                QTest::addRow("%s, %d bytes", kFileStores[store].subject, size) << store << size;
    }

    void aRefusedSaveKeepsTheOldFile()
    {
        QFETCH(int, store);
        QFETCH(int, size);
        const FileStore &files = kFileStores[store];
        SecretStore::instance().setKeychainEnabled(false);
        QTemporaryDir folder;
        const QString path = folder.filePath("store.dat");
        QVERIFY(files.save(path, QStringLiteral("old")));

        QVERIFY(underFileSizeLimit(4096, [&files, &path, size] {
            g_loggedSubject = files.subject;
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type == QtWarningMsg && text.contains(QLatin1String(g_loggedSubject)))
                    g_failureLogged = true;
            });
            const bool saved = files.save(path, QString(size, QLatin1Char('x')));
            return !saved && g_failureLogged;
        })); // the save failed and said so

        QCOMPARE(files.readAtStart(path), QStringLiteral("old"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"store.dat"});
    }

    void defaultsFromTwoThreads()
    {
        UserDefaults &d = UserDefaults::standard();
        d.setStorageFile(dir.filePath("threads.dat"));
        auto writer = [&d](const QString &prefix) {
            for (int i = 0; i < 200; ++i)
                d.setValue(prefix + QString::number(i), i);
        };
        QThread *t = QThread::create(writer, QStringLiteral("w"));
        t->start();
        writer(QStringLiteral("m"));
        QVERIFY(t->wait(10000));
        delete t;
        d.setStorageFile(dir.filePath("threads.dat"));
        QCOMPARE(d.value("w199").toInt(), 199);
        QCOMPARE(d.value("m199").toInt(), 199);
    }

    void objectFormatWritesNull()
    {
        QCOMPARE(ObjectFormat::format("%@_%@", {QVariant(), QVariant()}), QStringLiteral("(null)_(null)"));
        QCOMPARE(ObjectFormat::format("%@_%@", {"20140001", "databaseversion"}),
                 QStringLiteral("20140001_databaseversion"));
        QCOMPARE(ObjectFormat::format("%@%@/", {"/docs/", QString()}), QStringLiteral("/docs//"));
    }

    void notificationsOnOwnAndOtherThreads()
    {
        NotificationCenter &center = NotificationCenter::defaultCenter();
        auto *observer = new QObject;
        QList<QPair<QVariant, QThread *>> seen;
        center.addObserver(observer, "ping", [&](const Notification &n) { seen.append({n.object, QThread::currentThread()}); });

        center.post("ping", 1); // same thread: at once
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].second, QThread::currentThread());

        QThread *poster = QThread::create([&center] { center.post("ping", 2); });
        poster->start();
        QVERIFY(poster->wait(5000));
        delete poster;
        QCOMPARE(seen.size(), 1); // queued to the observer's thread
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen[1].first.toInt(), 2);
        QCOMPARE(seen[1].second, QThread::currentThread());

        center.post("other");
        QCOMPARE(seen.size(), 2);
        delete observer; // gone with its object
        center.post("ping", 3);
        QCoreApplication::processEvents();
        QCOMPARE(seen.size(), 2);
    }

    void batchHandsOverAWorkersPostsInOrderAtItsEnd()
    {
        NotificationCenter &center = NotificationCenter::defaultCenter();
        auto *first = new QObject;
        auto *second = new QObject;
        auto *removed = new QObject;
        QStringList seen;
        const auto record = [&seen](const QString &who) {
            return [&seen, who](const Notification &n) {
                seen.append(who + QLatin1Char(':') + n.name + n.object.toString());
            };
        };
        center.addObserver(first, "a", record("first"));
        center.addObserver(second, "b", record("second"));
        center.addObserver(first, "b", record("first"));
        center.addObserver(removed, "a", record("removed"));

        QSemaphore posted, release, ended;
        QStringList onWorker, onWorkerInBatch;
        QThread *worker = QThread::create([&] {
            QObject here;
            center.addObserver(&here, "a", [&onWorker](const Notification &n) { onWorker.append(n.object.toString()); });
            {
                NotificationCenter::Batch batch;
                center.post("a", 1);
                {
                    NotificationCenter::Batch inner;
                    center.post("b", 2);
                }
                onWorkerInBatch = onWorker;
                center.post("a", 3);
                posted.release();
                release.acquire();
            }
            ended.release();
            release.acquire();
        });
        worker->start();
        QVERIFY(posted.tryAcquire(1, 5000));
        // An observer on the posting thread was called at once.
        QCOMPARE(onWorkerInBatch, QStringList{"1"});
        // Held while the outer batch is open, also past the end of the inner one: what
        // was queued before the worker said so is delivered here.
        QCoreApplication::processEvents();
        QVERIFY(seen.isEmpty());
        // Removed before the batch ends: never called.
        center.removeObserver(removed);
        release.release();
        QVERIFY(ended.tryAcquire(1, 5000));
        QTRY_COMPARE(seen, (QStringList{"first:a1", "second:b2", "first:b2", "first:a3"}));
        release.release();
        QVERIFY(worker->wait(5000));
        delete worker;
        delete first;
        delete second;
        delete removed;
    }

    void postsFromAWorkerRacingRemoval()
    {
        // The push thread posts while the main thread signs out: observers are taken
        // off the centre or deleted between the posts. None may be called afterwards.
        NotificationCenter &center = NotificationCenter::defaultCenter();
        std::atomic<bool> stop{false};
        QThread *pusher = QThread::create([&] {
            for (int i = 0; !stop.load(); ++i) {
                center.post(QStringLiteral("race"), i);
                QThread::yieldCurrentThread();
            }
        });
        pusher->start();
        int lateCalls = 0, calls = 0;
        for (int round = 0; round < 200; ++round) {
            auto *observer = new Observer;
            // Both through the centre's own clean-up (on deletion) and by explicit removal.
            center.addObserver(observer, QStringLiteral("race"), [observer, &lateCalls, &calls](const Notification &) {
                lateCalls += observer->removed ? 1 : 0;
                ++observer->calls;
                ++calls;
                emit observer->called();
            });
            center.addObserver(observer, QStringLiteral("other"), [](const Notification &) {});
            QSignalSpy called(observer, &Observer::called);
            QVERIFY(called.wait(5000)); // the pusher is posting now
            if (round % 2) {
                center.removeObserver(observer, QStringLiteral("race"));
                observer->removed = true;
                QCoreApplication::processEvents();
            }
            delete observer;
            QCoreApplication::processEvents();
        }
        stop = true;
        QVERIFY(pusher->wait(5000));
        delete pusher;
        QCoreApplication::processEvents();
        QCOMPARE(lateCalls, 0);
        QVERIFY(calls > 0);
    }

    void clockIsInjectable()
    {
        const QDateTime fixed = QDateTime::fromSecsSinceEpoch(1000);
        Clock::setNowProvider([fixed] { return fixed; });
        QCOMPARE(Clock::now(), fixed);
        Clock::reset();
        QVERIFY(Clock::now() != fixed);
    }
};

QTEST_GUILESS_MAIN(TestKernel)
#include "tst_kernel.moc"
