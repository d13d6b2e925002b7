// The chat bubbles: the time-label rule, the send states, voice and text geometry,
// where a picture comes from, and who a received message shows as its sender. Pictures
// come from the campus-server double over HTTP; senders from a real directory file.

#include "base/DatePlugins.h"
#include "data/DataEngine.h"
#include "data/store/ContactDao.h"
#include "platform/ActivityIndicatorView.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/RichTextLabel.h"
#include "platform/StretchableImage.h"
#include "server-double/CampusServerDouble.h"
#include "store/StoreFixture.h"
#include "support/PngBytes.h"
#include "widgets/chat/GroupSenders.h"
#include "widgets/chat/MessageCellLayout.h"
#include "widgets/chat/MessageReceiveCell.h"
#include "widgets/chat/MessageSendCell.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Every message is stamped relative to this moment, so a row's gap to the one above it is exactly
// the offset a test adds.
const QDateTime kNoon(QDate(2024, 5, 6), QTime(12, 0));
// The server hands out blue and the file on disk is red, so one pixel is enough to tell which
// source a bubble drew from.
const QColor kServerColor(0, 0, 255);
const QColor kLocalColor(255, 0, 0);

QByteArray pngOf(const QColor &color)
{
    return pngBytes(color, QSize(40, 40));
}

// The id is "m1" and the sender "s1" in each message built here; groupSender() and the directory
// rows rely on that "s1". The extra fields go in last, and putValue() takes the value before the
// key.
Message makeMessage(
    const QString &media, const QString &text, const QDateTime &time = kNoon, const QVariantMap &extra = {})
{
    Message m;
    m.setMID(QStringLiteral("m1"));
    m.setMediaType(media);
    m.setText(text);
    m.setUpdate_time(time);
    m.setSenderId(QStringLiteral("s1"));
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        m.putValue(it.value(), it.key());
    return m;
}

// The session id is derived from the type, so "p2g" gives "p2g_x". The type decides which head
// image and name a received row shows.
MessageSession makeSession(const QString &type, const QString &picture = QString(), const QVariantMap &extra = {})
{
    MessageSession s;
    s.setSess_id(type + QStringLiteral("_x"));
    s.setSessionType(type);
    s.setSessionPic(picture);
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        s.putValue(it.value(), it.key());
    return s;
}

// A view without an image gives an invalid colour, which equals none of the expected ones, so
// QTRY_COMPARE keeps polling until a download has arrived.
QColor centreColor(const ImageView *view)
{
    const QImage image = view->image();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// The size the bubble's text takes, measured as the chat list will measure it.
QSizeF measured(const QString &text)
{
    // A fresh label is filled through the same static helper on each call, and its width is capped
    // at the limit for a 320-point row. Expected bubble sizes are built from this result instead
    // of fixed numbers, because text metrics depend on the installed fonts.
    RichTextLabel label;
    BaseTableCell::addCoreTextMessage(text, &label);
    return label.sizeThatFits(QSizeF(MessageCellLayout::textWidthLimit(320), 0));
}

} // namespace

// The server double, its files and the temporary folder are shared by all tests, while init()
// renews the user and the remembered senders before each data row. Pictures already loaded stay in
// the shared ImageLoader, so a later test may find an address cached.
class TestBubbleCells : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void timeLabel_data();
    void timeLabel();
    void sendStates_data();
    void sendStates();
    void voiceLength();
    void textBubbleWrapsWithinItsWidth();
    void ownPictureSource_data();
    void ownPictureSource();
    void receivedPictureAddress_data();
    void receivedPictureAddress();
    void groupSender_data();
    void groupSender();
    void groupSenderAskedOncePerLoad();
    void systemRowsShowTheSystemIcon();
    void oneToOneRowsShowTheSessionPicture();
    void loaderFetchesOnlyWebAddresses_data();
    void loaderFetchesOnlyWebAddresses();

private:
    QTemporaryDir m_dir;
    CampusServerDouble m_server;
};

void TestBubbleCells::initTestCase()
{
    // The pictures registered here are blue under /pic and green under /head, so a head image
    // can't be mistaken for message content.
    StoreFixture::setUp(m_dir);
    QVERIFY(m_server.listen());
    DataEngine::getInstance()->setFileEngineUrl(m_server.fileEngineUrl());
    m_server.setFile(QStringLiteral("/pic/a.png"), pngOf(kServerColor), "image/png");
    m_server.setFile(QStringLiteral("/head/s1.png"), pngOf(QColor(0, 128, 0)), "image/png");
    DeviceMetrics::reset();
}

