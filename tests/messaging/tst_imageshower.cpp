// The picture viewer against the campus-server double: the save button waits for
// the picture, a failed load keeps the placeholder, local paths only from the
// documents folder, zoom within its bounds, and saving to the album.

#include "base/AppPaths.h"
#include "data/DataEngine.h"
#include "messaging/ImageShowerController.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/PhotoAlbum.h"
#include "platform/ScrollView.h"
#include "server-double/CampusServerDouble.h"
#include "support/PngBytes.h"
#include "support/TestDataFolder.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Serves as the engine's user and also goes into the local picture's file name, so the two agree.
const QString kUser = QStringLiteral("u2021010001");

// Takes the size first, while pngBytes takes the colour first; the arguments are swapped here.
QByteArray png(const QSize &size, const QColor &color)
{
    return pngBytes(color, size);
}

// Notes every notice the screen shows.
class Viewer : public ImageShowerController
{
public:
    // Kept in the order shown. Tests compare the whole list, so an extra notice fails them as
    // surely as a missing one.
    QStringList notices;
    void showAlertHUD(const QString &text) override
    {
        // The text is noted before the base class is called, so the real notice still appears as
        // it does in use.
        notices.append(text);
        ImageShowerController::showAlertHUD(text);
    }
};
}

// The server and the album folder live for the whole run, while the navigation stack is rebuilt
// around each test.
class TestImageShower : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    QTemporaryDir album;
    std::unique_ptr<NavigationController> stack;

    // The address is set before the push, so the screen already has it when it goes onto the
    // stack. An empty address is allowed and is used where only the layout matters. Callers do not
    // delete the returned viewer.
    Viewer *open(const QString &address)
    {
        auto *viewer = new Viewer;
        viewer->setFilePath(address);
        stack->pushViewController(viewer, false);
        return viewer;
    }

    // Reads the folder afresh on each call, so it can be polled while a save is under way. The
    // names come without their folder.
    QStringList albumFiles() const { return QDir(album.path()).entryList(QDir::Files); }

    bool showsPlaceholder(Viewer *viewer) const
    {
        return viewer->imageView()->image() == ImageNamed::image(QStringLiteral("empty_photo"));
    }

