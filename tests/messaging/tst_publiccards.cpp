// The public-account cards: their geometry, their heights as the chat list computes
// them, the articles a news card opens in the web view screen, a card reused for
// another message, the sign-for states, and what a card shows of outside text.

#include "data/DataEngine.h"
#include "data/store/PublicAccountDao.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/PictureButton.h"
#include "platform/RichTextLabel.h"
#include "platform/SideDrawerController.h"
#include "platform/StretchableImage.h"
#include "platform/ViewTags.h"
#include "public/WebViewController.h"
#include "server-double/CampusServerDouble.h"
#include "store/StoreFixture.h"
#include "support/HeadlessWebEngine.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/chat/MultipleNewsCell.h"
#include "widgets/chat/PublicCardLayout.h"
#include "widgets/chat/SignCell.h"
#include "widgets/chat/SingleNewsCell.h"
#include "widgets/chat/UrlCell.h"

#include <QBuffer>
#include <QLabel>
#include <QtTest>

namespace {

// The summary is built from the title, so "第0篇" gets "第0篇的摘要", and markup in a title turns up in
// both texts. The keys start with capitals here, unlike those of a link message.
QVariantMap article(const QString &title, const QString &url, const QString &picture = QString())
{
    return {{"Title", title}, {"Url", url}, {"PicUrl", picture}, {"Description", title + QStringLiteral("的摘要")}};
}

// The list sits one level down, under "Articles" inside the "news" value. The fixed time is what
// the cards are expected to show as 2024-05-06 08:30:00.
Message news(const QVariantList &articles)
{
    Message m;
    m.setMID(QStringLiteral("n1"));
    m.setMediaType(QStringLiteral("news"));
    m.setUpdate_time(QDateTime(QDate(2024, 5, 6), QTime(8, 30)));
    m.putValue(QVariantMap{{"Articles", articles}}, QStringLiteral("news"));
    return m;
}

// Numbering starts at zero, so an article's title, its address and its button tag carry the same
// number: index 1 is "第1篇" at 1.html with tag 1.
QVariantList articles(int count)
{
    QVariantList list;
    for (int i = 0; i < count; ++i)
        list.append(article(QStringLiteral("第%1篇").arg(i), QStringLiteral("http://news.example/%1.html").arg(i)));
    return list;
}

// No update time is set, because the card shows the publishTime text just as it was received.
Message link(const QString &title)
{
    Message m;
    m.setMediaType(QStringLiteral("url"));
    m.putValue(QVariantMap{{"title", title}, {"author", "宣传部"}, {"publishTime", "2024年5月6日 上午"},
                   {"url", "http://e/1"}},
        QStringLiteral("url"));
    return m;
}

// An invalid state leaves "signState" out of the message altogether, while an empty string is a
// valid QVariant and is stored. That keeps the "none" and "empty" rows apart.
Message notice(const QString &text, const QVariant &state = QVariant())
{
    Message m;
    m.setMediaType(QStringLiteral("sign"));
    m.setText(text);
    m.setUpdate_time(QDateTime(QDate(2024, 5, 6), QTime(8, 30)));
    if (state.isValid())
        m.putValue(state, QStringLiteral("signState"));
    return m;
}

class Root : public ViewController
{
};

} // namespace

// The store folder and the server last for the whole run; the window with its drawer is made anew
// for each test.
class TestPublicCards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void multipleNewsGeometry_data();
    void multipleNewsGeometry();
    void articleButtonsOpenTheirPages_data();
    void articleButtonsOpenTheirPages();
    void reusedCardShowsOnlyTheCurrentArticles();
    void emptyArticleListDrawsAnEmptyCard();
    void pictureAddress_data();
    void pictureAddress();
    void signStates_data();
    void signStates();
    void heightsMatchTheListsHeights_data();
    void heightsMatchTheListsHeights();
    void linkShowsItsTextsAsReceived();
    void webScreenTitle();

private:
    QTemporaryDir m_dir;
    CampusServerDouble m_server;
    // Owned by the test: created in init and deleted in cleanup.
    NavigationController *m_nav = nullptr;
};

