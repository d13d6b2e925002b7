// The application's one language: dates formatted in the device's style and Qt's own
// dialogs read in Chinese, as the rest of the application does, the picture picker's
// file dates included.

#include "platform/AppLanguage.h"
#include "platform/ImagePicker.h"
#include "platform/PullRefreshHeaderView.h"
#include "platform/ScrollView.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QLabel>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {
// One letter anywhere is enough to match. Digits, spaces and punctuation do not match, so figures
// in a date are allowed.
const QRegularExpression kLatinLetters(QStringLiteral("[A-Za-z]"));

class UpdatedAt : public PullRefreshHeaderDelegate
{
public:
    void refreshHeaderDidTriggerRefresh(PullRefreshHeaderView *) override { }
    bool refreshHeaderDataSourceIsLoading(PullRefreshHeaderView *) override { return false; }
    QDateTime refreshHeaderDataSourceLastUpdated(PullRefreshHeaderView *) override
    {
        // A December evening, so that both the month and the half of the day would show letters in
        // an English format.
        return QDateTime(QDate(2026, 12, 16), QTime(21, 57, 11));
    }
};
} // namespace

class TestAppLanguage : public QObject
{
    Q_OBJECT
    bool translated = false;

private slots:
    // Only kept here, not checked: without Qt's translation file on the machine the result says
    // nothing about the application, and the dialog test decides whether it counts.
    void initTestCase() { translated = AppLanguage::install(); }

    void theRefreshDateHasNoEnglish()
    {
        ScrollView list;
        PullRefreshHeaderView header(QRect(0, -65, 320, 65), &list);
        UpdatedAt delegate;
        // The header asks its delegate for the time, so the delegate has to be set before the
        // refresh.
        header.setDelegate(&delegate);
        header.refreshLastUpdatedDate();
        const QString text = header.lastUpdatedText();
        QVERIFY2(
            text.startsWith(QStringLiteral("最近更新: ")) && text.contains(QStringLiteral("2026")), qPrintable(text));
        QVERIFY2(!text.contains(kLatinLetters), qPrintable(text)); // no "Dec", no "PM"
    }

    void theFileDialogReadsInChinese()
    {
        // The dialog's texts come from this file of Qt's, so without it there is nothing to test.
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm")))
            QSKIP("Qt's Chinese translation is not installed on this machine");
        QVERIFY(translated);
        QFileDialog dialog;
        // A native dialog belongs to the platform and has no Qt labels to look into.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        const QLabel *lookIn = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
        QVERIFY(lookIn);
        // An empty text would also be free of Latin letters, so it is ruled out first.
        QVERIFY2(!lookIn->text().isEmpty() && !lookIn->text().contains(kLatinLetters), qPrintable(lookIn->text()));
    }

    // The picker's file list writes its dates in Chinese, still sorts by the files'
    // times, and hands back the file picked from it.
    void thePicturePickerDatesReadInChinese()
    {
        QTemporaryDir album;
        // Names and times run in opposite orders: a.png is the newer one. Sorting by date, oldest
        // first, must give b.png, a.png, which a sort by name could not.
        const QList<QPair<QString, QDateTime>> files{{QStringLiteral("a.png"), QDateTime(QDate(2026, 12, 17), QTime(21, 57))},
                                                     {QStringLiteral("b.png"), QDateTime(QDate(2025, 3, 9), QTime(8, 5))}};
        for (const auto &[name, time] : files) {
            QImage picture(6, 4, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            QVERIFY(picture.save(album.filePath(name)));
            QFile file(album.filePath(name));
            // The time is set after saving, which would otherwise put the present time on the
            // file. setFileTime() needs the file open.
            QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime));
        }
        ImagePicker::setLibraryFolder(album.path());
        // Runs even when a failed check leaves the test early, so later code does not look for
        // pictures in a deleted folder.
        const auto restore = qScopeGuard([] { ImagePicker::setLibraryFolder(QString()); });
        QWidget window;
        window.resize(320, 568);
        window.show();
        ImagePicker picker;
        QSignalSpy picked(&picker, &ImagePicker::didFinishPickingImage);
        picker.present(&window);
        auto *dialog = window.findChild<QFileDialog *>();
        QVERIFY(dialog);
        auto *list = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(list);
        // Reads the shown texts through the view's own model and root, in the order of the rows on
        // screen.
        const auto column = [list](int column) {
            QStringList texts;
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                texts.append(list->model()->index(row, column, list->rootIndex()).data().toString());
            return texts;
        };
        // Name, size and type come before it in Qt's file list.
        constexpr int kDate = 3;
        // Qt reads the folder in the background, so the rows may appear only after a while.
        QTRY_COMPARE(column(0).size(), 2);
        for (const QString &date : column(kDate))
            QVERIFY2(date.contains(QStringLiteral("20")) && !date.contains(kLatinLetters), qPrintable(date));

        list->sortByColumn(kDate, Qt::AscendingOrder);
        QTRY_COMPARE(column(0), (QStringList{"b.png", "a.png"}));
        QVERIFY(column(kDate).at(0).contains(QStringLiteral("2025")));
        // Leaves the newer picture in row 0, the row clicked below.
        list->sortByColumn(kDate, Qt::DescendingOrder);
        QTRY_COMPARE(column(0), (QStringList{"a.png", "b.png"}));

        // The user clicks the newer picture's row, then the open button.
        const QModelIndex newer = list->model()->index(0, 0, list->rootIndex());
        // Item views take mouse events on their viewport, and visualRect() is in its coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(newer).center());
        QTRY_COMPARE(dialog->selectedFiles(), QStringList{album.filePath(QStringLiteral("a.png"))});
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open), Qt::LeftButton);
        QCOMPARE(picked.count(), 1);
        // Both pictures are 6 x 4, so this shows only that an image was loaded; the selected file
        // above tells which one.
        QCOMPARE(picked.at(0).at(0).value<QImage>().size(), QSize(6, 4));
    }
};

QTEST_MAIN(TestAppLanguage)
#include "tst_applanguage.moc"