void TestBubbleCells::init()
{
    StoreFixture::useFreshUser();
    // Senders are remembered across cells, so without this reset a name looked up by one test
    // would still answer in the next, even though the user is new.
    GroupSenders::shared().reset();
}

// The limit is inclusive: a gap of 29900 ms hides the label and 30000 ms shows it. The gap is also
// signed, so a row 60 s earlier than the one above gets no label, although its distance is over
// the limit.
void TestBubbleCells::timeLabel_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<qint64>("gapMs");
    QTest::addColumn<bool>("shown");
    QTest::newRow("first row") << true << qint64(0) << true;
    QTest::newRow("29.9 s") << false << qint64(29900) << false;
    QTest::newRow("30.0 s") << false << qint64(30000) << true;
    QTest::newRow("earlier than the row above") << false << qint64(-60000) << false;
}

void TestBubbleCells::timeLabel()
{
    QFETCH(bool, first);
    QFETCH(qint64, gapMs);
    QFETCH(bool, shown);
    const Message previous = makeMessage("text", "上一条", kNoon);
    const Message message = makeMessage("text", "这一条", kNoon.addMSecs(gapMs));
    // A null pointer is how the layout is told that no row stands above; the first row shows its
    // label whatever its time.
    const Message *above = first ? nullptr : &previous;
    QCOMPARE(MessageCellLayout::showsTimeLabel(message, above), shown);

    MessageSendCell sent;
    sent.setMsgCellValue(message, above, makeSession("p2p"));
    sent.layoutIfNeeded();
    MessageReceiveCell received;
    received.setMsgCellValue(message, above, makeSession("p2g"));
    received.layoutIfNeeded();

    QCOMPARE(sent.isShowTimeLabel(), shown);
    QCOMPARE(received.isShowTimeLabel(), shown);
    // The cells are never put on screen, so isVisible() would be false for every child.
    // isVisibleTo() tells whether the child would show if its cell did.
    QCOMPARE(sent.timeLabel()->isVisibleTo(&sent), shown);
    QCOMPARE(received.timeLabel()->isVisibleTo(&received), shown);
    // The text is expected even in rows where the label is hidden; only the visibility changes
    // with the gap.
    QCOMPARE(sent.timeLabel()->text(), DatePlugins::stringFromDate(*message.update_time()));
    QCOMPARE(sent.timeLabel()->geometry(), QRect(0, 5, 320, 20));
    // The head image keeps 5 points from the right edge of a 320-point row: 320 - 5 - 40 = 275.
    // Without the label it moves up to 10 while the bubble moves up to 5, so the two tops no
    // longer line up.
    QCOMPARE(sent.headImage()->geometry(), QRect(275, shown ? 30 : 10, 40, 40));
    QCOMPARE(sent.bubbleImageView()->y(), shown ? 30 : 5);
    // A group's row: the sender's name right above the head image, inside the row;
    // without a time label, the row's parts lie 5 points lower to make room for it.
    QCOMPARE(received.headImage()->geometry(), QRect(5, shown ? 30 : 15, 40, 40));
    // The name is 15 points high and ends where the head image begins: 15 + 15 = 30 with a time
    // label, 0 + 15 = 15 without one.
    QCOMPARE(received.nameLabel()->geometry(), QRect(5, shown ? 15 : 0, 40, 15));
    QCOMPARE(received.bubbleImageView()->geometry().topLeft(), QPoint(55, shown ? 30 : 10));
}

// The state column is a QVariant so that "none" can stand for a message without any state, which
// must look like one that was sent.
void TestBubbleCells::sendStates_data()
{
    QTest::addColumn<QVariant>("state");
    QTest::addColumn<bool>("spinner");
    QTest::addColumn<bool>("failed");
    QTest::newRow("wait") << QVariant("wait") << true << false;
    QTest::newRow("false") << QVariant("false") << false << true;
    QTest::newRow("true") << QVariant("true") << false << false;
    QTest::newRow("none") << QVariant() << false << false;
}

