// The application's one language: dates formatted in the device's style and Qt's own
// dialogs read in Chinese, as the rest of the application does.

#include "platform/AppLanguage.h"
#include "platform/PullRefreshHeaderView.h"
#include "platform/ScrollView.h"

#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {
const QRegularExpression kLatinLetters(QStringLiteral("[A-Za-z]"));

class UpdatedAt : public PullRefreshHeaderDelegate
{
public:
    void refreshHeaderDidTriggerRefresh(PullRefreshHeaderView *) override { }
    bool refreshHeaderDataSourceIsLoading(PullRefreshHeaderView *) override { return false; }
    QDateTime refreshHeaderDataSourceLastUpdated(PullRefreshHeaderView *) override
    {
        return QDateTime(QDate(2026, 12, 16), QTime(21, 57, 11));
    }
};
} // namespace

class TestAppLanguage : public QObject
{
    Q_OBJECT
    bool translated = false;

private slots:
    void initTestCase() { translated = AppLanguage::install(); }

    void theRefreshDateHasNoEnglish()
    {
        ScrollView list;
        PullRefreshHeaderView header(QRect(0, -65, 320, 65), &list);
        UpdatedAt delegate;
        header.setDelegate(&delegate);
        header.refreshLastUpdatedDate();
        const QString text = header.lastUpdatedText();
        QVERIFY2(
            text.startsWith(QStringLiteral("最近更新: ")) && text.contains(QStringLiteral("2026")), qPrintable(text));
        QVERIFY2(!text.contains(kLatinLetters), qPrintable(text)); // no "Dec", no "PM"
    }

    void theFileDialogReadsInChinese()
    {
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm")))
            QSKIP("Qt's Chinese translation is not installed on this machine");
        QVERIFY(translated);
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        const QLabel *lookIn = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
        QVERIFY(lookIn);
        QVERIFY2(!lookIn->text().isEmpty() && !lookIn->text().contains(kLatinLetters), qPrintable(lookIn->text()));
    }
};

QTEST_MAIN(TestAppLanguage)
#include "tst_applanguage.moc"