void TestPublicCards::initTestCase()
{
    StoreFixture::setUp(m_dir);
    QVERIFY(m_server.listen());
    // Comes after listen, as the address is taken from the running server. Pictures and pages
    // given as bare paths are expected to resolve against it.
    DataEngine::getInstance()->setFileEngineUrl(m_server.fileEngineUrl());
    QImage picture(30, 30, QImage::Format_RGB32);
    // The blue is what the picture test later looks for in the loaded image. PNG is lossless, so
    // the colour can be compared exactly.
    picture.fill(QColor(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer writes straight into the byte array, and it must be open before the picture is
    // saved to it.
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    m_server.setFile(QStringLiteral("/news/a.png"), png, "image/png");
}

void TestPublicCards::init()
{
    DeviceMetrics::reset();
    StoreFixture::useFreshUser();
    auto *drawer = new SideDrawerController(new ViewController, new Root);
    m_nav = new NavigationController(drawer);
    // The cells are built without any link to m_nav, so the drawer inside it is registered as the
    // current one before a card opens a page.
    MainDrawer::setCurrent(drawer);
    m_nav->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_nav));
}

void TestPublicCards::cleanup()
{
    delete m_nav;
    m_nav = nullptr;
    // Clears the registration, so that nothing in a later test reaches the drawer of this window.
    MainDrawer::setCurrent(nullptr);
}

void TestPublicCards::multipleNewsGeometry_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("320") << 320;
    QTest::newRow("414") << 414;
}

// With two articles the background is 216 high: a margin of 6 above and below, 150... the large
// picture, and one row of 60 with the margins counted in, as 6 + 150 + 60 is 216. A further 6
// above and below makes the cell 228.
void TestPublicCards::multipleNewsGeometry()
{
    QFETCH(int, width);
    // Set before the cell is built, because its widths follow the screen: 320 gives a background
    // of 308, and 414 gives 402.
    DeviceMetrics::setScreenSize(QSizeF(width, 736));
    const Message message = news(articles(2));
    MultipleNewsCell cell;
    cell.setMsgCellValue(message, QStringLiteral("PUB_1"));
    cell.layoutIfNeeded();
    const int wc = width - 12;
    QCOMPARE(cell.backgroundImage()->geometry(), QRect(6, 6, wc, 216));
    QCOMPARE(cell.allcontentView()->height(), 228);
    // The list asks this static method for the height without having a cell, so it must agree with
    // the laid out view above.
    QCOMPARE(MultipleNewsCell::contentHeight(message), 228.0);
    QCOMPARE(cell.bigGroundImage()->geometry(), QRect(6, 6, wc - 12, 150));
    // The title strip covers the lowest 30 of the picture's 150, hence its top at 120.
    QCOMPARE(cell.bigContentLabel()->geometry(), QRect(0, 120, wc - 12, 30));
    QCOMPARE(cell.bigContentLabel()->text(), QStringLiteral("第0篇"));
    const auto rows = cell.articleRows();
    // The first article takes the large picture, so there is one row fewer than there are
    // articles.
    QCOMPARE(rows.size(), 1);
    // The row starts right under the large picture, at 6 + 150.
    QCOMPARE(rows.at(0)->geometry(), QRect(6, 156, wc - 12, 60));
    QCOMPARE(rows.at(0)->findChild<RichTextLabel *>()->plainText(), QStringLiteral("第1篇"));
    const auto buttons = cell.articleButtons();
    QCOMPARE(buttons.size(), 2);
    // The tag is the article's index and ties a button to its article; button 0 covers the large
    // picture and button 1 the first row.
    QCOMPARE(ViewTags::tag(buttons.at(0)), 0);
    QCOMPARE(buttons.at(0)->geometry(), QRect(6, 6, wc - 12, 150));
    QCOMPARE(ViewTags::tag(buttons.at(1)), 1);
    QCOMPARE(buttons.at(1)->geometry(), QRect(6, 156, wc - 12, 60));
}

