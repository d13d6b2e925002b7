// The chat's row heights without a window: estimates per kind of row until a row is
// measured, rows measured only near the view, the first row in sight kept in place as
// estimates are replaced, the end shown exactly on opening and after a row is added,
// measured heights kept by the rows' keys, and what a stored row tells before decoding
// (in a group's chat, whether it shows its sender's name).

#include "data/DataEngine.h"
#include "data/store/MessageRows.h"
#include "messaging/ChatRowHeights.h"
#include "widgets/chat/MessageRowHeight.h"

#include <QtTest>

namespace {
constexpr qreal kView = 480;

// A list whose true heights differ from every estimate: each row's kind is row % 3,
// its known part 10, the rest 30 to 120 points.
struct FakeList
{
    explicit FakeList(int rows) : count(rows) {}

    int count = 0;
    int idBase = 0; // rows put in above shift every row's identity
    int measured = 0;
    QSet<int> measuredRows;

    static qreal trueHeight(int id) { return 10 + 30 + (id * 37) % 91; }
    int idOf(int row) const { return row - idBase; }

    ChatRowHeights::Rows rows()
    {
        ChatRowHeights::Rows r;
        r.guess = [this](int row) { return ChatRowHeights::Guess{(idOf(row) % 3 + 3) % 3, 10}; };
        r.key = [this](int row) { return QString::number(idOf(row)); };
        r.measure = [this](int row) {
            ++measured;
            measuredRows.insert(idOf(row));
            return trueHeight(idOf(row));
        };
        return r;
    }
};

ChatRowHeights heightsOf(FakeList &list)
{
    ChatRowHeights heights(list.rows());
    for (int kind = 0; kind < 3; ++kind)
        heights.setDefault(kind, 50);
    heights.reload(list.count, 0);
    return heights;
}
} // namespace

class TestChatRowHeights : public QObject
{
    Q_OBJECT
private slots:
    void estimatesFollowTheMeasuredRowsOfTheirKind()
    {
        FakeList list(300);
        ChatRowHeights heights = heightsOf(list);
        QCOMPARE(list.measured, 0); // nothing laid out to load the list
        QCOMPARE(heights.height(0), 60.0);
        QCOMPARE(heights.total(), 300 * 60.0);
        QVERIFY(!heights.isMeasured(7));
        // Rows 0 and 3 (kind 0) measured: a new row of kind 0 is guessed by their mean.
        QCOMPARE(heights.exactHeight(0), FakeList::trueHeight(0));
        QCOMPARE(heights.exactHeight(3), FakeList::trueHeight(3));
        QVERIFY(heights.isMeasured(3));
        list.count = 303;
        heights.reload(list.count, 300);
        const qreal mean = (FakeList::trueHeight(0) - 10 + FakeList::trueHeight(3) - 10) / 2;
        QCOMPARE(heights.height(300), 10 + mean);
        QCOMPARE(heights.height(301), 60.0); // kind 1: nothing measured yet
        // Rows already estimated keep their estimate: the list does not move by itself.
        QCOMPARE(heights.height(6), 60.0);
    }

    void measuringInSightKeepsTheFirstRowInSightInPlace_data()
    {
        QTest::addColumn<qreal>("offset");
        QTest::newRow("top") << 0.0;
        QTest::newRow("inside a row near the top") << 95.0;
        QTest::newRow("middle") << 30000.0;
        QTest::newRow("inside a row in the middle") << 30017.5;
        QTest::newRow("last screen") << 1000 * 60.0 - kView;
    }

    void measuringInSightKeepsTheFirstRowInSightInPlace()
    {
        QFETCH(qreal, offset);
        FakeList list(1000);
        ChatRowHeights heights = heightsOf(list);
        const int anchor = heights.rowAt(offset);
        const qreal onScreen = heights.top(anchor) - offset;

        const qreal moved = heights.measureInSight(offset, kView, kView);
        QCOMPARE(heights.top(anchor) - moved, onScreen);
        // Every row within a screen of the view is measured, exactly.
        for (int row = heights.rowAt(moved - kView); row <= heights.rowAt(moved + 2 * kView); ++row) {
            QVERIFY2(heights.isMeasured(row), qPrintable(QString::number(row)));
            QCOMPARE(heights.height(row), FakeList::trueHeight(row));
        }
        // And no row far away.
        QVERIFY(list.measured < 60);
        QVERIFY(offset < 5000 ? !heights.isMeasured(999) : !heights.isMeasured(0));
        // Measured once: the same view again lays nothing out and stays.
        const int measured = list.measured;
        QCOMPARE(heights.measureInSight(moved, kView, kView), moved);
        QCOMPARE(list.measured, measured);
    }

    void opensAtTheEndWithTheLastRowsExact()
    {
        FakeList list(5000);
        ChatRowHeights heights = heightsOf(list);
        const qreal offset = heights.measureEnd(kView, kView);
        QCOMPARE(offset, heights.total() - kView);
        // The last row ends at the bottom of the view; every row in sight is exact.
        QCOMPARE(heights.top(4999) + heights.height(4999), offset + kView);
        for (int row = heights.rowAt(offset); row < 5000; ++row)
            QCOMPARE(heights.height(row), FakeList::trueHeight(row));
        QVERIFY(!heights.isMeasured(0));
        QVERIFY(list.measured < 30);
    }

    void aRowAddedAtTheEndIsMeasuredAndShown()
    {
        FakeList list(5000);
        ChatRowHeights heights = heightsOf(list);
        heights.measureEnd(kView, kView);
        const int measured = list.measured;
        // A message sent: one row more, the others as they were.
        list.count = 5001;
        heights.reload(list.count, 5000);
        const qreal offset = heights.measureEnd(kView, kView);
        QCOMPARE(list.measured, measured + 1);
        QVERIFY(heights.isMeasured(4999));
        QCOMPARE(heights.height(5000), FakeList::trueHeight(5000));
        QCOMPARE(heights.top(5000) + heights.height(5000), offset + kView);
    }