private slots:
    void initTestCase()
    {
        // If this check fails, Qt Test runs none of the test functions, since they all need this
        // setup.
        QVERIFY(server.listen());
        server.configureHub();
        QVERIFY(DataEngine::getInstance()->setUserId(kUser));
        // The 400 by 200 size is what later tests expect of both the loaded and the saved picture.
        server.setFile(QStringLiteral("/upload/1_pic.png"), png(QSize(400, 200), Qt::red), "image/png");
        PhotoAlbum::setAlbumFolder(album.path());
    }

    // Both caches are emptied because a cached picture shows at once: the save button would then
    // be visible straight after opening, and the check that it waits would fail.
    void init()
    {
        ImageLoader::sharedManager().clearMemory();
        ImageLoader::sharedManager().clearDisk();
        // This plain root screen stays under the viewers, which is why one controller is left
        // after a viewer is popped.
        stack = std::make_unique<NavigationController>(new ViewController);
        stack->show();
    }

    // Runs after every test and data row, also after a failed one. The screens go first, then
    // their saved files. The album folder and the device metrics are put back because single tests
    // change them.
    void cleanup()
    {
        stack.reset();
        for (const QString &name : albumFiles())
            QFile::remove(QDir(album.path()).filePath(name));
        PhotoAlbum::setAlbumFolder(album.path());
        DeviceMetrics::reset();
    }

    // Both tops differ by 20 between the versions: 64 against 44 for the scroll view, 25 against 5
    // for the button.
    void layoutFollowsTheSystemVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("scrollTop");
        QTest::addColumn<int>("buttonTop");
        QTest::newRow("8.0") << QStringLiteral("8.0") << 64 << 25;
        QTest::newRow("7.0") << QStringLiteral("7.0") << 44 << 5;
    }

    void layoutFollowsTheSystemVersion()
    {
        QFETCH(QString, version);
        QFETCH(int, scrollTop);
        QFETCH(int, buttonTop);
        // Must come before the viewer is opened, so that the layout is made for this version.
        DeviceMetrics::setSystemVersion(version);
        Viewer *viewer = open(QString());
        // The height is 504 in both rows; only the top moves.
        QCOMPARE(viewer->scrollView()->geometry(), QRect(0, scrollTop, 320, 568 - 64));
        // The left edge is 235, and with a width of 75 that leaves 10 to the right edge of the 320
        // wide screen.
        QCOMPARE(viewer->saveButton()->geometry(), QRect(320 - 85, buttonTop, 75, 30));
        QCOMPARE(viewer->saveButton()->text(), QStringLiteral("保存至相册"));
        QCOMPARE(viewer->labelTitle()->text(), QStringLiteral("图片详情"));
    }

    void saveButtonWaitsForThePicture()
    {
        const QString url = server.fileEngineUrl() + QStringLiteral("/upload/1_pic.png");
        QSignalSpy loaded(&ImageLoader::sharedManager(), &ImageLoader::imageLoaded);
        Viewer *viewer = open(url);
        // This and the placeholder check come before the test waits for anything; QTRY_VERIFY
        // below then runs the event loop until the picture has arrived.
        QVERIFY(!viewer->saveButton()->isVisible());
        QVERIFY(showsPlaceholder(viewer));
        QTRY_VERIFY(viewer->saveButton()->isVisible());
        QCOMPARE(viewer->imageView()->image().size(), QSize(400, 200));
        QVERIFY(viewer->imageView()->isVisible());

        // A second opening shows the cached picture at once.
        const int downloads = ImageLoader::sharedManager().downloadCount();
        Viewer *again = open(url);
        QVERIFY(again->saveButton()->isVisible());
        // An unchanged count shows that the second viewer took the picture from the cache and did
        // not fetch it again.
        QCOMPARE(ImageLoader::sharedManager().downloadCount(), downloads);
    }

    void failedLoadKeepsThePlaceholder()
    {
        const QString url = server.fileEngineUrl() + QStringLiteral("/upload/missing.png");
        // The spy has to exist before the viewer opens, or an early signal would be missed.
        QSignalSpy loaded(&ImageLoader::sharedManager(), &ImageLoader::imageLoaded);
        Viewer *viewer = open(url);
        // Waits for the signal, not the button: the button is hidden from the start, so its state
        // alone could not tell a failed load from one still running.
        QTRY_VERIFY(!loaded.isEmpty());
        QCOMPARE(loaded.last().at(0).toString(), url);
        QCOMPARE(loaded.last().at(1).toBool(), false);
        QVERIFY(!viewer->saveButton()->isVisible());
        QVERIFY(showsPlaceholder(viewer));
    }

    // The first column is a keyword that the test turns into a path, not a path itself.
    void localPicturesOnlyFromTheDocumentsFolder_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("shown");
        QTest::newRow("user's folder") << QStringLiteral("user") << true;
        QTest::newRow("documents folder") << QStringLiteral("documents") << true;
        QTest::newRow("outside") << QStringLiteral("outside") << false;
        // This path starts with the user's folder as text, so comparing prefixes without resolving
        // the ".." parts would accept it.
        QTest::newRow("climbing out") << QStringLiteral("climb") << false;
        QTest::newRow("file scheme") << QStringLiteral("scheme") << false;
        QTest::newRow("relative") << QStringLiteral("relative") << false;
        QTest::newRow("not a picture") << QStringLiteral("text") << false;
    }

    // Each row writes a real file before opening it, so a refused picture is refused for its
    // address or content and not because the file is absent.
    void localPicturesOnlyFromTheDocumentsFolder()
    {
        QFETCH(QString, where);
        QFETCH(bool, shown);
        const QString userFolder = DataEngine::getInstance()->mainPath();
        QTemporaryDir outside;
        const QString name = QStringLiteral("pic_7_%1_iOS.png").arg(kUser);
        QString path;
        // The "scheme" row uses the same file as the "user" row; only the form of the address
        // passed to the viewer differs. The name is joined to mainPath without a separator, but to
        // the documents folder with one.
        if (where == QLatin1String("user") || where == QLatin1String("scheme"))
            path = userFolder + name;
        else if (where == QLatin1String("documents"))
            path = AppPaths::documentsFolder() + QLatin1Char('/') + name;
        else if (where == QLatin1String("outside"))
            path = outside.filePath(name);
        else if (where == QLatin1String("climb"))
            path = userFolder + QStringLiteral("../../") + name;
        else if (where == QLatin1String("relative"))
            path = name;
        else
            path = userFolder + QStringLiteral("note.png");
        // For the "relative" row the file lies in the user's folder, while the viewer gets just
        // the bare name.
        QFile file(where == QLatin1String("relative") ? userFolder + name : path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(where == QLatin1String("text") ? QByteArray("not a picture") : png(QSize(300, 240), Qt::blue));
        // Closing writes out the buffered bytes, so the viewer reads a complete file.
        file.close();

        Viewer *viewer = open(where == QLatin1String("scheme") ? QUrl::fromLocalFile(path).toString() : path);
        // A local picture shows at once, without waiting for anything.
        QCOMPARE(viewer->saveButton()->isVisible(), shown);
        QCOMPARE(showsPlaceholder(viewer), !shown);
        if (shown)
            QCOMPARE(viewer->imageView()->image().size(), QSize(300, 240));
        file.remove();
    }

    void zoomStaysWithinItsBounds()
    {
        Viewer *viewer = open(server.fileEngineUrl() + QStringLiteral("/upload/1_pic.png"));
        QTRY_VERIFY(viewer->saveButton()->isVisible());
        ScrollView *scroll = viewer->scrollView();
        // Taken once the picture has loaded; the sizes below are multiples of this size at scale
        // 1.
        const QSize fitted = viewer->imageView()->size();
        QCOMPARE(scroll->zoomScale(), 1.0);

        scroll->setZoomScale(2.0);
        QCOMPARE(scroll->zoomScale(), 2.0);
        QCOMPARE(viewer->imageView()->size(), fitted * 2);
        QCOMPARE(scroll->contentSize(), QSizeF(fitted * 2));

        // From scale 2 a factor of 100 would give 200, so the upper bound of 5 takes hold.
        scroll->zoomBy(100.0, QPointF(10, 10));
        QCOMPARE(scroll->zoomScale(), 5.0);
        QCOMPARE(viewer->imageView()->size(), fitted * 5);

        // From scale 5 this factor would give 0.0005, so the lower bound of 0.2 takes hold.
        scroll->zoomBy(0.0001, QPointF(10, 10));
        QCOMPARE(scroll->zoomScale(), 0.2);
        QCOMPARE(viewer->imageView()->size(), (QSizeF(fitted) * 0.2).toSize());
        // Smaller than the area, the picture sits in its middle.
        QVERIFY((viewer->imageView()->geometry().center() - scroll->rect().center()).manhattanLength() <= 2);

        // Ctrl + wheel zooms about the pointer.
        scroll->setZoomScale(1.0);
        const QPointF pointer(160, 100);
        // An angle delta of 240 is two notches of an ordinary wheel, at 120 each.
        QWheelEvent wheel(pointer, scroll->mapToGlobal(pointer), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll, &wheel);
        QVERIFY(scroll->zoomScale() > 1.5);
        QVERIFY(scroll->zoomScale() <= 5.0);
        // The point under the pointer stays under it.
        const QPointF under = (pointer + scroll->contentOffset() - viewer->imageView()->pos()) / scroll->zoomScale();
        // At scale 1 the pointer was over picture point (160, 100). At scale 2, for instance, with
        // the picture at the origin, the offset must be (160, 100) too, as (160 + 160) / 2 is 160.
        // The tolerance covers rounding to whole pixels.
        QVERIFY(std::abs(under.x() - 160) < 1.5 && std::abs(under.y() - 100) < 1.5);
    }

    void savingTwiceSavesTwoPictures()
    {
        Viewer *viewer = open(server.fileEngineUrl() + QStringLiteral("/upload/1_pic.png"));
        QTRY_VERIFY(viewer->saveButton()->isVisible());
        // The save starts on the press, as the test of the unwritable album shows by never
        // releasing. The release between the two presses makes the second a click of its own.
        QTest::mousePress(viewer->saveButton(), Qt::LeftButton);
        QTest::mouseRelease(viewer->saveButton(), Qt::LeftButton);
        QTest::mousePress(viewer->saveButton(), Qt::LeftButton);
        QTest::mouseRelease(viewer->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(viewer->notices, (QStringList{QStringLiteral("保存成功！"), QStringLiteral("保存成功！")}));
        const QStringList files = albumFiles();
        QCOMPARE(files.size(), 2);
        for (const QString &name : files)
            QCOMPARE(QImage(QDir(album.path()).filePath(name)).size(), QSize(400, 200));
        // The screen stays open.
        QCOMPARE(stack->topViewController(), viewer);
    }

    void unwritableAlbumSaysSo()
    {
        // A file where the album folder should be: nothing can be written there.
        const QString blocker = album.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The path runs through a regular file, so the folder cannot be created, whatever rights
        // the user running the test has.
        PhotoAlbum::setAlbumFolder(blocker + QStringLiteral("/album"));
        Viewer *viewer = open(server.fileEngineUrl() + QStringLiteral("/upload/1_pic.png"));
        QTRY_VERIFY(viewer->saveButton()->isVisible());
        QTest::mousePress(viewer->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(viewer->notices, QStringList{QStringLiteral("保存失败！")});
        QFile::remove(blocker);
    }

    void answerAfterTheScreenHasGoneIsDropped()
    {
        Viewer *viewer = open(server.fileEngineUrl() + QStringLiteral("/upload/1_pic.png"));
        QTRY_VERIFY(viewer->saveButton()->isVisible());
        // Called directly and followed at once by the pop, so the screen leaves before the test
        // waits for the result. The viewer pointer is not used after that.
        viewer->storePhoto();
        stack->popViewControllerAnimated(false);
        // The save itself is done; its notice has no screen to go to.
        QTRY_COMPARE(albumFiles().size(), 1);
        QCOMPARE(stack->viewControllers().size(), 1);
    }
};

QTEST_MAIN(TestImageShower)
#include "tst_imageshower.moc"
