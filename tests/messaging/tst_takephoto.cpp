// The photo picker with an injected picture: the stored JPEG (shrunk to 30 %,
// named by a number and the user, in the user's folder), the crop step, the upload
// parameters, the alert for a missing source, a file that cannot be written, and the
// full-size copy in the photo album.

#include "base/AppPaths.h"
#include "data/DataEngine.h"
#include "platform/ChoiceDialog.h"
#include "platform/ImagePicker.h"
#include "platform/NoticeOverlay.h"
#include "platform/PhotoAlbum.h"
#include "support/TestDataFolder.h"
#include "widgets/screen/TakePhotoController.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

namespace {
// The tests compare sizes, so one flat colour is enough. The fill is still needed, because a new
// QImage of a given size holds uninitialised pixels.
QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 40));
    return image;
}

// What the completion delivered. It is shared between the test and the completion, and a count of
// 0 means that the completion has not run.
struct Result
{
    int calls = 0;
    bool onMainThread = false;
    // Taken at the moment of the completion, since the picker has to be gone by then and not
    // merely some time later.
    bool pickerClosed = false;
    QImage image;
    QVariantMap params;
};
}

// The user id, the injected picture and the camera setting belong to the process, not to a
// controller. Whatever a test changes among the first two is put back in cleanup().
class TestTakePhoto : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    std::unique_ptr<QWidget> screen;

    // Starts a pick of the given type and records what the completion receives.
    std::shared_ptr<Result> pick(TakePhotoController &controller, qint64 type, bool edit)
    {
        // The completion runs after this method has returned, so it holds its own share of the
        // result.
        auto result = std::make_shared<Result>();
        controller.setType(type);
        controller.setIsEdit(edit);
        // The controller is captured by reference and must outlive the completion. The tests keep
        // it on their own stack and wait for the result before they leave.
        controller.setBlockComplete([result, &controller](const QImage &image, const QVariantMap &params) {
            ++result->calls;
            result->onMainThread = QThread::currentThread() == qApp->thread();
            result->pickerClosed = !controller.picker() || !controller.picker()->isPresented();
            result->image = image;
            result->params = params;
        });
        controller.startTakePhotoFromViewControl(screen.get());
        return result;
    }