// An "@" stands for the file server's address, which the test fills in. An empty second column
// means that no page may open.
void TestPublicCards::articleButtonsOpenTheirPages_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("opens");
    QTest::newRow("web address") << "http://news.example/1.html"
                                 << "http://news.example/1.html";
    QTest::newRow("secure address") << "https://news.example/1.html"
                                    << "https://news.example/1.html";
    QTest::newRow("file-server path") << "/news/1.html"
                                      << "@/news/1.html";
    // The scheme begins with "http", so a check for those four letters alone would wrongly open
    // it.
    QTest::newRow("other scheme") << "httpx://news.example/1.html"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPublicCards::articleButtonsOpenTheirPages()
{
    QFETCH(QString, url);
    QFETCH(QString, opens);
    opens.replace(QLatin1Char('@'), m_server.fileEngineUrl());
    QVariantList list = articles(3);
    // Only the middle article gets the address under test; the first keeps a good one and serves
    // as a control.
    list[1] = article(QStringLiteral("第1篇"), url);
    MultipleNewsCell cell;
    cell.setMsgCellValue(news(list), QStringLiteral("PUB_1"));
    // Three articles need 288: the 228 of a card with two, plus another row of 60.
    cell.resize(320, 288);
    cell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cell));

    // Opening a known good address first proves that clicks reach the cell, so that a missing page
    // further down means a refusal.
    QTest::mouseClick(cell.articleButtons().at(0), Qt::LeftButton);
    auto *first = qobject_cast<WebViewController *>(m_nav->topViewController());
    QVERIFY(first);
    QCOMPARE(first->webUrl(), QStringLiteral("http://news.example/0.html"));
    QCOMPARE(first->publicId(), std::optional<QString>(QStringLiteral("PUB_1")));
    // Goes back to the root, so that the second click is judged from a stack of one screen.
    m_nav->popViewControllerAnimated(false);

    QTest::mouseClick(cell.articleButtons().at(1), Qt::LeftButton);
    auto *second = qobject_cast<WebViewController *>(m_nav->topViewController());
    if (opens.isEmpty()) {
        QVERIFY(!second);
        // The null cast only rules out a web view on top; the count rules out any other screen as
        // well.
        QCOMPARE(m_nav->viewControllers().size(), 1);
    } else {
        QVERIFY(second);
        QCOMPARE(second->webUrl(), opens);
        QCOMPARE(second->publicId(), std::optional<QString>(QStringLiteral("PUB_1")));
    }
}