void TestBubbleCells::sendStates()
{
    QFETCH(QVariant, state);
    QFETCH(bool, spinner);
    QFETCH(bool, failed);
    QVariantMap extra;
    // An invalid state leaves the key out altogether instead of storing an empty value.
    if (state.isValid())
        extra.insert(QStringLiteral("isSucceed"), state);
    MessageSendCell cell;
    cell.setMsgCellValue(makeMessage("text", "你好", kNoon, extra), nullptr, makeSession("p2p"));
    cell.layoutIfNeeded();
    QCOMPARE(cell.progressView()->isVisibleTo(&cell), spinner);
    QCOMPARE(cell.progressView()->isAnimating(), spinner);
    QCOMPARE(cell.sendFlag()->isVisibleTo(&cell), failed);
    // Both sit 2.5 points before the bubble.
    const QRectF mark
        = MessageCellLayout::sendCell(320, true, MessageCellLayout::Content::Text, measured("你好")).sendFlag;
    // Widgets have whole-number geometry, so the computed frame is rounded before it is compared.
    // The 2.5-point gap is checked below on the unrounded frame, where the half point still
    // exists.
    QCOMPARE(cell.sendFlag()->geometry(), mark.toRect());
    QCOMPARE(cell.progressView()->geometry(), mark.toRect());
    QCOMPARE(mark.right() + 2.5, cell.bubbleImageView()->geometry().x());

    // A new state redraws the row.
    cell.setMsgCellValue(makeMessage("text", "你好", kNoon, {{"isSucceed", "true"}}), nullptr, makeSession("p2p"));
    cell.layoutIfNeeded();
    // Both messages carry the id "m1", so a cell that only looked for a changed id would keep the
    // old spinner or failure mark.
    QVERIFY(!cell.progressView()->isAnimating());
    QVERIFY(!cell.sendFlag()->isVisibleTo(&cell));
}

// Follows a clip's length from the message into the label and the bubble's width, for both
// directions. The sent bubble puts the sound mark left of the text, and the received one mirrors
// it.
void TestBubbleCells::voiceLength()
{
    const Message sentClip = [] {
        Message m = makeMessage("audio", "/voice/a.aac");
        m.setLength(QStringLiteral("7"));
        return m;
    }();
    MessageSendCell sent;
    sent.setMsgCellValue(sentClip, nullptr, makeSession("p2p"));
    sent.layoutIfNeeded();
    const QSizeF text = measured(QStringLiteral(" 7秒"));
    QCOMPARE(sent.textContentLabel()->plainText(), QStringLiteral(" 7秒"));
    // The 50 extra points are 35 before the text (5 margin, 25 sound mark, 5 gap) and 15 after it.
    // The cast drops the fraction, so the expected value must be truncated, not rounded.
    QCOMPARE(sent.bubbleImageView()->width(), int(text.width() + 50));
    QCOMPARE(sent.bubbleImageView()->height(), int(text.height() + 20));
    QCOMPARE(sent.audioFlag()->geometry(), QRect(5, 10, 25, 25));
    QVERIFY(sent.audioFlag()->isVisibleTo(&sent));
    QCOMPARE(sent.textContentLabel()->geometry(), QRectF(35, 10, text.width(), text.height()).toRect());
    // The bubble is anchored by its right edge at 320 - 55 = 265 and grows to the left, so x
    // depends on the truncated width.
    QCOMPARE(sent.bubbleImageView()->x(), int(320 - 55 - int(text.width() + 50)));

    Message receivedClip = sentClip;
    receivedClip.setLength(QStringLiteral("12"));
    MessageReceiveCell received;
    received.setMsgCellValue(receivedClip, nullptr, makeSession("p2p"));
    received.layoutIfNeeded();
    // In the mirrored bubble the text starts at 15 and ends at bw - 35; the mark follows after 5
    // points at bw - 30 and leaves 5 to the edge.
    const int bw = int(measured(QStringLiteral(" 12秒")).width() + 50);
    QCOMPARE(received.textContentLabel()->plainText(), QStringLiteral(" 12秒"));
    QCOMPARE(received.bubbleImageView()->width(), bw);
    QCOMPARE(received.audioFlag()->geometry(), QRect(bw - 30, 10, 25, 25));
    QVERIFY(received.audioFlag()->isVisibleTo(&received));
    QCOMPARE(received.textContentLabel()->x(), 15);

    // Text rows show no sound mark.
    received.setMsgCellValue(makeMessage("text", "好"), nullptr, makeSession("p2p"));
    received.layoutIfNeeded();
    // This cell has just shown a clip, so the check fails if filling it with text leaves the old
    // mark standing.
    QVERIFY(!received.audioFlag()->isVisibleTo(&received));
}

