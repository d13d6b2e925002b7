// The rows of the public-account lists: the unread badge, the official and test
// marks, the icon's address, a row filled twice, and the category mosaic.

#include "data/DataEngine.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "platform/ImageView.h"
#include "public/PublicAccountCell.h"
#include "public/PublicAccountTypeViewCell.h"
#include "server-double/CampusServerDouble.h"
#include "store/StoreFixture.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {
// The four named members go through their setters and everything else, such as isOfficial or
// debugMode, through putValues(). A key missing from the map gives an empty string.
PublicAccount accountOf(const QVariantMap &map)
{
    PublicAccount a;
    a.setAppId(map.value("appId").toString());
    a.setAppName(map.value("appName").toString());
    a.setFuncDesc(map.value("funcDesc").toString());
    a.setHeadImg(map.value("headImg").toString());
    QVariantMap extra = map;
    // Takes out what the setters have already stored, so that putValues() receives only the
    // remaining members.
    for (const char *key : {"appId", "appName", "funcDesc", "headImg"})
        extra.remove(QLatin1String(key));
    a.putValues(extra);
    return a;
}

// Builds an account with usable defaults; the id also forms the picture path, so PUB_a gets
// /app/PUB_a.png. The extras are inserted last and therefore replace a default with the same key.
PublicAccount app(const QString &id, const QString &name, const QVariantMap &extra = {})
{
    QVariantMap map{{"appId", id}, {"appName", name}, {"funcDesc", "介绍"}, {"headImg", "/app/" + id + ".png"}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        map.insert(it.key(), it.value());
    return accountOf(map);
}

// Reads the address the view was given from its property, so no picture has to arrive. A view
// without one yields an empty string, which mosaic() relies on for unused tiles.
QString urlOf(const ImageView *view)
{
    return view->property("xyImageUrl").toString();
}

// Stores the pointers of each tap without owning them, so a test can check both how many taps came
// and that they name the very cell and button.
class Recorder : public PublicAccountCellDelegate
{
public:
    void publicAccountCell(PublicAccountCell *cell, QPushButton *button) override
    {
        taps.append({cell, button});
    }
    QList<QPair<PublicAccountCell *, QPushButton *>> taps;
};
} // namespace

// The store directory and the server double are set up once and serve all the tests, while each
// test and each data row signs in as a fresh user. A chat session stored by one test therefore
// does not add to the badges of another.
class TestAppListCells : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Lives as long as the test object, because the expected picture addresses are built from its
    // fileEngineUrl().
    CampusServerDouble m_server;