// Goes from four articles to two on the same cell, since a list reuses its cells and old rows must
// not remain.
void TestPublicCards::reusedCardShowsOnlyTheCurrentArticles()
{
    MultipleNewsCell cell;
    cell.setMsgCellValue(news(articles(4)), QStringLiteral("PUB_1"));
    cell.layoutIfNeeded();
    QCOMPARE(cell.articleRows().size(), 3);

    cell.setMsgCellValue(news(articles(2)), QStringLiteral("PUB_2"));
    cell.layoutIfNeeded();
    QCOMPARE(cell.articleRows().size(), 1);
    QCOMPARE(cell.articleButtons().size(), 2);
    // Widgets released with deleteLater remain children until this event is delivered. No event
    // loop runs here, so it is sent by hand before the children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Counts the real children and not the cell's own list, so a button dropped from the list but
    // left on the card would be found.
    QCOMPARE(cell.findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    // The two are the large picture and the single row.
    QCOMPARE(cell.backgroundImage()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);

    // A layout pass on its own adds nothing.
    cell.resize(320, 300);
    QCOMPARE(cell.articleButtons().size(), 2);
    QCOMPARE(cell.publicId(), QStringLiteral("PUB_2"));
}

void TestPublicCards::emptyArticleListDrawsAnEmptyCard()
{
    const Message empty = news({});
    SingleNewsCell single;
    single.setMsgCellValue(empty, QStringLiteral("PUB_1"));
    single.resize(320, SingleNewsCell::contentHeight());
    // Grabbing lays out and paints the card without a window, so the drawing code runs on the
    // empty list too.
    single.grab();
    QCOMPARE(single.backgroundImage()->geometry(), QRect(6, 6, 308, 287));
    // The card is never shown, so isVisible would be false for each child. isVisibleTo asks
    // whether the child would appear if the card did.
    QVERIFY(!single.titleLabel()->isVisibleTo(&single));
    QVERIFY(!single.myImageView()->isVisibleTo(&single));

    MultipleNewsCell multiple;
    multiple.setMsgCellValue(empty, QStringLiteral("PUB_1"));
    multiple.resize(320, 108);
    multiple.grab();
    // The height of 108 less 6 above and below.
    QCOMPARE(multiple.backgroundImage()->height(), 96);
    QVERIFY(multiple.articleRows().isEmpty());

    // A message without "news", or with something else under it, draws the same way.
    Message odd = empty;
    // Replaces the map with a plain string, so reading the articles has to cope with a value of
    // the wrong type.
    odd.putValue(QStringLiteral("not an object"), QStringLiteral("news"));
    single.setMsgCellValue(odd, QStringLiteral("PUB_1"));
    single.grab();
    multiple.setMsgCellValue(odd, QStringLiteral("PUB_1"));
    multiple.grab();
    QVERIFY(multiple.articleRows().isEmpty());
}

// Both rows name the same file on the server, once as a bare path and once with the address in
// front.
void TestPublicCards::pictureAddress_data()
{
    QTest::addColumn<QString>("picture");
    QTest::newRow("file-server path") << "/news/a.png";
    QTest::newRow("whole address") << "@/news/a.png";
}

void TestPublicCards::pictureAddress()
{
    QFETCH(QString, picture);
    picture.replace(QLatin1Char('@'), m_server.fileEngineUrl());
    SingleNewsCell cell;
    cell.setMsgCellValue(news({article(QStringLiteral("<b>标题</b>"), QString(), picture)}), QStringLiteral("PUB_1"));
    cell.layoutIfNeeded();
    // The width of 296 is the background's 308 less 6 on either side.
    QCOMPARE(cell.myImageView()->geometry(), QRect(6, 58, 296, 150));
    // The tags come back as characters, which shows that the title was not read as markup.
    QCOMPARE(cell.titleLabel()->plainText(), QStringLiteral("<b>标题</b>"));
    QCOMPARE(cell.contentLabel()->plainText(), QStringLiteral("<b>标题</b>的摘要"));
    QCOMPARE(cell.timeLabel()->text(), QStringLiteral("2024-05-06 08:30:00"));
    QCOMPARE(cell.lookLabel()->text(), QStringLiteral("查看全文"));
    // The picture arrives over the network, so the test polls until the pixel turns blue.
    QTRY_COMPARE(cell.myImageView()->image().pixelColor(5, 5), QColor(0, 0, 255));
}

// Only "1" counts as signed; "0", an empty state and no state at all give the unsigned look.
void TestPublicCards::signStates_data()
{
    QTest::addColumn<QVariant>("state");
    QTest::addColumn<bool>("isSigned");
    QTest::newRow("1") << QVariant("1") << true;
    QTest::newRow("0") << QVariant("0") << false;
    QTest::newRow("empty") << QVariant("") << false;
    QTest::newRow("none") << QVariant() << false;
}

void TestPublicCards::signStates()
{
    QFETCH(QVariant, state);
    QFETCH(bool, isSigned);
    SignCell cell;
    const Message message = notice(QStringLiteral("请签收"), state);
    cell.setMsgCellValue(message, QStringLiteral("PUB_1"));
    cell.layoutIfNeeded();
    PictureButton *box = cell.signBox();
    QCOMPARE(box->text(), isSigned ? QStringLiteral("已签收") : QStringLiteral("签收"));
    QCOMPARE(
        box->backgroundImageName(), isSigned ? QStringLiteral("color_btn_disable") : QStringLiteral("blue_btn_normal"));
    // Mouse events pass through the box to the widget beneath it, so the box does not handle
    // clicks itself.
    QVERIFY(box->testAttribute(Qt::WA_TransparentForMouseEvents));
    const int wc = 308;
    const int hc = int(SignCell::contentHeight(message)) - 12;
    // The box ends 6 short of the right edge, as 308 - 71 + 65 is 302, and is centred in height. A
    // card 56 high, for example, has a background of 44 and a top of 4.5 before rounding.
    QCOMPARE(box->geometry(), QRectF(wc - 71, (hc - 35) / 2.0, 65, 35).toRect());
    QCOMPARE(cell.timeLabel()->text(), QStringLiteral("2024-05-06 08:30:00"));
}

// A height of -1 means that the exact value depends on the font, so the test checks only a lower
// bound.
void TestPublicCards::heightsMatchTheListsHeights_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("height");
    QTest::newRow("empty notice") << "sign"
                                  << "" << 56;
    QTest::newRow("empty link title") << "url"
                                      << "" << 76;
    QTest::newRow("long notice") << "sign"
                                 << QStringLiteral("请各位同学在周五之前签收这份关于期末考试安排的通知。").repeated(3)
                                 << -1;
    QTest::newRow("long link title") << "url"
                                     << QStringLiteral("关于开展二〇二四年春季学期校园安全大检查的通知").repeated(3)
                                     << -1;
}

