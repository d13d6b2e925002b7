// The chat's message list: which cell and height each row gets, the rows measured as
// they come into sight, the item model's changes, and what a tap on a row does
// (voice clips, pictures, pages, sign-for receipts) against the campus-server double.

#include "ChatFixture.h"

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "data/FileAddress.h"
#include "data/ServerEngine.h"
#include "data/StorageEngine.h"
#include "data/roads/ChatRoads.h"
#include "messaging/ChatTaps.h"
#include "messaging/ImageShowerController.h"
#include "messaging/MessageListModel.h"
#include "platform/Animations.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"
#include "platform/ProgressHUD.h"
#include "platform/RichTextLabel.h"
#include "public/WebViewController.h"
#include "support/FakeAudioPlayer.h"
#include "support/HeadlessWebEngine.h"
#include "support/TestDataFolder.h"
#include "widgets/chat/BaseTableCell.h"
#include "widgets/chat/MessageReceiveCell.h"
#include "widgets/chat/MessageSendCell.h"
#include "widgets/chat/MessageRowHeight.h"
#include "widgets/screen/ProgressHUDCalls.h"
#include "widgets/chat/PublicCardLayout.h"
#include "widgets/chat/SignCell.h"
#include "widgets/chat/UrlCell.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <cmath>

using namespace ChatFixture;
using Reply = CampusServerDouble::Reply;
// Lets a Reply travel through a QVariant, as the column in signForFailsAndCanBeTriedAgain_data()
// needs. It has to stand at global scope, ahead of that use.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)
using Kind = MessageRowHeight::Kind;

namespace {
// Builds a message in memory, without storing it, for the tests that call the height and path
// functions directly. Those that open a chat store theirs with take() and record().
Message message(const QVariantMap &content, const QDateTime &time, const QString &id = QStringLiteral("m"))
{
    Message m;
    m.initWithData(content, id, time);
    return m;
}

// A received text message unless `extra` says otherwise. Its sender is kAccount, also in the rows
// that are measured as a person's or a group's chat.
QVariantMap fromPeer(const QVariantMap &extra)
{
    QVariantMap content{{"messageType", "p2p"}, {"mediaType", "text"}, {"senderId", kAccount},
                        {"receiverId", kUser}, {"text", "一条消息"}};
    // Inserting replaces a key that is there, so {"mediaType", "picture"} turns the message into a
    // picture. Keys not named keep their defaults, which means such a picture still carries the
    // default text.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        content.insert(it.key(), it.value());
    return content;
}

// articles(0) gives a map with an empty list, which is a different case from a message with no
// news at all. Titles and pages count from 1, so the first article's page is /news/1.html.
QVariantMap articles(int n)
{
    QVariantList list;
    for (int i = 0; i < n; ++i)
        list.append(QVariantMap{{"Title", QStringLiteral("第%1篇").arg(i + 1)}, {"PicUrl", "/p.png"},
                                {"Url", QStringLiteral("/news/%1.html").arg(i + 1)}});
    return QVariantMap{{"Articles", list}};
}

// A label measured as the bubbles measure their text.
qreal bubbleText(const QString &text)
{
    // The expected height comes from a real label 180 points wide, filled by the same function as
    // the bubbles. The rows then hold with whatever fonts the machine has, where a fixed number
    // would not.
    RichTextLabel label;
    label.setNumberOfLines(0);
    BaseTableCell::addCoreTextMessage(text, &label);
    return label.sizeThatFits(QSizeF(320 - 140, 0)).height();
}

// Runs `seen` whenever `watched` gets an event of the type, before it handles it.
class EventWatch : public QObject
{
public:
    // An event filter runs ahead of the watched object's own handler, so a paint callback sees the
    // geometry that is about to be drawn.
    EventWatch(QObject *watched, QEvent::Type type, std::function<void()> seen)
        : m_type(type)
        , m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    // The callback may refer to locals of the test, so the watch must be declared after them and
    // thus be destroyed first.
    std::function<void()> m_seen;
};

// The first and last lines of `area` in which `image` has ink: a pixel much darker than
// the light ground the names lie on. None when the area is blank.
std::optional<std::pair<int, int>> inkLines(const QImage &image, const QRect &area)
{
    std::optional<std::pair<int, int>> lines;
    // An area of no height gives no turn of the loop and so no lines. The area must lie within the
    // image, as the pixels are read without a range check.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Both conditions must hold. A pixel of grey 200 at the soft edge of a stroke is left
            // out, and so is a dark one that is mostly transparent.
            if (qAlpha(pixel) > 128 && qGray(pixel) < 160) {
                // The first inked line sets both ends; each later one keeps the start and moves
                // the end.
                lines = {lines ? lines->first : y, y};
                // One dark pixel settles the line, so the rest of it need not be read.
                break;
            }
        }
    }
    return lines;
}

// How many lines of ink the label's text takes when nothing cuts it: the same font and
// text in a label with room to spare.
int wholeInkHeight(const QLabel *shown)
{
    PlainLabel label(shown->text());
    label.setFont(shown->font());
    label.setAlignment(shown->alignment());
    // The width stays as shown, so the text is laid out across the same room. Four times the
    // height makes sure that nothing is cut above or below.
    label.resize(shown->width(), 4 * shown->height());
    // The format has 32 bits with alpha, which lets inkLines() judge how opaque a pixel is as well
    // as how dark.
    const QImage image = label.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const auto lines = inkLines(image, image.rect());
    return lines ? lines->second - lines->first + 1 : 0;
}