    void measuredHeightsFollowTheirRowsWhenRowsArePutInAbove()
    {
        FakeList list(200);
        ChatRowHeights heights = heightsOf(list);
        heights.measureEnd(kView, kView);
        const int measured = list.measured;
        // Older messages loaded: five rows above, every row moved down.
        list.count = 205;
        list.idBase = 5;
        heights.reload(list.count, 0);
        QCOMPARE(list.measured, measured);
        QVERIFY(heights.isMeasured(204));
        QCOMPARE(heights.height(204), FakeList::trueHeight(199));
        QVERIFY(!heights.isMeasured(0));
    }

    void storedRowsAreGuessedWithoutDecoding_data()
    {
        QTest::addColumn<QString>("media");
        QTest::addColumn<int>("gapSeconds"); // after the row above
        QTest::addColumn<bool>("publicSession");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qreal>("known");
        using H = ChatRowHeights;
        QTest::newRow("text, 29 s after") << "text" << 29 << false << int(H::TextKind) << 10.0;
        QTest::newRow("text, 30 s after") << "text" << 30 << false << int(H::TextKind) << 35.0;
        QTest::newRow("picture") << "picture" << 60 << false << int(H::PictureKind) << 35.0;
        QTest::newRow("voice") << "audio" << 1 << false << int(H::VoiceKind) << 10.0;
        QTest::newRow("news of an account") << "news" << 60 << true << int(H::NewsKind) << 0.0;
        QTest::newRow("link of an account") << "url" << 60 << true << int(H::LinkKind) << 0.0;
        QTest::newRow("sign-for of an account") << "sign" << 60 << true << int(H::SignKind) << 0.0;
        QTest::newRow("news in a person's chat") << "news" << 60 << false << int(H::OtherKind) << 0.0;
        QTest::newRow("unknown") << "video" << 60 << true << int(H::OtherKind) << 0.0;
    }

    void storedRowsAreGuessedWithoutDecoding()
    {
        QFETCH(QString, media);
        QFETCH(int, gapSeconds);
        QFETCH(bool, publicSession);
        QFETCH(int, kind);
        QFETCH(qreal, known);
        MessageRows rows;
        const qint64 start = 1709280000000;
        for (int i = 0; i < 2; ++i) {
            MessageRows::Builder row;
            for (int c = 0; c < MessageRows::ColumnCount; ++c) {
                const QByteArray value = c == MessageRows::MediaType ? (i ? media.toUtf8() : QByteArray("text"))
                                                                     : QByteArray("x");
                row.setValue(MessageRows::Column(c), QByteArrayView(value));
            }
            row.setEpochMSecs(start + i * gapSeconds * 1000);
            row.appendTo(rows);
        }
        const ChatRowHeights::Guess guess = ChatRowHeights::guessOf(rows, 1, publicSession, false);
        QCOMPARE(guess.kind, kind);
        QCOMPARE(guess.known, known);
        // The first row always has room for its time.
        QCOMPARE(ChatRowHeights::guessOf(rows, 0, publicSession, false).known, MessageRowHeight::kTimeAllowance);
        QCOMPARE(rows.message(1).mediaType(), std::optional<QString>(media));
    }

    // In a group's chat a received row has room above its head image for its sender's
    // name: 5 points more where no time label gives it; the user's own rows show none.
    void groupRowsHaveRoomForTheSendersName_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("gapSeconds"); // after the row above
        QTest::addColumn<qreal>("known");
        QTest::addColumn<qreal>("least");
        QTest::newRow("received, 29 s after") << "peer" << 29 << 15.0 << 55.0;
        QTest::newRow("received, 30 s after") << "peer" << 30 << 35.0 << 70.0;
        QTest::newRow("own, 29 s after") << "me" << 29 << 10.0 << 50.0;
        QTest::newRow("own, 30 s after") << "me" << 30 << 35.0 << 70.0;
    }

    void groupRowsHaveRoomForTheSendersName()
    {
        QFETCH(QString, sender);
        QFETCH(int, gapSeconds);
        QFETCH(qreal, known);
        QFETCH(qreal, least);
        DataEngine::getInstance()->setUserId(QStringLiteral("me"));
        MessageRows rows;
        for (int i = 0; i < 2; ++i) {
            MessageRows::Builder row;
            for (int c = 0; c < MessageRows::ColumnCount; ++c) {
                const QByteArray value = c == MessageRows::MediaType ? QByteArray("text")
                                         : c == MessageRows::SenderId ? sender.toUtf8()
                                                                      : QByteArray("x");
                row.setValue(MessageRows::Column(c), QByteArrayView(value));
            }
            row.setEpochMSecs(1709280000000 + i * gapSeconds * 1000);
            row.appendTo(rows);
        }
        const ChatRowHeights::Guess guess = ChatRowHeights::guessOf(rows, 1, false, true);
        QCOMPARE(guess.known, known);
        QCOMPARE(guess.least, least);
        // As the row's height has it once the message is read.
        QCOMPARE(MessageRowHeight::showsName(rows.message(1), true), sender == QLatin1String("peer"));
        // Not in a person's chat.
        QCOMPARE(ChatRowHeights::guessOf(rows, 1, false, false).known, gapSeconds < 30 ? 10.0 : 35.0);
    }
};

QTEST_MAIN(TestChatRowHeights)
#include "tst_chatrowheights.moc"