void TestPublicCards::heightsMatchTheListsHeights()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, height);
    qreal listHeight = 0;
    // These point into whichever cell matches the row, so the checks after the branch serve both
    // kinds. Both cells are declared outside the branch and outlive the pointers' use.
    QWidget *allcontent = nullptr;
    RichTextLabel *title = nullptr;
    SignCell sign;
    UrlCell url;
    if (kind == QLatin1String("sign")) {
        const Message message = notice(text);
        // Computed from the message alone, before the cell is filled, as the list does it.
        listHeight = SignCell::contentHeight(message);
        sign.setMsgCellValue(message, QStringLiteral("PUB_1"));
        sign.layoutIfNeeded();
        allcontent = sign.allcontentView();
        title = sign.titleLabel();
    } else {
        const Message message = link(text);
        listHeight = UrlCell::contentHeight(message);
        url.setMsgCellValue(message, QStringLiteral("PUB_1"));
        url.layoutIfNeeded();
        allcontent = url.allcontentView();
        title = url.titleLabel();
    }
    // The long texts must exceed the empty card by more than 40: above 96 for a notice and above
    // 116 for a link.
    if (height >= 0)
        QCOMPARE(listHeight, qreal(height));
    else
        QVERIFY(listHeight > (kind == QLatin1String("sign") ? 56 + 40 : 76 + 40)); // wraps onto several lines
    QCOMPARE(allcontent->geometry(), QRect(0, 0, 320, int(listHeight)));
    QCOMPARE(allcontent->findChild<StretchableImageView *>()->geometry(), QRect(6, 6, 308, int(listHeight) - 12));
    // The title's frame holds the whole text: it paints no more than its frame.
    title->grab();
    // The painted height is read after the grab above, which makes the label paint first.
    QVERIFY(title->paintedHeight() <= title->height());
    QCOMPARE(title->plainText(), text);
}

void TestPublicCards::linkShowsItsTextsAsReceived()
{
    UrlCell cell;
    cell.setMsgCellValue(link(QStringLiteral("<i>标题</i>")), QStringLiteral("PUB_1"));
    cell.layoutIfNeeded();
    // Depends on the font, so it is read from the label, and the positions below are worked out
    // from it.
    const int h = cell.titleLabel()->height();
    QCOMPARE(cell.titleLabel()->geometry(), QRect(6, 6, 296, h));
    QCOMPARE(cell.authorLabel()->text(), QStringLiteral("宣传部"));
    // The top is the margin of 6, the title's height and a gap of 6. The width is half of the
    // background's 308.
    QCOMPARE(cell.authorLabel()->geometry(), QRect(6, h + 12, 154, 20));
    QCOMPARE(cell.timeLabel()->text(), QStringLiteral("2024年5月6日 上午"));
    // Ends at 148 + 154 = 302, which leaves 6 to the right edge.
    QCOMPARE(cell.timeLabel()->geometry(), QRect(148, h + 12, 154, 20));
    QVERIFY(cell.timeLabel()->alignment() & Qt::AlignRight);
    QCOMPARE(cell.lookLabel()->text(), QStringLiteral("点击阅读"));
    // Follows the line above, which is 20 high, after another gap of 6: h + 12 + 20 + 6.
    QCOMPARE(cell.lookLabel()->geometry(), QRect(6, h + 38, 308, 20));
    // A QLabel left at its default guesses the format and would render tags in outside text, so
    // each label must be set to plain text.
    for (QLabel *label : {cell.authorLabel(), cell.timeLabel(), cell.lookLabel()})
        QCOMPARE(label->textFormat(), Qt::PlainText);
}

void TestPublicCards::webScreenTitle()
{
    // Gives PUB_1 a name in the store, which the first screen is expected to find by its public
    // id.
    QVERIFY(PublicAccountDao::insertPublicAccount({{"appId", "PUB_1"}, {"appName", "校园新闻"}}));
    auto *known = new WebViewController;
    known->setWebUrl(QStringLiteral("http://news.example/<b>1</b>.html"));
    known->setPublicId(QStringLiteral("PUB_1"));
    m_nav->pushViewController(known, false);
    QCOMPARE(known->labelTitle()->text(), QStringLiteral("校园新闻"));
    // The page's address is not shown.
    for (QLabel *label : known->findChildren<QLabel *>())
        QVERIFY(!label->text().contains(QStringLiteral("news.example")));

    auto *unknown = new WebViewController;
    unknown->setWebUrl(QStringLiteral("http://news.example/2.html"));
    // No account is stored under this id, so the title falls back to the fixed text.
    unknown->setPublicId(QStringLiteral("PUB_9"));
    m_nav->pushViewController(unknown, false);
    QCOMPARE(unknown->labelTitle()->text(), QStringLiteral("掌上星园"));

    // With neither address nor id the screen must still open and use the same fallback title.
    auto *none = new WebViewController;
    m_nav->pushViewController(none, false);
    QCOMPARE(none->labelTitle()->text(), QStringLiteral("掌上星园"));
    // The root and the three web screens, none of which replaced another.
    QCOMPARE(m_nav->viewControllers().size(), 4);
}

WEB_TEST_MAIN(TestPublicCards)
#include "tst_publiccards.moc"