void TestBubbleCells::textBubbleWrapsWithinItsWidth()
{
    // The ${...} part is an emoticon code. It must turn into one 25 by 25 image inside the text,
    // which imageSizes() confirms below.
    const QString shortText = QStringLiteral("好的${微笑}");
    const QString longText = shortText.repeated(12);
    MessageSendCell cell;
    cell.setMsgCellValue(makeMessage("text", shortText), nullptr, makeSession("p2p"));
    cell.layoutIfNeeded();
    const int oneLine = cell.bubbleImageView()->height();
    const QSizeF shortSize = measured(shortText);
    // The 20 points added to each dimension are 10 of padding on every side. The top is at 30
    // because a first row always has its time label.
    QCOMPARE(cell.bubbleImageView()->geometry(),
        QRectF(320 - 55 - int(shortSize.width() + 20), 30, int(shortSize.width() + 20), int(shortSize.height() + 20))
            .toRect());
    QCOMPARE(cell.textContentLabel()->imageSizes(), QList<QSizeF>{QSizeF(25, 25)});

    cell.setMsgCellValue(makeMessage("text", longText), nullptr, makeSession("p2p"));
    cell.layoutIfNeeded();
    // The cell is reused with twelve copies of the text, so it must recompute its height; a bubble
    // kept at one line or cut off would fail here.
    QVERIFY(cell.bubbleImageView()->height() > 2 * oneLine);
    // The text may take at most 320 - 140 = 180 points before it wraps.
    QVERIFY(cell.textContentLabel()->width() <= 320 - 140);
    QCOMPARE(cell.textContentLabel()->geometry().topLeft(), QPoint(10, 10));
    QVERIFY(!cell.imageContentView()->isVisibleTo(&cell));
    QCOMPARE(cell.bubbleImageView()->imageName(), QStringLiteral("message_right"));
    QCOMPARE(cell.bubbleImageView()->leftCap(), 18.0);
}

// A file is used only if it exists and lies in the user's folder. In the other three cases the
// picture must come from the server address in the message's text.
void TestBubbleCells::ownPictureSource_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("local");
    QTest::newRow("file in the user's folder") << "inside" << true;
    QTest::newRow("file elsewhere") << "outside" << false;
    QTest::newRow("file that is gone") << "missing" << false;
    QTest::newRow("no file") << "none" << false;
}

void TestBubbleCells::ownPictureSource()
{
    QFETCH(QString, where);
    QFETCH(bool, local);
    // The file name is appended to mainPath() without a separator, so this relies on the folder
    // path ending in one.
    const QString inside = DataEngine::getInstance()->mainPath() + QStringLiteral("pic_5_u_iOS.png");
    const QString outside = m_dir.filePath(QStringLiteral("elsewhere.png"));
    // Both files are written in every case, so the "outside" row finds a readable red picture and
    // can turn to the server only because of where the file lies.
    for (const QString &path : {inside, outside}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngOf(kLocalColor));
    }
    QVariantMap extra;
    if (where == QLatin1String("inside"))
        extra.insert(QStringLiteral("file"), inside);
    else if (where == QLatin1String("outside"))
        extra.insert(QStringLiteral("file"), outside);
    else if (where == QLatin1String("missing"))
        extra.insert(QStringLiteral("file"), DataEngine::getInstance()->mainPath() + QStringLiteral("gone.png"));

    MessageSendCell cell;
    cell.setMsgCellValue(makeMessage("picture", "/pic/a.png", kNoon, extra), nullptr, makeSession("p2p"));
    cell.layoutIfNeeded();
    // The picture is 134 points square. Margins of 8 above and below give 150; 8 on the left and
    // 12 on the side of the head image give 154.
    QCOMPARE(cell.bubbleImageView()->size(), QSize(154, 150));
    QCOMPARE(cell.imageContentView()->geometry(), QRect(8, 8, 134, 134));
    QVERIFY(cell.imageContentView()->isVisibleTo(&cell));
    QVERIFY(!cell.textContentLabel()->isVisibleTo(&cell));
    QVERIFY(!cell.audioFlag()->isVisibleTo(&cell));
    // A local picture has to be there as soon as the cell is laid out, whereas the download needs
    // the event loop to run, hence the waiting compare.
    if (local)
        QCOMPARE(centreColor(cell.imageContentView()), kLocalColor);
    else
        QTRY_COMPARE(centreColor(cell.imageContentView()), kServerColor);
}

// An "@" in an address is replaced by the server's own address in the test. An invalid colour
// means that no picture may appear.
void TestBubbleCells::receivedPictureAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QColor>("shows");
    QTest::newRow("relative") << "/pic/a.png" << kServerColor;
    QTest::newRow("absolute") << "@/pic/a.png" << kServerColor;
    QTest::newRow("not a web address") << "file:///etc/hostname" << QColor();
}