// For the cards of a public account. Unlike bubbleText(), it sets the text straight on the label
// and takes the font and width from the caller, as each card has its own.
qreal cardText(const QString &text, const QFont &font, qreal width)
{
    RichTextLabel label;
    label.setFont(font);
    label.setText(text);
    return label.sizeThatFits(QSizeF(width, 0)).height();
}
} // namespace

// The server and the fake audio player serve the whole run, while the user and the stack are new
// for each data row. What the tests count or set on the shared ones has to be put back in init().
class TestChatList : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<Stack> stack;
    int userCounter = 0;

    MessageViewController *openPublic()
    {
        return openChat(*stack, [](MessageViewController *c) { c->setSessInfo(sessInfo("p2p", "3", kAccount, kAccount)); });
    }
    MessageViewController *openPeer()
    {
        return openChat(*stack, [](MessageViewController *c) {
            c->setSessInfo(sessInfo("p2p", "2", "xyu_cs_" + kPeer, kPeer));
        });
    }
    int rowOf(MessageViewController *chat, const QString &id) { return chat->messageModel()->rowOfMessage(id); }
    // Finds the row by message id at the moment of the tap, as a refresh may have moved it. The
    // tap goes straight to the table, with no mouse events.
    void tap(MessageViewController *chat, const QString &id)
    {
        const int row = rowOf(chat, id);
        QVERIFY(row >= 0);
        chat->messageTableview()->tapRowAtIndexPath({0, row});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        server.setReply(QStringLiteral("queryMenus"), Reply::failure(2, QStringLiteral("none")));
        // Swapped in before any chat opens, so a tap on a voice row adds a path to played() that
        // the tests can compare.
        FakeAudioPlayer::install();
    }

    void init()
    {
        signIn(QStringLiteral("u%1").arg(2021010200 + ++userCounter));
        // Several tests compare the number of signMass requests with an exact figure, so the count
        // must not carry over from the row before.
        server.clearRequests();
        // A reply set by one sign-for test would otherwise still answer in the next.
        server.clearReply(QStringLiteral("signMass"));
        storePerson(kPeer, QStringLiteral("马骏"));
        storeAccount(kAccount, QStringLiteral("教务通知"));
        FakeAudioPlayer::played().clear();
        stack = std::make_unique<Stack>();
    }

    void cleanup()
    {
        // Clips still running are ended while the chat exists, before the stack is destroyed.
        FakeAudioPlayer::finishAll();
        stack.reset();
    }

    void cleanupTestCase() { FakeAudioPlayer::uninstall(); }

    // ---- heights ----

    void heights_data()
    {
        QTest::addColumn<QVariantMap>("content");
        QTest::addColumn<int>("gapMs"); // after the row above; -1: the first row
        QTest::addColumn<bool>("publicSession");
        QTest::addColumn<bool>("groupSession");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qreal>("height");
        // A picture's height does not depend on any text, so these rows show the effect of the
        // time alone: 160 without it and 185 with it, 25 points more.
        const QVariantMap picture{{"mediaType", "picture"}, {"url", "/p.png"}};
        QTest::newRow("first row") << fromPeer(picture) << -1 << false << false << int(Kind::Receive) << 185.0;
        // This row and the next stand on either side of the limit. 29,900 ms bring no time, and
        // 30,000 ms already do, so the limit itself counts as a gap.
        QTest::newRow("29.9 s after") << fromPeer(picture) << 29900 << false << false << int(Kind::Receive) << 160.0;
        QTest::newRow("30.0 s after") << fromPeer(picture) << 30000 << false << false << int(Kind::Receive) << 185.0;
        // Qt Test runs the data function before init() signs the row's user in, so the id is not
        // known here. heights() exchanges ME for it.
        QTest::newRow("own picture") << fromPeer({{"mediaType", "picture"}, {"senderId", "ME"}}) << 1000 << false
                                     << false << int(Kind::Send) << 160.0;
        const QString text = QStringLiteral("今天下午三点在图书馆开会，请大家准时参加${微笑}谢谢");
        QTest::newRow("text") << fromPeer({{"text", text}}) << 1000 << false << false << int(Kind::Receive)
                              << 10 + bubbleText(text) + 20;
        // One line lower than the head image (Latin text lies lower than Chinese): the row
        // reaches down to the head image's foot.
        QTest::newRow("one short line") << fromPeer({{"text", "ok"}}) << 1000 << false << false << int(Kind::Receive)
                                        << std::max(10 + bubbleText(QStringLiteral("ok")) + 20, 10 + 40.0);
        // As a first row it has the time above, so 10 + 25 = 35 points come first. The seconds
        // take one line whatever their number, which is why any character can do for the 7.
        QTest::newRow("voice") << fromPeer({{"mediaType", "audio"}, {"text", "/v.aac"}, {"length", "7"}}) << -1
                               << false << false << int(Kind::Receive) << 35 + bubbleText(QStringLiteral("X秒")) + 20;
        QTest::newRow("news, 3 articles") << fromPeer({{"mediaType", "news"}, {"news", articles(3)}}) << -1 << true
                                          << false << int(Kind::MultipleNews) << 282.0;
        QTest::newRow("news, 1 article") << fromPeer({{"mediaType", "news"}, {"news", articles(1)}}) << -1 << true
                                         << false << int(Kind::SingleNews) << 299.0;
        // Such a row takes no room at all, while the other rows of the Empty kind below are 299
        // high. The kind alone therefore does not settle the height.
        QTest::newRow("news without news") << fromPeer({{"mediaType", "news"}}) << -1 << true << false
                                           << int(Kind::Empty) << 0.0;
        const QString title = QStringLiteral("星园大学2024—2025学年校历及节假日安排（请各单位周知）");
        // Measured across 320 - 24 = 296 points, then cut to whole points after the 76 are added,
        // so a text of 33.6 gives 109 and not 110.
        QTest::newRow("link") << fromPeer({{"mediaType", "url"}, {"url", QVariantMap{{"url", "/x.html"}, {"title", title}}}})
                              << -1 << true << false << int(Kind::Url)
                              << std::trunc(cardText(title, PublicCardLayout::titleFont(14), 320 - 24) + 76);
        const QString notice = QStringLiteral("请各位同学于9月6日前确认已阅读《学生考试纪律规定》，点击右侧按钮签收。");
        QTest::newRow("sign-for") << fromPeer({{"mediaType", "sign"}, {"text", notice}}) << -1 << true << false
                                  << int(Kind::Sign)
                                  << std::trunc(cardText(notice, PublicCardLayout::systemFont(14), 320 - 95) + 56);
        QTest::newRow("unknown type") << fromPeer({{"mediaType", "video"}}) << -1 << true << false << int(Kind::Empty)
                                      << 299.0;
        // The same content is a MultipleNews row of 282 points in a public account's chat. The
        // session, and not just the message, decides the kind.
        QTest::newRow("news in a person's chat") << fromPeer({{"mediaType", "news"}, {"news", articles(3)}}) << -1
                                                 << false << false << int(Kind::Empty) << 299.0;
        QTest::newRow("link in a person's chat") << fromPeer({{"mediaType", "url"}}) << -1 << false << false
                                                 << int(Kind::Empty) << 299.0;
        // A group's received rows show their sender's name above the head image: without
        // the time above, the row has 5 points more room for it.
        QTest::newRow("group, text") << fromPeer({{"text", text}}) << 1000 << false << true << int(Kind::Receive)
                                     << 15 + bubbleText(text) + 20;
        // Both sides of the comparison start 5 points lower than in a person's chat, so the least
        // height is 15 + 40 = 55 here.
        QTest::newRow("group, one short line") << fromPeer({{"text", "ok"}}) << 1000 << false << true
                                               << int(Kind::Receive)
                                               << std::max(15 + bubbleText(QStringLiteral("ok")) + 20, 15 + 40.0);
        // With the time above it the row is no higher than in a person's chat. The 5 extra points
        // are for rows that have no time.
        QTest::newRow("group, 30.0 s after") << fromPeer(picture) << 30000 << false << true << int(Kind::Receive)
                                             << 185.0;
        // The user's own rows show no name, so they stay at the 160 points they have in a person's
        // chat.
        QTest::newRow("group, own picture") << fromPeer({{"mediaType", "picture"}, {"senderId", "ME"}}) << 1000
                                            << false << true << int(Kind::Send) << 160.0;
    }

    void heights()
    {
        QFETCH(QVariantMap, content);
        QFETCH(int, gapMs);
        QFETCH(bool, publicSession);
        QFETCH(bool, groupSession);
        QFETCH(int, kind);
        QFETCH(qreal, height);
        if (content.value("senderId") == QLatin1String("ME"))
            content.insert("senderId", DataEngine::getInstance()->userId());
        const Message above = message(fromPeer({}), base(), QStringLiteral("above"));
        // The row above is dated base(), so the gap is the whole distance between the two. For the
        // first row the -1 is raised to 0, and the missing row above carries the meaning instead.
        const Message row = message(content, base().addMSecs(std::max(gapMs, 0)));
        const Message *previous = gapMs < 0 ? nullptr : &above;
        QCOMPARE(int(MessageRowHeight::kindOf(row, publicSession)), kind);
        QCOMPARE(MessageRowHeight::height(row, previous, 320, publicSession, groupSession), height);
    }

    // Every head image in sight is whole at the chat's first paint: a row of one line
    // (a Latin one lies lower than a Chinese one) or a voice clip, received or own, with
    // or without the time above it, is as high as its head image needs, and so is the
    // last row, which the list opens on.
    void headImagesWholeAtFirstPaint()
    {
        const QString me = DataEngine::getInstance()->userId();
        // Received and own rows take turns through the shapes whose bubble may be lower than the
        // head image: one line of Latin or Chinese text, and voice clips. The fourteen messages go
        // through the list more than twice.
        const QList<QPair<bool, QVariantMap>> rows = {
            {false, {}},
            {true, {{"text", "ok"}}},
            {false, {{"text", "好"}}},
            {true, {{"mediaType", "audio"}, {"length", "3"}}},
            {false, {{"mediaType", "audio"}, {"length", "12"}}},
            {true, {{"text", "收到"}}}};
        int seconds = 0;
        for (int i = 0; i < 14; ++i) {
            const auto &[own, extra] = rows.at(i % rows.size());
            // Every fourth row comes 60 seconds after the one above, past the 30 second limit, and
            // the others 5 seconds. Row 13 uses the second shape, an own "ok" with no time, so the
            // list opens on one of the lowest rows.
            seconds += i % 4 == 0 ? 60 : 5; // the time above some rows, none above the others
            QVERIFY(take(record(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), own ? me : kPeer,
                                own ? kPeer : me, extra, base().addSecs(seconds))));
        }
        MessageViewController *chat = openPeer();
        TableView *table = chat->messageTableview();
        // What the first paint of the list shows: each row wholly in the view, and its
        // head image as far as nothing clips it.
        struct Seen
        {
            int row;
            QRect head;
            QRegion visible;
        };
        // Holds values copied during the paint, since a later layout could change the cells before
        // they are checked.
        QList<Seen> seen;
        bool painted = false;
        // Declared after `seen` and `painted`, which its callback writes to, so it goes before
        // them however the test ends.
        EventWatch firstPaint(table, QEvent::Paint, [&] {
            // The first call gets false and goes on. Later paints find true and leave, so a height
            // that is put right afterwards cannot hide a wrong first picture.
            if (std::exchange(painted, true))
                return;
            const QRect view(QPoint(0, 0), table->size());
            for (TableViewCell *cell : table->visibleCells()) {
                const QRect rowRect(cell->mapTo(table, QPoint(0, 0)), cell->size());
                // A row cut by the list's edge has a clipped head image for a good reason and
                // would fail the check below.
                if (!view.contains(rowRect))
                    continue; // cut by the view's edge
                // The two cell classes are asked in turn. A cell of another kind leaves this null
                // and is passed over.
                ImageView *head = nullptr;
                if (auto *sent = qobject_cast<MessageSendCell *>(cell))
                    head = sent->headImage();
                else if (auto *received = qobject_cast<MessageReceiveCell *>(cell))
                    head = received->headImage();
                // The visible region is what remains after the cell and the list have clipped the
                // image. A row one point too low shows up as a region smaller than the image's own
                // rectangle.
                if (head)
                    seen.append({table->indexPathForCell(cell)->row, head->rect(), head->visibleRegion()});
            }
        });
        QTRY_VERIFY(painted);
        // Keeps the loop below from passing on an empty or nearly empty list.
        QVERIFY(seen.size() >= 5);
        QCOMPARE(seen.last().row, 13);
        for (const Seen &s : std::as_const(seen))
            QVERIFY2(s.visible == QRegion(s.head), qPrintable(QStringLiteral("row %1: %2 of %3 points shown")
                                                                  .arg(s.row)
                                                                  .arg(s.visible.boundingRect().height())
                                                                  .arg(s.head.height())));
    }

    // In a group's chat each received row shows its sender's name whole, in the row's
    // own room, with the time above it and without: read off the painted list, the
    // name's ink starts below the row's top, ends above the head image, and is as high
    // as the name drawn with room to spare; the head image under it is whole too.
    void groupSendersNamesAreWhole()
    {
        const QString me = DataEngine::getInstance()->userId();
        const QString group = QStringLiteral("usergrp_3001");
        storeGroup(group, QStringLiteral("星园摄影协会"));
        int seconds = 0;
        for (int i = 0; i < 12; ++i) {
            // Rows 3, 7 and 11 are the user's own, which leaves nine received ones.
            const bool own = i % 4 == 3;
            // The time comes every third row and the own messages every fourth, so received rows
            // occur both ways: row 0 with the time, row 1 without.
            seconds += i % 3 == 0 ? 60 : 5; // the time above some rows, none above the others
            QVERIFY(take(record(QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0')), own ? me : kPeer,
                                own ? group : me, {{"messageType", "p2g"}, {"groupId", group},
                                                   {"text", i % 2 ? QStringLiteral("ok") : QStringLiteral("好的")}},
                                base().addSecs(seconds))));
        }
        MessageViewController *chat = openChat(*stack, [&](MessageViewController *c) {
            c->setSessInfo(sessInfo("p2g", "1", group, group));
        });
        TableView *table = chat->messageTableview();
        QTRY_VERIFY(!table->visibleCells().isEmpty());
        // The whole list is drawn once and the names are read off that picture. A label grabbed by
        // itself would come out whole even where its cell cuts it.
        const QImage painted = table->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRect view(QPoint(0, 0), table->size());
        QSet<bool> withTime;
        int seen = 0;
        for (TableViewCell *visible : table->visibleCells()) {
            auto *cell = qobject_cast<MessageReceiveCell *>(visible);
            const QRect rowRect(visible->mapTo(table, QPoint(0, 0)), visible->size());
            // Own rows give a null cast and are skipped, as are rows cut by the edge of the list.
            if (!cell || !view.contains(rowRect))
                continue;
            const QString row = QStringLiteral("row %1").arg(table->indexPathForCell(cell)->row);
            QVERIFY2(cell->nameLabel()->isVisibleTo(cell), qPrintable(row));
            QCOMPARE(cell->nameLabel()->text(), QStringLiteral("马骏"));
            const QRect head(cell->headImage()->mapTo(table, QPoint(0, 0)), cell->headImage()->size());
            // Above the head image, across the name's width, within the row.
            const QRect above(rowRect.left() + 5, rowRect.top(), 40, head.top() - rowRect.top());
            const auto ink = inkLines(painted, above);
            QVERIFY2(ink, qPrintable(row));
            // Ink on the very first line of the row would mean that the name may go on above it
            // and be cut.
            QVERIFY2(ink->first > rowRect.top(), qPrintable(row + QStringLiteral(": cut at the row's top")));
            // Catches a name cut at either end: if 12 lines of ink are needed and 10 are drawn,
            // the numbers differ.
            QCOMPARE(ink->second - ink->first + 1, wholeInkHeight(cell->nameLabel()));
            QVERIFY2(cell->headImage()->visibleRegion() == QRegion(cell->headImage()->rect()), qPrintable(row));
            // Collects which of the two cases came up. The comparison after the loop fails if the
            // rows in sight were all with the time, or all without it.
            withTime.insert(cell->isShowTimeLabel());
            ++seen;
        }
        QVERIFY(seen >= 4);
        QCOMPARE(withTime, (QSet<bool>{true, false}));
    }

    // The second message goes from 60 seconds after the first to 5 seconds, so it loses its time
    // and 25 points. Its own content is unchanged, so a height kept from before would show here.
    void rowWhoseTimeChangesGetsItsNewHeight()
    {
        const QString me = DataEngine::getInstance()->userId();
        QVERIFY(take(record("m1", kPeer, me, {}, base())));
        QVERIFY(take(record("m2", kPeer, me, {{"mediaType", "picture"}, {"url", "/p.png"}}, base().addSecs(60))));
        MessageViewController *chat = openPeer();
        QCOMPARE(chat->cellForEachHeight(1), 185.0);
        std::optional<Message> moved = MessageDao::queryMsgByID(QStringLiteral("m2"));
        QVERIFY(MessageDao::updateMessageAddOtherInfo(*moved, std::nullopt, base().addSecs(5)));
        chat->refreshList();
        QCOMPARE(chat->cellForEachHeight(1), 160.0);
        // The table keeps the rows' places itself, so the new height has to reach it and not just
        // the controller.
        QCOMPARE(chat->messageTableview()->rectForRowAtIndexPath({0, 1}).height(), 160.0);
    }

    void rowsInSightAreMeasuredAndTheModelTellsItsChanges()
    {
        const QString me = DataEngine::getInstance()->userId();
        for (int i = 0; i < 80; ++i) {
            // Lengths run from 5 to 154 characters. As 37 and 150 share no factor, no two of the
            // 80 rows have the same length, so a height taken from the wrong row is likely to
            // show.
            const QString text = QString(5 + (i * 37) % 150, QChar(0x56FD + i % 7));
            // The messages are 20 seconds apart, under the limit, so row 0 is the one row with the
            // time above it.
            QVERIFY(take(record(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), i % 3 ? kPeer : me,
                                i % 3 ? me : kPeer, {{"text", text}}, base().addSecs(i * 20))));
        }
        // It opens at its end at once, even where scrolls are animated.
        Animations::setEnabled(true);
        MessageViewController *chat = openPeer();
        Animations::setEnabled(false);
        // Watches the model from here on and turns a signal or index that breaks Qt's rules for
        // item models into a test failure.
        QAbstractItemModelTester tester(chat->messageModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        TableView *table = chat->messageTableview();
        // Compares each row in sight with a height worked out afresh from its message and the one
        // above. Called at the end, the top and the middle of the list, since each jump brings in
        // rows that may not have been measured.
        const auto checkSight = [&]() {
            QVERIFY(!table->visibleCells().isEmpty());
            for (TableViewCell *cell : table->visibleCells()) {
                const int row = table->indexPathForCell(cell)->row;
                const Message m = chat->msgList().at(row);
                const qreal exact
                    = MessageRowHeight::height(m, row ? &chat->msgList().at(row - 1) : nullptr, 320, false, false);
                QCOMPARE(table->rectForRowAtIndexPath({0, row}).height(), exact);
                // A widget's height is a whole number, so the cell has the row's height with the
                // fraction cut off.
                QCOMPARE(cell->height(), int(exact));
            }
        };
        // Checked with no wait in between: an animated scroll would still be on its way here and
        // fall short of the end.
        QCOMPARE(table->contentOffset().y(), table->contentSize().height() - table->height());
        QVERIFY(table->cellForRowAtIndexPath({0, 79}));
        checkSight();
        table->setContentOffset(QPointF(0, 0));
        checkSight();
        table->setContentOffset(QPointF(0, table->contentSize().height() / 2));
        checkSight();

        // A message coming in adds one row at the end.
        QSignalSpy inserted(chat->messageModel(), &QAbstractItemModel::rowsInserted);
        // A reset would also show the right rows in the end, but it tells the view to drop all it
        // knows. Both signals are watched to prove that the row was inserted.
        QSignalSpy reset(chat->messageModel(), &QAbstractItemModel::modelReset);
        // The last row is at 79 * 20 = 1580 seconds, so 5000 puts this one behind it, at index 80.
        QVERIFY(take(record("m999", kPeer, me, {}, base().addSecs(5000))));
        chat->refreshList();
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 80);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(table->contentOffset().y(), table->contentSize().height() - table->height());
        // A row that changed in place is reported as changed.
        QSignalSpy changed(chat->messageModel(), &QAbstractItemModel::dataChanged);
        std::optional<Message> m5 = MessageDao::queryMsgByID(QStringLiteral("m005"));
        // The message's own time is passed back in, so it keeps its place and the refresh has one
        // changed row to report and no move.
        QVERIFY(MessageDao::updateMessageAddOtherInfo(*m5, QVariantMap{{"signState", "1"}}, m5->update_time()));
        chat->refreshList();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 5);
    }

    // ---- taps ----

    void picturePath_data()
    {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("file"); // "inside": a file in the documents folder
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected"); // "inside": that file; "fe:" prefix: behind the file engine
        // The file on the device is preferred to the address in the text, while the next two rows
        // fall back to that address when the file is gone or not named.
        QTest::newRow("own, local file") << true << "inside" << "/upload/1.png" << "" << "inside";
        QTest::newRow("own, file gone") << true << "/nowhere/pic.png" << "/upload/1.png" << "" << "fe:/upload/1.png";
        QTest::newRow("own, no file") << true << "" << "/upload/1.png" << "" << "fe:/upload/1.png";
        QTest::newRow("own, web address") << true << "" << "http://pics.example/1.png" << ""
                                          << "http://pics.example/1.png";
        // A received picture takes its address from "url", where the user's own takes it from
        // "text".
        QTest::newRow("received, relative") << false << "" << "" << "/upload/2.png" << "fe:/upload/2.png";
        QTest::newRow("received, web address") << false << "" << "" << "https://pics.example/2.png"
                                               << "https://pics.example/2.png";
        // The file exists here, yet it is passed over because the message came from someone else.
        // A sender cannot make the chat show a file from the device by naming it.
        QTest::newRow("received, naming a local file") << false << "inside" << "" << "/upload/3.png"
                                                       << "fe:/upload/3.png";
    }

    void picturePath()
    {
        QFETCH(bool, mine);
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const QString local = AppPaths::documentsFolder() + QStringLiteral("/pic_1_x_iOS.png");
        // The folder must exist before the file can be opened for writing.
        QDir().mkpath(AppPaths::documentsFolder());
        QFile f(local);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("png");
        f.close();
        QVariantMap content = fromPeer({{"mediaType", "picture"}, {"text", text}, {"url", url}});
        if (mine)
            content.insert("senderId", DataEngine::getInstance()->userId());
        // A row with no file leaves the key out altogether instead of storing an empty name.
        if (!file.isEmpty())
            content.insert("file", file == QLatin1String("inside") ? local : file);
        const Message m = message(content, base());
        if (expected == QLatin1String("inside"))
            expected = local;
        else if (expected.startsWith(QLatin1String("fe:")))
            expected = server.fileEngineUrl() + expected.mid(3);
        QCOMPARE(ChatTaps::picturePath(m), expected);
    }

    void pictureTapOpensTheViewer()
    {
        QVERIFY(take(record("p1", kPeer, DataEngine::getInstance()->userId(),
                            {{"mediaType", "picture"}, {"url", "/upload/2.png"}}, base())));
        MessageViewController *chat = openPeer();
        tap(chat, "p1");
        auto *viewer = qobject_cast<ImageShowerController *>(stack->top());
        QVERIFY(viewer);
        QCOMPARE(viewer->filePath(), server.fileEngineUrl() + "/upload/2.png");
    }

    void voice_data()
    {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("localFile");  // "file" names an existing clip in the documents folder
        QTest::addColumn<QString>("text");    // the clip's address; "fe:" puts the file engine in front
        QTest::addColumn<bool>("cached");     // a copy of the address is on the device
        QTest::addColumn<int>("serverStatus"); // 200 the server has the clip, 404 it has not
        QTest::addColumn<QString>("plays");   // "local", "copy" or "" (nothing)
        // The server has nothing for this row and the next, so a clip that plays must have come
        // from the device.
        QTest::newRow("own local file") << true << true << "/upload/v.aac" << false << 404 << "local";
        QTest::newRow("received, cached copy") << false << false << "/upload/v.aac" << true << 404 << "copy";
        QTest::newRow("received, downloaded") << false << false << "/upload/v.aac" << false << 200 << "copy";
        QTest::newRow("received, not found") << false << false << "/upload/v.aac" << false << 404 << "";
        // The local clip is written for this row too, so the silence shows that the chat refused
        // it and did not merely fail to find it.
        QTest::newRow("received naming a local file") << false << true << "/upload/v.aac" << false << 404 << "";
        QTest::newRow("web address unchanged") << false << false << "fe:/upload/v.aac" << false << 200 << "copy";
    }

    void voice()
    {
        QFETCH(bool, mine);
        QFETCH(bool, localFile);
        QFETCH(QString, text);
        QFETCH(bool, cached);
        QFETCH(int, serverStatus);
        QFETCH(QString, plays);
        const QString me = DataEngine::getInstance()->userId();
        // The counter gives each row a clip address of its own. A copy downloaded by one row then
        // cannot be found by the next, which would make "not found" play.
        const QString clipPath = QStringLiteral("/upload/v%1.aac").arg(userCounter);
        text.replace(QStringLiteral("/upload/v.aac"), clipPath);
        if (text.startsWith(QLatin1String("fe:")))
            text = server.fileEngineUrl() + text.mid(3);
        const QString address = FileAddress::absoluteUrl(text);
        // The path where a copy of this address would lie, whether or not there is one yet. The
        // test writes it beforehand or looks for it afterwards.
        const QString copy = StorageEngine::reloadNetFile(address);
        const QString local = AppPaths::documentsFolder() + QStringLiteral("/audio_%1_iOS.aac").arg(userCounter);
        QDir().mkpath(AppPaths::documentsFolder());
        QFile clip(local);
        QVERIFY(clip.open(QIODevice::WriteOnly));
        clip.write("clip");
        clip.close();
        if (cached) {
            QDir().mkpath(QFileInfo(copy).path());
            QFile f(copy);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("cached");
        }
        // For 404 nothing is set, so the server has no such file.
        if (serverStatus == 200)
            server.setFile(clipPath, "served", "audio/mp4");
        QVariantMap extra{{"mediaType", "audio"}, {"text", text}, {"length", "3"}};
        if (localFile)
            extra.insert("file", local);
        QVERIFY(take(record("v1", mine ? me : kPeer, mine ? kPeer : me, extra, base())));
        MessageViewController *chat = openPeer();
        tap(chat, "v1");
        // The download (if any) runs off the main thread, where the server answers it.
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        QCoreApplication::processEvents();
        const QString expected = plays == QLatin1String("local") ? local : plays == QLatin1String("copy") ? copy : QString();
        if (expected.isEmpty()) {
            QVERIFY(FakeAudioPlayer::played().isEmpty());
            QVERIFY(!QFileInfo::exists(copy)); // a failed download stores nothing
        } else {
            QTRY_COMPARE(FakeAudioPlayer::played(), QStringList{expected});
        }
        // "served" is 6 bytes, so the whole answer was stored. A cached row is left out because
        // its file was written by the test.
        if (!cached && serverStatus == 200)
            QCOMPARE(QFile(copy).size(), qint64(6));
    }

    void pagesOfPublicRows_data()
    {
        QTest::addColumn<QVariantMap>("extra");
        QTest::addColumn<QString>("page"); // "" nothing opens
        QTest::newRow("news") << QVariantMap{{"mediaType", "news"}, {"news", articles(3)}} << "/news/1.html";
        QTest::newRow("one article") << QVariantMap{{"mediaType", "news"}, {"news", articles(1)}} << "/news/1.html";
        QTest::newRow("no articles") << QVariantMap{{"mediaType", "news"}, {"news", articles(0)}} << "";
        QTest::newRow("link") << QVariantMap{{"mediaType", "url"}, {"url", QVariantMap{{"url", "/x.html"}, {"title", "t"}}}}
                              << "/x.html";
        QTest::newRow("link to a web page") << QVariantMap{{"mediaType", "url"},
                                                           {"url", QVariantMap{{"url", "https://news.example/a"}}}}
                                            << "https://news.example/a";
        // It starts with "http" but is neither http nor https. A check of the first four letters
        // alone would open it.
        QTest::newRow("link of another scheme") << QVariantMap{{"mediaType", "url"}, {"url", QVariantMap{{"url", "httpx://pages.example/a"}}}}
                                                << "";
    }

    void pagesOfPublicRows()
    {
        QFETCH(QVariantMap, extra);
        QFETCH(QString, page);
        const QString me = DataEngine::getInstance()->userId();
        QVERIFY(take(record("a1", kAccount, me, extra, base())));
        // The same row in a person's chat opens nothing.
        QVERIFY(take(record("a2", kPeer, me, extra, base())));
        MessageViewController *peer = openPeer();
        // Opening a page would put it on top of the stack, so the chat still being there means
        // that the tap did nothing.
        tap(peer, "a2");
        QCOMPARE(stack->top(), peer);

        MessageViewController *chat = openPublic();
        tap(chat, "a1");
        if (page.isEmpty()) {
            QCOMPARE(stack->top(), chat);
            return;
        }
        auto *web = qobject_cast<WebViewController *>(stack->top());
        QVERIFY(web);
        // A full web address is opened as it is, and a path is put behind the file engine's
        // address.
        QCOMPARE(web->webUrl(), page.startsWith(QLatin1String("http")) ? page : server.fileEngineUrl() + page);
        QCOMPARE(web->publicId(), std::optional<QString>(kAccount));
    }

    void signForSucceeds()
    {
        const QString me = DataEngine::getInstance()->userId();
        QVERIFY(take(record("s1", kAccount, me, {{"mediaType", "sign"}, {"text", "请签收"}, {"insCode", "MASS_1"}}, base())));
        // Ten minutes younger than the notice. If signing gave the notice a new date, it would
        // sink below this row and no longer be row 0.
        QVERIFY(take(record("s2", kAccount, me, {}, base().addSecs(600))));
        // The short delay keeps the answer away long enough for the prompt to be seen right after
        // the tap.
        server.setReply(QStringLiteral("signMass"), Reply::success(QVariantMap{{"result", "true"}}).delayed(50));
        MessageViewController *chat = openPublic();
        tap(chat, "s1");
        QCOMPARE(ProgressHUD::allHUDsForView(chat).size(), 1);
        QCOMPARE(ProgressHUD::allHUDsForView(chat).first()->labelText(), QStringLiteral("正在签收..."));
        QTRY_COMPARE(server.count("signMass"), 1);
        // The message's insCode travels as massId, and nothing else is sent with it.
        QCOMPARE(server.requests("signMass").first().data, (QVariantMap{{"massId", "MASS_1"}}));
        QTRY_COMPARE(MessageDao::queryMsgByID("s1")->getValue("signState").toString(), QStringLiteral("1"));
        QTRY_VERIFY(ProgressHUD::allHUDsForView(chat).isEmpty());
        // The notice keeps its date and its place.
        QCOMPARE(MessageDao::queryMsgByID("s1")->update_time(), std::optional<QDateTime>(base()));
        QCOMPARE(rowOf(chat, "s1"), 0);
        QCOMPARE(chat->msgList().at(0).getValue("signState").toString(), QStringLiteral("1"));
        // A second tap sends nothing.
        tap(chat, "s1");
        // Gives a second request the time to arrive, as the count would be 1 straight after the
        // tap in any case.
        ScreenFixture::settle(server);
        QCOMPARE(server.count("signMass"), 1);
        QVERIFY(ProgressHUD::allHUDsForView(chat).isEmpty());
    }

    // Its prompt hides itself while the answer is still out: another tap sends nothing.
    void aSignForStillOutIsNotSentAgain()
    {
        const QString me = DataEngine::getInstance()->userId();
        QVERIFY(take(record("s1", kAccount, me, {{"mediaType", "sign"}, {"text", "请签收"}, {"insCode", "MASS_1"}}, base())));
        server.setReply(QStringLiteral("signMass"), Reply::success(QVariantMap{{"result", "true"}}));
        server.holdReplies(QStringLiteral("signMass"));
        MessageViewController *chat = openPublic();
        tap(chat, "s1");
        // The request has reached the server and its answer is being held, so the receipt is truly
        // still out when the second tap comes.
        QTRY_COMPARE(server.heldCount(), 1);
        // Takes the prompt away, so that it cannot be what stops the second tap.
        ProgressHUD::hideAllHUDsForView(chat, false);
        tap(chat, "s1");
        ScreenFixture::settle(server);
        QCOMPARE(server.count("signMass"), 1);
        server.releaseHeldReplies();
        QTRY_COMPARE(MessageDao::queryMsgByID("s1")->getValue("signState").toString(), QStringLiteral("1"));
        QCOMPARE(server.count("signMass"), 1);
    }

    // A receipt whose answer never came is not a failure: the chat says so, and the card
    // shows it signed for, as asked. A sign-for goes one way only, so the receipt goes
    // once more two transfer timeouts after it went, and never again: not when the server
    // answers again, not when the card is tapped again, not when the second is lost too,
    // nor after eleven minutes of silence. The card stays signed for all along.
    void signForNotKnownGoesOnceMore_data()
    {
        QTest::addColumn<bool>("tappedAgain");
        QTest::addColumn<bool>("lostAgain");
        QTest::newRow("by itself") << false << false;
        QTest::newRow("tapped again") << true << false;
        QTest::newRow("lost again") << false << true;
    }
    void signForNotKnownGoesOnceMore()
    {
        QFETCH(bool, tappedAgain);
        QFETCH(bool, lostAgain);
        // The repeat goes two timeouts after the first, about 600 ms with this setting, which is
        // well inside the 5000 ms waited for it below.
        DataEngine::getInstance()->serverEngine()->setTransferTimeout(300);
        // Runs however the test is left, also when a check returns early. Otherwise the short
        // timeout and the moved clocks would carry over into later tests.
        const auto restore = qScopeGuard([] {
            Clock::reset();
            DataEngine::getInstance()->serverEngine()->setTransferTimeout(ServerEngine::kDefaultTransferTimeoutMs);
        });
        const QString me = DataEngine::getInstance()->userId();
        QVERIFY(take(record("s1", kAccount, me, {{"mediaType", "sign"}, {"text", "请签收"}, {"insCode", "MASS_1"}}, base())));
        // The queued reply serves the first request and is then used up; the one set after it
        // answers those that follow.
        server.queueReply(QStringLiteral("signMass"), Reply::drop());
        server.setReply(QStringLiteral("signMass"),
                        lostAgain ? Reply::drop() : Reply::success(QVariantMap{{"result", "true"}}));
        MessageViewController *chat = openPublic();
        // Reads the chat's list and not the database, as the card is drawn from the list. A
        // message that is gone counts as not signed.
        const auto cardSigned = [this, chat] {
            const int row = rowOf(chat, "s1");
            return row >= 0 && chat->msgList().at(row).getValue("signState").toString() == QLatin1String("1");
        };
        tap(chat, "s1");
        QTRY_VERIFY(ScreenFixture::notices(chat).contains(QStringLiteral("网络超时，请稍后查看结果")));
        QVERIFY(ProgressHUD::allHUDsForView(chat).isEmpty());
        QCOMPARE(MessageDao::queryMsgByID("s1")->getValue("signState").toString(), QStringLiteral("1"));
        QTRY_VERIFY(cardSigned());
        if (tappedAgain)
            tap(chat, "s1");
        QTRY_COMPARE_WITH_TIMEOUT(server.count("signMass"), 2, 5000);
        // The second request has been counted, but its answer or its loss may still be ahead.
        // Waiting for the receipt to be done makes the next count final.
        QTRY_VERIFY(!ChatRoads::signForOut("s1"));
        ScreenFixture::settle(server);
        ScreenFixture::settle(server);
        QCOMPARE(server.count("signMass"), 2);
        // Eleven minutes of silence.
        const QDateTime later = QDateTime::currentDateTime().addSecs(11 * 60);
        // The time is captured by value, so the clock stands still eleven minutes ahead.
        Clock::setNowProvider([later] { return later; });
        // The steady clock is read before its provider is replaced, and it is moved by the same
        // eleven minutes. Waits measured on either clock have then run out.
        const qint64 steady = Clock::steadyMs() + 11 * 60 * 1000;
        Clock::setSteadyProvider([steady] { return steady; });
        ScreenFixture::settle(server);
        ScreenFixture::settle(server);
        tap(chat, "s1");
        ScreenFixture::settle(server);
        QCOMPARE(server.count("signMass"), 2);
        QCOMPARE(MessageDao::queryMsgByID("s1")->getValue("signState").toString(), QStringLiteral("1"));
        QVERIFY(cardSigned());
        QVERIFY(ProgressHUD::allHUDsForView(chat).isEmpty());
    }

    void signForFailsAndCanBeTriedAgain_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("failure") << Reply::failure(2, QStringLiteral("签收失败"));
        // An answer that succeeds but has no "result" counts as a failure, so the receipt is not
        // marked as signed for.
        QTest::newRow("no result") << Reply::success(QVariantMap{{"ok", "1"}});
    }

    void signForFailsAndCanBeTriedAgain()
    {
        QFETCH(Reply, reply);
        const QString me = DataEngine::getInstance()->userId();
        QVERIFY(take(record("s1", kAccount, me, {{"mediaType", "sign"}, {"text", "请签收"}, {"insCode", "MASS_1"}}, base())));
        server.queueReply(QStringLiteral("signMass"), reply);
        MessageViewController *chat = openPublic();
        tap(chat, "s1");
        QTRY_VERIFY(ProgressHUD::allHUDsForView(chat).isEmpty());
        // A failure leaves no state at all, not a state of another value. This is what separates
        // it from an answer that never came, which marks the card at once.
        QVERIFY(!MessageDao::queryMsgByID("s1")->getValue("signState").isValid());
        // Taken after the first try, so the later comparison says that the second tap sent exactly
        // one request, however many went before.
        const int before = server.count("signMass");
        server.setReply(QStringLiteral("signMass"), Reply::success(QVariantMap{{"result", "true"}}));
        tap(chat, "s1");
        QTRY_COMPARE(MessageDao::queryMsgByID("s1")->getValue("signState").toString(), QStringLiteral("1"));
        QCOMPARE(server.count("signMass"), before + 1);
    }
};

WEB_TEST_MAIN(TestChatList)
#include "tst_chatlist.moc"