private slots:
    // The store is placed in the temporary directory first, and the hub is configured only once
    // the server is listening. If listen() fails, QVERIFY leaves this function and QtTest runs
    // none of the tests.
    void initTestCase()
    {
        StoreFixture::setUp(m_dir);
        QVERIFY(m_server.listen());
        m_server.configureHub();
    }

    // Called before every test function and again before each data row.
    void init()
    {
        ScreenFixture::signIn(StoreFixture::useFreshUser());
    }

    void badges_data()
    {
        QTest::addColumn<QVariant>("value"); // invalid: absent
        QTest::addColumn<QString>("shown");  // empty: hidden
        // Absent, zero, negative and non-numeric values all hide the badge. The limit lies between
        // 99, still shown in full, and 100, which becomes 99+.
        QTest::newRow("absent") << QVariant() << QString();
        QTest::newRow("0") << QVariant("0") << QString();
        QTest::newRow("-3") << QVariant("-3") << QString();
        QTest::newRow("abc") << QVariant("abc") << QString();
        QTest::newRow("7") << QVariant("7") << "7";
        QTest::newRow("99") << QVariant("99") << "99";
        QTest::newRow("100") << QVariant("100") << "99+";
        QTest::newRow("150") << QVariant("150") << "99+";
    }
    void badges()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        PublicAccountCell cell;
        // The absent row is passed as nullopt, so it is a different case from the text "0" even
        // though both hide the badge.
        cell.setBadgeValue(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
        // The cell itself is never shown, so isVisible() would be false in every row.
        // isVisibleTo() asks whether the badge would appear if the cell did.
        QCOMPARE(cell.badgerNumer()->isVisibleTo(&cell), !shown.isEmpty());
        if (!shown.isEmpty()) {
            QCOMPARE(shownText(cell.badgerNumer()), shown);
            // The badge must be wide enough for its text, which matters most for the three
            // characters of 99+.
            QVERIFY(cell.badgerNumer()->width() >= cell.badgerNumer()->fontMetrics().horizontalAdvance(shown));
        }
    }

    void badgeCountsTheAccountsChat()
    {
        PublicAccountCell cell;
        cell.setPublicAccountCell(app("PUB_a", "甲"));
        QVERIFY(!cell.badgerNumer()->isVisibleTo(&cell)); // no chat session: "0"
        MessageSession session;
        // The session belongs to the account through its id, PUB_a, which also ends the session
        // key p2p_PUB_a.
        session.initWithData(QStringLiteral("p2p_PUB_a"), QStringLiteral("p2p"), QStringLiteral("PUB_a"), QStringLiteral("甲"),
                             QStringLiteral("新消息"), QString(), QStringLiteral("1"), QDateTime::currentDateTime(),
                             QVariantMap());
        // Set before the insertion, so that the stored session carries the 12.
        session.setBadgeNumber(12);
        QVERIFY(MessageSessionDao::insertMessageSession2DB(session));
        // The same cell is filled again after the session was stored; this call is what looks up
        // the new count and turns the hidden badge into a visible one.
        cell.setPublicAccountCell(app("PUB_a", "甲"));
        QCOMPARE(shownText(cell.badgerNumer()), QStringLiteral("12"));
        QVERIFY(cell.badgerNumer()->isVisibleTo(&cell));
    }

    void marks_data()
    {
        QTest::addColumn<QVariantMap>("extra");
        QTest::addColumn<bool>("official");
        QTest::addColumn<bool>("debug");
        // Only the value "1" switches a mark on: "0" and "2" leave it off. When both members are
        // "1", the official mark wins and the test mark is left out.
        QTest::newRow("plain") << QVariantMap{} << false << false;
        QTest::newRow("official") << QVariantMap{{"isOfficial", "1"}} << true << false;
        QTest::newRow("under test") << QVariantMap{{"debugMode", "1"}} << false << true;
        QTest::newRow("both: official only") << QVariantMap{{"isOfficial", "1"}, {"debugMode", "1"}} << true << false;
        QTest::newRow("other values") << QVariantMap{{"isOfficial", "0"}, {"debugMode", "2"}} << false << false;
    }
    void marks()
    {
        QFETCH(QVariantMap, extra);
        QFETCH(bool, official);
        QFETCH(bool, debug);
        PublicAccountCell cell;
        cell.setPublicAccountCell(app("PUB_a", "图书馆", extra));
        // The accessors return null when the row has no such mark, hence the conversion to bool.
        QCOMPARE(bool(cell.officialMark()), official);
        QCOMPARE(bool(cell.debugMark()), debug);
        if (official) {
            QCOMPARE(cell.officialMark()->parentWidget(), cell.headImage());
            const QRect head = cell.headImage()->geometry();
            // A child's geometry is relative to its parent, so this rectangle is measured inside
            // the head image although its numbers come from the head image's place in the row.
            QCOMPARE(cell.officialMark()->geometry(), QRect(head.x() - 8, head.y() - 8, head.width(), head.height()));
        }
        if (debug) {
            QCOMPARE(shownText(cell.debugMark()), QStringLiteral("调试中"));
            // The test mark starts 8 pixels after the title ends, so its place depends on the
            // title's width and has to be worked out after the text is set.
            const QRect title = cell.titleLabel()->geometry();
            QCOMPARE(cell.debugMark()->geometry(), QRect(title.x() + title.width() + 8, 6, 50, 18));
        }
    }

    void rowShowsTheAccount()
    {
        PublicAccountCell cell;
        Recorder recorder;
        cell.setDelegate(&recorder);
        // The name contains markup on purpose: it must appear letter for letter and not as bold
        // text.
        PublicAccount a = app("PUB_a", "<b>图书馆</b>");
        a.setFuncDesc(QStringLiteral("馆藏查询"));
        cell.setPublicAccountCell(a);
        QCOMPARE(shownText(cell.titleLabel()), QStringLiteral("<b>图书馆</b>"));
        QCOMPARE(shownText(cell.detailLabel()), QStringLiteral("馆藏查询"));
        QCOMPARE(cell.titleLabel()->geometry().topLeft(), QPoint(60, 6));
        QCOMPARE(cell.titleLabel()->height(), 21);
        // The title's width may vary with its text, but only up to 180 pixels.
        QVERIFY(cell.titleLabel()->width() <= 180);
        // A path without "http" lies under the file engine; a whole address stays.
        QCOMPARE(urlOf(cell.headImage()), m_server.fileEngineUrl() + "/app/PUB_a.png");
        PublicAccount whole = app("PUB_b", "乙");
        whole.setHeadImg(QStringLiteral("http://pictures.example/b.png"));
        cell.setPublicAccountCell(whole);
        QCOMPARE(urlOf(cell.headImage()), QStringLiteral("http://pictures.example/b.png"));
        // The button's taps go to the delegate.
        QTest::mouseClick(cell.addOpneMyApp(), Qt::LeftButton);
        // mouseClick() delivers the press and the release before it returns, so the tap is already
        // recorded.
        QCOMPARE(recorder.taps.size(), 1);
        QCOMPARE(recorder.taps.first().first, &cell);
        QCOMPARE(recorder.taps.first().second, cell.addOpneMyApp());
    }

    // Rows are reused for different accounts, so filling one must clear the marks of the previous
    // filling. The test counts the child widgets, because the accessors would show only the
    // current mark and not one left behind.
    void aRowFilledTwiceShowsOneMark()
    {
        PublicAccountCell cell;
        cell.setPublicAccountCell(app("PUB_a", "甲", {{"isOfficial", "1"}}));
        cell.setPublicAccountCell(app("PUB_a", "甲", {{"isOfficial", "1"}}));
        QCOMPARE(cell.headImage()->findChildren<ImageView *>().size(), 1);
        cell.setPublicAccountCell(app("PUB_b", "乙", {{"debugMode", "1"}}));
        cell.setPublicAccountCell(app("PUB_b", "乙", {{"debugMode", "1"}}));
        // The official mark must have left the head image when the call returns; one merely queued
        // with deleteLater() would still be found as its child.
        QCOMPARE(cell.headImage()->findChildren<ImageView *>().size(), 0);
        int marks = 0;
        // Each comparison adds 0 or 1. The labels are searched by text throughout the cell, so a
        // second mark would be counted wherever it was placed.
        for (QLabel *label : cell.findChildren<QLabel *>())
            marks += shownText(label) == QStringLiteral("调试中");
        QCOMPARE(marks, 1);
    }

    void mosaic_data()
    {
        QTest::addColumn<int>("apps");
        // The three rows cover no accounts, fewer than the four tiles, and more than the four
        // tiles.
        QTest::newRow("none") << 0;
        QTest::newRow("two") << 2;
        QTest::newRow("six") << 6;
    }
    void mosaic()
    {
        QFETCH(int, apps);
        QList<PublicAccount> list;
        for (int i = 0; i < apps; ++i)
            list.append(app(QStringLiteral("PUB_%1").arg(i), QString::number(i)));
        // The last account gets a whole address. With two accounts it lands in the second tile;
        // with six it is number 5, beyond the four tiles, so its address must not appear.
        if (!list.isEmpty())
            list.last().setHeadImg(QStringLiteral("http://pictures.example/x.png"));
        PublicAccountTypeViewCell cell;
        // Filled twice, it still shows one mosaic.
        cell.SetCellHeadImage(list);
        cell.SetCellHeadImage(list);
        const QList<ImageView *> tiles = cell.tiles();
        QCOMPARE(tiles.size(), 4);
        // Two columns and two rows of 19-pixel tiles with 3 pixels around them: the first ends at
        // 3 + 19 = 22, and the next begins at 25.
        const QList<QPoint> origins{{3, 3}, {25, 3}, {3, 25}, {25, 25}};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tiles.at(i)->geometry(), QRect(origins.at(i), QSize(19, 19)));
            QCOMPARE(tiles.at(i)->parentWidget(), cell.imgHead());
            if (i < apps) {
                // With two accounts, tile 0 expects /app/PUB_0.png under the file engine and tile
                // 1 the whole address. With six, i stops at 3, so all four tiles expect file
                // engine paths.
                const QString expected = i == apps - 1 ? QStringLiteral("http://pictures.example/x.png")
                                                       : m_server.fileEngineUrl() + QStringLiteral("/app/PUB_%1.png").arg(i);
                QCOMPARE(urlOf(tiles.at(i)), expected);
            } else {
                // A tile without an account still exists but has no address; it must show a
                // picture all the same.
                QVERIFY(urlOf(tiles.at(i)).isEmpty());
                QVERIFY(!tiles.at(i)->image().isNull()); // the placeholder
            }
        }
    }
};

QTEST_MAIN(TestAppListCells)
#include "tst_applistcells.moc"