void TestBubbleCells::receivedPictureAddress()
{
    QFETCH(QString, url);
    QFETCH(QColor, shows);
    url.replace(QLatin1Char('@'), m_server.fileEngineUrl());
    // The spy has to exist before the cell is filled, or a load that finishes at once would be
    // missed.
    QSignalSpy loads(&ImageLoader::sharedManager(), &ImageLoader::imageLoaded);
    MessageReceiveCell cell;
    cell.setMsgCellValue(makeMessage("picture", QString(), kNoon, {{"url", url}}), nullptr, makeSession("p2p"));
    cell.layoutIfNeeded();
    QCOMPARE(cell.imageContentView()->geometry(), QRect(12, 8, 134, 134));
    QCOMPARE(cell.bubbleImageView()->geometry(), QRect(55, 30, 154, 150));
    if (shows.isValid()) {
        QTRY_COMPARE(centreColor(cell.imageContentView()), shows);
    } else {
        // The placeholder is there before the loader answers as well, so comparing it without
        // waiting would pass too early and prove nothing.
        QTRY_VERIFY(!loads.isEmpty());
        QCOMPARE(cell.imageContentView()->image(), ImageNamed::image(QStringLiteral("empty_photo")));
    }
    const QString expected = url.startsWith(QLatin1String("http")) ? url : m_server.fileEngineUrl() + url;
    bool asked = false;
    for (const auto &load : loads)
        asked = asked || load.at(0).toString() == expected;
    // The relative and absolute rows lead to the same full address, so the second may be served
    // from memory. Either a load signal for the address or a cached picture is accepted.
    QVERIFY(asked || !ImageLoader::sharedManager().imageFromMemoryCache(expected).isNull());
}

// The two sources hold different names, and the directory row is also stored in the "session"
// case, so that row proves that the session's own list wins.
void TestBubbleCells::groupSender_data()
{
    QTest::addColumn<QString>("known");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("picture");
    QTest::newRow("in the session's list") << "session"
                                           << "列表里的甲" << true;
    QTest::newRow("only in the directory") << "directory"
                                           << "目录里的甲" << true;
    QTest::newRow("nowhere") << "none"
                             << "" << false;
}

void TestBubbleCells::groupSender()
{
    QFETCH(QString, known);
    QFETCH(QString, name);
    QFETCH(bool, picture);
    QVariantMap extra;
    // The list is keyed by sender id, so "s1" here has to match the sender set in makeMessage().
    if (known == QLatin1String("session"))
        extra.insert(QStringLiteral("grupContacts"),
            QVariantMap{{"s1", QVariantMap{{"senderName", name}, {"senderHeadImg", "/head/s1.png"}}}});
    if (known != QLatin1String("none"))
        QVERIFY(ContactDao::updateDBWithSQLiteStatement(
            {QVariantMap{{"PK_ID", "pk_s1"}, {"ID", "s1"}, {"NAME", "目录里的甲"}, {"HEAD_IMG", "/head/s1.png"},
                {"REF_ID", "org"}, {"TYPE", "T"}, {"OPERATE", "U"}}}));
    MessageReceiveCell cell;
    cell.setMsgCellValue(makeMessage("text", "大家好"), nullptr, makeSession("p2g", QString(), extra));
    cell.layoutIfNeeded();
    QVERIFY(cell.nameLabel()->isVisibleTo(&cell));
    QCOMPARE(cell.nameLabel()->text(), name);
    // With plain text, a name containing markup is shown literally; a QLabel left on automatic
    // detection could render it.
    QCOMPARE(cell.nameLabel()->textFormat(), Qt::PlainText);
    if (picture)
        QTRY_COMPARE(centreColor(cell.headImage()), QColor(0, 128, 0));
    else
        QCOMPARE(cell.headImage()->image(), ImageNamed::image(QStringLiteral("empty_photo")));
}