private slots:
    void initTestCase()
    {
        // The user id decides both the folder and the middle part of the file name, so
        // storedPicture() expects this value in its pattern.
        DataEngine::getInstance()->setUserId(QStringLiteral("u2021010001"));
        // With the camera switched off, the types that lead to it end in the alert on any machine,
        // with or without a real camera.
        ImagePicker::setCameraAvailable(false);
    }

    void init()
    {
        screen = std::make_unique<QWidget>();
        screen->resize(320, 568);
        screen->show();
        // The pick is started from this widget, so the test waits until the window is really on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    }

    void cleanup()
    {
        // missingSource() leaves its alert open, and a later test that looks at the first visible
        // alert would find the old one.
        for (ChoiceDialog *dialog : ChoiceDialog::visibleDialogs())
            delete static_cast<QWidget *>(dialog);
        screen.reset();
        ImagePicker::setInjectedPicture(std::nullopt);
        // unwritableFolder() switches to another user. The id is restored here because cleanup()
        // runs even when a check in the test has failed.
        DataEngine::getInstance()->setUserId(QStringLiteral("u2021010001"));
    }

    // The stored size is 0.3 times the part kept of a 1000 by 800 picture. Whole, that is 300 by
    // 240; a crop of 500 gives 150; the square offered by the picker is 800 wide and gives 240.
    void storedPicture_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QVariant>("crop"); // a QRect, or none
        QTest::addColumn<QSize>("stored");
        QTest::newRow("library, whole picture") << qint64(1) << false << QVariant() << QSize(300, 240);
        QTest::newRow("album, whole picture") << qint64(2) << false << QVariant() << QSize(300, 240);
        QTest::newRow("cropped by the user")
            << qint64(1) << true << QVariant(QRect(100, 100, 500, 500)) << QSize(150, 150);
        QTest::newRow("crop left as offered") << qint64(1) << true << QVariant() << QSize(240, 240);
    }

    void storedPicture()
    {
        QFETCH(qint64, type);
        QFETCH(bool, edit);
        QFETCH(QVariant, crop);
        QFETCH(QSize, stored);
        // Without a rectangle the picker is left with the crop it offers itself, which matters
        // only in the last row, where editing is on.
        ImagePicker::setInjectedPicture(
            picture(1000, 800), crop.isValid() ? std::optional<QRect>(crop.toRect()) : std::nullopt);
        TakePhotoController controller;
        const auto result = pick(controller, type, edit);
        QTRY_COMPARE(result->calls, 1);
        QVERIFY(result->onMainThread);
        QVERIFY(result->pickerClosed);
        QCOMPARE(result->image.size(), stored);

        const QString name = result->params.value(QStringLiteral("filename")).toString();
        // The number may be negative, so the pattern allows a minus sign.
        QVERIFY2(QRegularExpression(QStringLiteral("^pic_-?\\d+_u2021010001_iOS\\.png$")).match(name).hasMatch(),
            qPrintable(name));
        const QString path = result->params.value(QStringLiteral("file")).toString();
        // The folder and the name are joined with nothing between them, so the folder has to bring
        // its own closing slash.
        QCOMPARE(path, DataEngine::getInstance()->mainPath() + name);
        QCOMPARE(result->params.value(QStringLiteral("length")).toString(), QStringLiteral("0"));
        // The upload gets exactly these three values: the name, the path and a length, which is
        // the text "0" and not a number.
        QCOMPARE(result->params.size(), 3);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xFF\xD8")); // JPEG, whatever the name says
        // The file is decoded again, because the image handed to the completion could be shrunk
        // while the file still had the full size.
        QCOMPARE(QImage::fromData(bytes).size(), stored);
    }

    // Both picks start before either has finished, for the same user and with the same picture, so
    // the number in the name is all that can keep the files apart.
    void twoPicksTwoFiles()
    {
        ImagePicker::setInjectedPicture(picture(100, 100));
        TakePhotoController first;
        TakePhotoController second;
        const auto a = pick(first, 1, false);
        const auto b = pick(second, 1, false);
        QTRY_VERIFY(a->calls == 1 && b->calls == 1);
        QVERIFY(a->params.value(QStringLiteral("file")) != b->params.value(QStringLiteral("file")));
    }

    // Types 1 and 2 open a picture source in storedPicture(). Here 0 and two values outside the
    // known range all take the camera's path.
    void missingSource_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::newRow("camera") << qint64(0);
        QTest::newRow("3 means the camera") << qint64(3);
        QTest::newRow("-1 means the camera") << qint64(-1);
    }

    void missingSource()
    {
        QFETCH(qint64, type);
        ImagePicker::setInjectedPicture(picture(100, 100));
        TakePhotoController controller;
        const auto result = pick(controller, type, true);
        // The alert must be up as soon as the pick returns, so there is no wait. value(0) gives
        // null for an empty list, where an index would be out of range.
        AlertView *alert = AlertView::visibleAlerts().value(0);
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("温馨提示"));
        QCOMPARE(alert->message(), QStringLiteral("您的设备不支持该功能"));
        QCOMPARE(alert->buttonTitles(), QStringList{QStringLiteral("确定")});
        // A picture is injected and ready, so an open picker could have delivered it. No picker
        // may exist, and the completion must stay silent.
        QVERIFY(!controller.picker());
        QCOMPARE(result->calls, 0);
    }

    void unwritableFolder()
    {
        // A file stands where the user's folder would be.
        QFile blocker(AppPaths::documentsFolder() + QStringLiteral("/u_blocked"));
        // Opening for writing creates the file. A folder of the same name then cannot be made, and
        // the user id set below leads the controller to exactly that path.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DataEngine::getInstance()->setUserId(QStringLiteral("u_blocked"));
        ImagePicker::setInjectedPicture(picture(100, 100));
        TakePhotoController controller;
        const auto result = pick(controller, 1, false);
        // A failed save is reported by a notice on the screen the pick started from; the
        // completion is not called with an empty picture or an error.
        QTRY_VERIFY(!NoticeOverlay::noticesInView(screen.get()).isEmpty());
        QCOMPARE(NoticeOverlay::noticesInView(screen.get()).first()->text(), QStringLiteral("图片保存失败！"));
        QCOMPARE(result->calls, 0);
        // The static function must report the same failure through its ok flag when it is given
        // the blocked path directly.
        QVERIFY(!TakePhotoController::storePicture(picture(10, 10), blocker.fileName(), QStringLiteral("u1")).ok);
    }

    void albumCopyWhenAsked_data()
    {
        QTest::addColumn<bool>("saveToAlbum");
        QTest::newRow("asked") << true;
        QTest::newRow("not asked") << false;
    }

    void albumCopyWhenAsked()
    {
        QFETCH(bool, saveToAlbum);
        QTemporaryDir album;
        PhotoAlbum::setAlbumFolder(album.path());
        // The library the picker opens is the album itself.
        QCOMPARE(ImagePicker::libraryFolder(), QDir(album.path()).absolutePath());
        ImagePicker::setInjectedPicture(picture(1000, 800), QRect(0, 0, 400, 400));
        TakePhotoController controller;
        // Copying to the album is off until a caller asks for it.
        QVERIFY(!controller.isSaveToAlbum());
        controller.setIsSaveToAlbum(saveToAlbum);
        const auto result = pick(controller, 2, true);
        QTRY_COMPARE(result->calls, 1);
        // The folder is listed without waiting, so the copy must be written before the completion
        // is called.
        const QStringList files = QDir(album.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), saveToAlbum ? 1 : 0);
        // The album keeps the picture as picked (cropped), not shrunk.
        if (saveToAlbum)
            QCOMPARE(QImage(QDir(album.path()).filePath(files.first())).size(), QSize(400, 400));
        // The crop is 400 wide and 0.3 times that is 120; the album copy makes no difference to
        // the picture passed on.
        QCOMPARE(result->image.size(), QSize(120, 120));
        PhotoAlbum::setAlbumFolder(QString());
    }

    // Neither "u7" nor "deeper" exists yet, so the whole chain of folders has to be made. The path
    // ends in a slash because the file name is added straight to it.
    void missingFolderIsMade()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("u7/deeper/"));
        const auto stored = TakePhotoController::storePicture(picture(1000, 800), folder, QStringLiteral("u7"));
        QVERIFY(stored.ok);
        QCOMPARE(stored.picture.size(), QSize(300, 240));
        QVERIFY(stored.params.value(QStringLiteral("file")).toString().startsWith(folder));
        QVERIFY(QFile::exists(stored.params.value(QStringLiteral("file")).toString()));
    }

    // The centred square takes the shorter side: 1000 by 800 leaves (1000 - 800) / 2 = 100 on the
    // left, and 600 by 900 leaves 150 at the top. A crop from 80 to 130 in a picture of 100 keeps
    // 20. One that misses the picture altogether keeps all of it.
    void cropGeometry_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("crop");
        QTest::addColumn<QRect>("kept");
        QTest::newRow("landscape, centred square") << QSize(1000, 800) << QRect() << QRect(100, 0, 800, 800);
        QTest::newRow("portrait, centred square") << QSize(600, 900) << QRect() << QRect(0, 150, 600, 600);
        QTest::newRow("partly outside") << QSize(100, 100) << QRect(80, 80, 50, 50) << QRect(80, 80, 20, 20);
        QTest::newRow("wholly outside") << QSize(100, 100) << QRect(200, 200, 10, 10) << QRect(0, 0, 100, 100);
    }

    void cropGeometry()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, crop);
        QFETCH(QRect, kept);
        // An empty rectangle in the data stands for "no crop given" and is replaced by the square
        // the picker would offer.
        const QRect used = crop.isNull() ? ImagePicker::centredSquare(size) : crop;
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        // The picture is plain white, so only the size of the result can be compared. The position
        // is checked below for the centred square, where the rectangle itself is known.
        QCOMPARE(ImagePicker::cropImage(image, used).size(), kept.size());
        if (crop.isNull())
            QCOMPARE(used, kept);
    }
};

QTEST_MAIN(TestTakePhoto)
#include "tst_takephoto.moc"