void TestBubbleCells::groupSenderAskedOncePerLoad()
{
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({QVariantMap{
        {"PK_ID", "pk_s1"}, {"ID", "s1"}, {"NAME", "甲"}, {"REF_ID", "org"}, {"TYPE", "T"}, {"OPERATE", "U"}}}));
    GroupSenders &senders = GroupSenders::shared();
    // The counter belongs to a shared object and isn't cleared by reset(), so every check is
    // relative to this value; that is also why the last one expects before + 2.
    const int before = senders.directoryLookups();
    MessageReceiveCell cell;
    // Three fills, each followed by a layout and a resize to a different height, must cost one
    // directory lookup in total.
    for (int i = 0; i < 3; ++i) {
        cell.setMsgCellValue(makeMessage("text", "第几条"), nullptr, makeSession("p2g"));
        cell.layoutIfNeeded();
        cell.resize(320, 100 + i); // every layout pass
    }
    QCOMPARE(senders.directoryLookups(), before + 1);
    // The directory learns a new name; the list shows it once it reloads.
    QVERIFY(ContactDao::updateDBWithSQLiteStatement({QVariantMap{
        {"PK_ID", "pk_s1"}, {"ID", "s1"}, {"NAME", "甲改"}, {"REF_ID", "org"}, {"TYPE", "T"}, {"OPERATE", "U"}}}));
    cell.setMsgCellValue(makeMessage("text", "第几条"), nullptr, makeSession("p2g"));
    cell.layoutIfNeeded();
    // The directory already holds the new name, but the remembered one is still shown until
    // reset() forgets it.
    QCOMPARE(cell.nameLabel()->text(), QStringLiteral("甲"));
    senders.reset();
    cell.setMsgCellValue(makeMessage("text", "第几条"), nullptr, makeSession("p2g"));
    cell.layoutIfNeeded();
    QCOMPARE(cell.nameLabel()->text(), QStringLiteral("甲改"));
    QCOMPARE(senders.directoryLookups(), before + 2);
}

void TestBubbleCells::systemRowsShowTheSystemIcon()
{
    MessageReceiveCell cell;
    cell.setMsgCellValue(makeMessage("text", "系统通知"), nullptr, makeSession("cmd", "/head/s1.png"));
    cell.layoutIfNeeded();
    QCOMPARE(cell.headImage()->image(), ImageNamed::image(QStringLiteral("system_message_icon")));
    // A radius of 20 is half of the 40-point side, which makes the icon a circle. The session also
    // has a picture here, and a "cmd" session must ignore it.
    QCOMPARE(cell.headImage()->cornerRadius(), 20.0);
    QVERIFY(!cell.nameLabel()->isVisibleTo(&cell));
    QCOMPARE(cell.bubbleImageView()->imageName(), QStringLiteral("message_left"));

    // The same cell reused for a person's chat gets the usual corners back.
    cell.setMsgCellValue(makeMessage("text", "你好"), nullptr, makeSession("p2p", "/head/s1.png"));
    cell.layoutIfNeeded();
    QCOMPARE(cell.headImage()->cornerRadius(), 8.0);
}

void TestBubbleCells::oneToOneRowsShowTheSessionPicture()
{
    // A relative session picture goes behind the file-engine address, whoever sent the row.
    MessageReceiveCell cell;
    Message message = makeMessage("text", "你好");
    // This id is in neither a session list nor the directory, so the green head can only come from
    // the session's picture.
    message.setSenderId(QStringLiteral("someone-else"));
    cell.setMsgCellValue(message, nullptr, makeSession("p2p", "/head/s1.png"));
    cell.layoutIfNeeded();
    QVERIFY(!cell.nameLabel()->isVisibleTo(&cell));
    QTRY_COMPARE(centreColor(cell.headImage()), QColor(0, 128, 0));
}

void TestBubbleCells::loaderFetchesOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("local file") << "file:///etc/hostname";
    QTest::newRow("other scheme") << "ftp://127.0.0.1/fe/pic/a.png";
    QTest::newRow("no scheme") << "/pic/a.png";
}

// A refused address is still answered: the callback runs with a null image, and nothing is
// downloaded.
void TestBubbleCells::loaderFetchesOnlyWebAddresses()
{
    QFETCH(QString, address);
    ImageLoader &loader = ImageLoader::sharedManager();
    const int downloads = loader.downloadCount();
    bool called = false;
    // Starts as a real 1 by 1 image, so a null result shows that the loader delivered one.
    QImage delivered(1, 1, QImage::Format_RGB32);
    loader.loadImage(address, [&](const QImage &image, bool) {
        called = true;
        delivered = image;
    });
    // No event loop runs in between, so the callback must have been called before loadImage()
    // returned.
    QVERIFY(called);
    QVERIFY(delivered.isNull());
    QCOMPARE(loader.downloadCount(), downloads);
}

// Creates the QApplication that the widgets need. The .moc file is included after it because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestBubbleCells)
#include "tst_bubblecells.moc"
