// Chat benchmarks: opening a chat of 10,000 messages and one of 100,000, each beside
// the same SELECT through a bare sqlite3 statement; the refresh after one new message;
// scrolling the whole list one screenful at a time, and the memory the open chat adds.
// Each time is the median of five runs, offscreen. Prints figures only.
//
// bench_chat [PARTS]: PARTS lists the numbered parts to run ("1", "16", "45"); all by
// default. The fixture is built in any case.

#include "base/AppPaths.h"
#include "base/DatePlugins.h"
#include "base/NotificationCenter.h"
#include "base/SecretStore.h"
#include "bench/Measure.h"
#include "data/DataEngine.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageIntake.h"
#include "data/store/MessageSessionDao.h"
#include "messaging/MessageViewController.h"
#include "platform/DeviceMetrics.h"
#include "platform/NavigationController.h"
#include "platform/SideDrawerController.h"
#include "platform/TableView.h"
#include "shell/ShellRoutes.h"
#include "widgets/chat/BaseTableCell.h"
#include "widgets/screen/MainDrawer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr int kMessages = 10000;
constexpr int kLongMessages = 100000;
constexpr int kPublicMessages = 2000;
// An odd count, so the median is a figure that was really measured.
constexpr int kRuns = 5;
const QString kUser = QStringLiteral("bench01");
const QString kPeer = QStringLiteral("u20200001");
const QString kAccount = QStringLiteral("PUB_bench");
// Built from kPeer, which has to stay above it: constants of one file are initialised in the order
// they stand. The fixture and the openings use the same id.
const QString kSession = QStringLiteral("p2p_") + kPeer;
const QString kLongPeer = QStringLiteral("u20200002");
const QString kLongSession = QStringLiteral("p2p_") + kLongPeer;

// Takes the VmRSS line, which the kernel gives in kB: "VmRSS:  204800 kB" loses its six-character
// label, the first word is 204800, and the answer is 200.0. Where there is no /proc, the answer is
// 0.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

QString randomText(QRandomGenerator &rng)
{
    static const QString pool = QStringLiteral(
        "今天下午三点在图书馆开会请大家准时参加谢谢我们的课程设计进展顺利数据库接口文档需求分析明天交作业 hello world ok");
    // bounded(196) gives 0 to 195, so the length runs from 5 to 200.
    const int n = 5 + int(rng.bounded(196));
    QString text;
    text.reserve(n + 10);
    for (int i = 0; i < n; ++i)
        text += pool.at(int(rng.bounded(pool.size())));
    return text;
}

// Builds one message as the fixture stores it. The extra fields become a compact JSON text,
// because the message holds its other information as a string.
Message makeMessage(const QString &id, const QString &session, const QString &sender, const QString &receiver,
                    const QString &media, const QString &text, const QVariantMap &extra, const QDateTime &time)
{
    Message m;
    m.setMID(id);
    m.setSenderId(sender);
    m.setReceiverId(receiver);
    m.setMessageType(QStringLiteral("p2p"));
    m.setMediaType(media);
    m.setText(text);
    m.setMesSession_sess_id(session);
    if (media == QLatin1String("audio"))
        m.setLength(QStringLiteral("7"));
    // A copy, so that the flag added here does not show up in the caller's map.
    QVariantMap info = extra;
    info.insert(QStringLiteral("isremind"), QStringLiteral("1"));
    m.setOtherInfo(QString::fromUtf8(QJsonDocument::fromVariant(info).toJson(QJsonDocument::Compact)));
    m.setUpdate_time(time);
    return m;
}

// One person's chat of `count` messages: texts of 5 to 200 characters (a quarter with
// emoticons), a picture in ten, a voice clip in ten, mine or the peer's at random.
void writeChat(SqliteDatabase *db, const QString &session, const QString &peer, int count, quint32 seed,
               QDateTime &time)
{
    // A fixed seed makes the same chat on each start, which keeps figures of different starts
    // comparable. Adding, dropping or reordering a draw below changes all the messages after it.
    QRandomGenerator rng(seed);
    QStringList tokens;
    // Without an icon map the list stays empty and the texts stay plain; the emptiness test below
    // keeps the loop from picking out of an empty list.
    if (const auto map = BaseTableCell::getIconMap())
        tokens = map->keys();
    for (int i = 0; i < count; ++i) {
        const bool mine = rng.bounded(2) == 0;
        const int kind = int(rng.bounded(10)); // 0: picture, 1: voice, else text
        QString media = QStringLiteral("text");
        // Drawn for every kind, though a picture or a clip replaces it with a path; the draws
        // belong to the fixed sequence.
        QString text = randomText(rng);
        QVariantMap extra;
        if (kind == 0) {
            media = QStringLiteral("picture");
            text = QStringLiteral("/upload/pic_%1.png").arg(i);
            extra.insert(QStringLiteral("url"), text);
        } else if (kind == 1) {
            media = QStringLiteral("audio");
            text = QStringLiteral("/upload/audio_%1_iOS.aac").arg(i);
        } else if (rng.bounded(4) == 0 && !tokens.isEmpty()) {
            // A quarter of the texts carry emoticons.
            for (int t = 0, n = 1 + int(rng.bounded(3)); t < n; ++t)
                text.insert(int(rng.bounded(text.size() + 1)), tokens.at(int(rng.bounded(tokens.size()))));
        }
        if (mine)
            extra.insert(QStringLiteral("isSucceed"), QStringLiteral("true"));
        // The caller's clock moves on 5 to 124 seconds a message, so the order of time is the
        // order of writing. 10,000 messages span about a week, and the caller gets back the time
        // of the last one.
        time = time.addSecs(5 + rng.bounded(120));
        // The peer is part of the id, so the two chats, both counted from 0, do not share ids.
        MessageDao::writeMessageRow(db, makeMessage(QStringLiteral("%1_m%2").arg(peer).arg(i), session,
                                                    mine ? kUser : peer, mine ? peer : kUser, media, text, extra,
                                                    time));
    }
    MessageSession row;
    // The session row carries the time of the last message. Screen::open needs this row: it
    // dereferences the result of the session query without a test.
    row.initWithData(session, QStringLiteral("p2p"), peer, QStringLiteral("马骏"), QStringLiteral("你好"), QString(),
                     QStringLiteral("1"), time, std::nullopt);
    MessageSessionDao::writeSessionRow(db, row);
}

// Fills the database that all parts measure: the short chat and a public account's messages in one
// transaction, then the long chat. The tables are created before the first row is written.
void buildFixture()
{
    DateBaseHelper::Database db = DateBaseHelper::openDateBase();
    MessageDao::checkTableCreatedInDb(db.get());
    MessageSessionDao::checkTableCreatedInDb(db.get());
    // One transaction for some 12,000 rows: outside it, each insert would be committed on its own,
    // which is far slower.
    db->beginTransaction();
    QDateTime time(QDate(2024, 3, 1), QTime(8, 0), Qt::LocalTime);
    writeChat(db.get(), kSession, kPeer, kMessages, 20240902, time);
    // No part opens this account's chat. Its messages go through the same writer as the measured
    // chats, so the queries have other sessions' rows to leave out.
    for (int i = 0; i < kPublicMessages; ++i) {
        QVariantMap extra;
        QString media;
        // The three kinds take turns. A news message has 1 + i % 4 articles: i = 0, 3, 6 and 9
        // give 1, 4, 3 and 2, so all four sizes occur.
        switch (i % 3) {
        case 0: {
            media = QStringLiteral("news");
            QVariantList articles;
            for (int a = 0, n = 1 + i % 4; a < n; ++a)
                articles.append(QVariantMap{{"Title", QStringLiteral("新闻%1-%2").arg(i).arg(a)},
                                            {"PicUrl", "/news/p.png"}, {"Url", "/news/a.html"}});
            extra.insert(QStringLiteral("news"), QVariantMap{{"Articles", articles}});
            break;
        }
        case 1:
            media = QStringLiteral("url");
            extra.insert(QStringLiteral("url"), QVariantMap{{"url", "/news/a.html"},
                                                            {"title", QStringLiteral("链接标题%1，关于本学期的安排").arg(i)}});
            break;
        default:
            media = QStringLiteral("sign");
            extra.insert(QStringLiteral("insCode"), QStringLiteral("MASS_%1").arg(i));
            break;
        }
        time = time.addSecs(60);
        MessageDao::writeMessageRow(db.get(),
                                    makeMessage(QStringLiteral("p%1").arg(i), QStringLiteral("p2p_") + kAccount, kAccount,
                                                kUser, media, QStringLiteral("请签收第%1号通知").arg(i), extra, time));
    }
    MessageSession account;
    account.initWithData(QStringLiteral("p2p_") + kAccount, QStringLiteral("p2p"), kAccount, QStringLiteral("通知"),
                         QStringLiteral("news"), QString(), QStringLiteral("1"), time, std::nullopt);
    MessageSessionDao::writeSessionRow(db.get(), account);
    db->commit();
    // The long chat in transactions of its own, so that the journal stays small.
    db->beginTransaction();
    // Starts four years before the short chat. Even at 124 seconds a message it ends within 144
    // days, so the two chats do not overlap in time.
    QDateTime longTime(QDate(2020, 3, 1), QTime(8, 0), Qt::LocalTime);
    writeChat(db.get(), kLongSession, kLongPeer, kLongMessages, 20240903, longTime);
    db->commit();
}

// Every row of the session, every column read as stored: what any opening must read at least.
double bareRead(const QString &sessionId, int expected)
{
    sqlite3 *db = nullptr;
    // A connection of its own, so the read gets nothing from the application's page cache. Opening
    // it is not timed; preparing, stepping and finalizing are.
    sqlite3_open_v2(DateBaseHelper::databasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT * from message where mesSesion_sess_id=? order by UPDATE_TIME asc", -1, &stmt,
                       nullptr);
    const QByteArray session = sessionId.toUtf8();
    // SQLITE_STATIC means that SQLite keeps the pointer and makes no copy, so the byte array must
    // live until the statement is finalized.
    sqlite3_bind_text(stmt, 1, session.constData(), int(session.size()), SQLITE_STATIC);
    size_t bytes = 0;
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) {
            // Text first, then the byte count: sqlite3_column_bytes then gives the length of the
            // UTF-8 text just fetched. The sum also shows that the columns were really read.
            sqlite3_column_text(stmt, c);
            bytes += size_t(sqlite3_column_bytes(stmt, c));
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    const double ms = timer.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    // Only too few rows are reported. More are normal during the refresh runs, each of which adds
    // a message to the chat.
    if (rows < expected || bytes == 0)
        std::printf("  [bare read found %d rows]\n", rows);
    return ms;
}

// The window in which the chats are opened. It is built once and reused, so an opening's time
// holds the chat alone and not the frame around it. Each open is paired with a close before the
// next one.
struct Screen
{
    Screen()
    {
        drawer = new SideDrawerController(new ViewController, new ViewController);
        nav = new NavigationController(drawer);
        // The window's size decides how many rows make a screenful, and so the scrolling figures.
        nav->resize(DeviceMetrics::screenSize().toSize());
        nav->show();
        MainDrawer::setCurrent(drawer);
        // Handles the events of the first show now, so that they do not fall into the first
        // measured opening.
        QCoreApplication::processEvents();
    }
    ~Screen() { delete nav; }
    MessageViewController *open(const QString &sessionId = kSession)
    {
        auto *chat = new MessageViewController;
        chat->setSession(*MessageSessionDao::queryMsgSessionById(sessionId));
        // Pushed without animation, so the time holds no transition.
        nav->pushViewController(chat, false);
        QCoreApplication::processEvents();
        // repaint paints before it returns, where update would only ask for it; this puts the
        // first frame inside the caller's timing.
        nav->repaint();
        return chat;
    }
    void close()
    {
        nav->popToRootViewControllerAnimated(false);
        // Outside a running event loop, processEvents may leave deleteLater requests waiting.
        // Sending them by type lets a chat released that way go now, before it weighs on the next
        // run's time and memory.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    NavigationController *nav;
    SideDrawerController *drawer;
};

// Opens the chat five times beside the bare read of its rows; answers the medians.
struct Opening
{
    double openMs = 0;
    double bareMs = 0;
    // This and the row count come from the last run; only the times are medians.
    bool atEnd = false;
    int rows = 0;
};

Opening measureOpening(Screen &screen, const QString &sessionId, int expected)
{
    QList<double> opening, bare;
    Opening result;
    QElapsedTimer timer;
    for (int run = 0; run < kRuns; ++run) {
        // Bare read and opening alternate, so a slow spell of the machine touches both. The bare
        // read goes first and leaves the file's pages in the system's cache for the opening.
        bare.append(bareRead(sessionId, expected));
        timer.restart();
        MessageViewController *chat = screen.open(sessionId);
        opening.append(timer.nsecsElapsed() / 1e6);
        TableView *table = chat->messageTableview();
        result.rows = table->numberOfRowsInSection(0);
        // At its end, the last row shown at the bottom of the list.
        const qreal lastBottom = table->rectForRowAtIndexPath({0, result.rows - 1}).bottom();
        // The view's lower edge in the coordinates of the content: a table 600 high at offset
        // 49,400 ends at 50,000, where the last row must end too, to within one pixel.
        const qreal viewBottom = table->contentOffset().y() + table->height();
        result.atEnd = table->contentOffset().y() == table->maximumContentOffset().y()
                       && std::abs(lastBottom - viewBottom) < 1
                       && table->cellForRowAtIndexPath({0, result.rows - 1}) != nullptr;
        // Closing is not timed: the opening's time was taken above, and the timer restarts in the
        // next run.
        screen.close();
    }
    result.openMs = median(opening);
    result.bareMs = median(bare);
    return result;
}

// Prints the medians and their ratio: 120 ms beside 80 ms gives 1.50. The row count must match
// exactly, so the short chat has to be measured before the refresh part adds its five messages.
void printOpening(const char *part, int messages, const Opening &o)
{
    std::printf("%s opening the chat of %d messages, to its first painted frame: %.1f ms; the bare SELECT of its "
                "rows: %.1f ms; opening / bare = %.2f (goal <= 2)%s\n",
                part, messages, o.openMs, o.bareMs, o.openMs / o.bareMs,
                o.atEnd && o.rows == messages ? "" : " [not all rows, or not at the end]");
}
} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is made, which picks its platform as it starts. A platform already
    // named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray parts = argc > 1 ? QByteArray(argv[1]) : QByteArray("123456");
    const auto wants = [&parts](char part) { return parts.contains(part); };
    // No campus server here: the word-list request of each opening fails quietly.
    QLoggingCategory::setFilterRules(QStringLiteral("xingyuan.*.debug=false\nxingyuan.*.info=false\n"
                                                    "xingyuan.data.server.warning=false"));
    // The fixture goes into a temporary folder, so the user's own data stays untouched; the folder
    // is removed when main returns. It has to be set before buildFixture opens the database.
    QTemporaryDir dir;
    AppPaths::setDataFolder(dir.path());
    SecretStore::instance().setKeychainEnabled(false);
    ShellRoutes::install(); // the hooks and the routes, as the application has them
    // The same id that the fixture writes as the sender of my messages and the receiver of the
    // others.
    DataEngine::getInstance()->setUserId(kUser);

    QElapsedTimer timer;
    timer.start();
    buildFixture();
    std::printf("fixture: %d messages in one chat, %d in another, %d in a public account's, built in %.0f ms\n",
                kMessages, kLongMessages, kPublicMessages, timer.nsecsElapsed() / 1e6);

    // Declared after the application and the folder, so it is destroyed before both: widgets must
    // not outlive QApplication.
    Screen screen;
    // 5. The memory the first opening adds (fonts, pictures and caches included); it
    // also warms up what any later opening finds ready.
    const double beforeFirst = residentMb();
    screen.open();
    // Read while the chat is still open. The starting figure was taken after the fixture and the
    // empty window were made, so neither counts.
    const double firstResident = residentMb() - beforeFirst;
    screen.close();

    // 1. Opening, beside the bare read of the same rows.
    if (wants('1'))
        printOpening("1.", kMessages, measureOpening(screen, kSession, kMessages));

    // 2. Refresh, beside 3. the bare read.
    if (wants('2') || wants('3')) {
        QList<double> refresh, bare;
        // One chat stays open through all five runs, since a refresh is measured on a chat already
        // shown.
        MessageViewController *chat = screen.open();
        bool reloaded = false;
        QObject::connect(chat, &MessageViewController::messagesReloaded, [&reloaded] { reloaded = true; });
        QDateTime last = chat->msgList().last().update_time().value_or(QDateTime::currentDateTime());
        for (int run = 0; run < kRuns; ++run) {
            bare.append(bareRead(kSession, kMessages));
            // Ten seconds after the newest message, so the new one sorts to the end, where the
            // chat should scroll.
            last = last.addSecs(10);
            const QVariantMap content{{"messageType", "p2p"}, {"mediaType", "text"}, {"senderId", kPeer},
                                      {"receiverId", kUser}, {"text", QStringLiteral("新消息 ${微笑}")}};
            const QVariantMap record{{"id", QStringLiteral("new%1").arg(run)},
                                     {"update_time", DatePlugins::stringFromDateDB(last)},
                                     {"content", content}};
            // Reset before the post, because the reload may already be signalled while the post
            // runs; resetting later could wipe out that signal.
            reloaded = false;
            timer.restart();
            // The timed span begins with storing the record. The broadcast then carries the stored
            // message's id, or an empty text when nothing was stored.
            const std::optional<Message> stored = MessageIntake::updateDBWithSQLiteStatement(record);
            NotificationCenter::defaultCenter().post(DataEngine::getInstance()->msgBroadcastName(),
                                                     QVariantMap{{"messageId", stored ? *stored->mID() : QString()}});
            // The loop ends when messagesReloaded sets the flag and has no time limit, so the
            // broadcast has to lead to a reload of the open chat.
            while (!reloaded)
                QCoreApplication::processEvents();
            screen.nav->repaint();
            refresh.append(timer.nsecsElapsed() / 1e6);
        }
        // Read before the close, after which the chat may no longer be used.
        const bool atEnd = chat->messageTableview()->contentOffset().y()
                           == chat->messageTableview()->maximumContentOffset().y();
        screen.close();
        const double refreshMs = median(refresh), bareMs = median(bare);
        std::printf("2. refresh after one new message (read, update, scroll to the end%s, paint): %.1f ms "
                    "(goal <= 50 and <= 3 x bare)\n",
                    atEnd ? "" : " [not at the end]", refreshMs);
        std::printf("3. the same SELECT through a bare sqlite3 statement: %.1f ms; refresh / bare = %.2f (goal <= 3)\n",
                    bareMs, refreshMs / bareMs);
    }

    // 4. Scrolling: each run on a freshly opened chat, whose rows are laid out as they come.
    if (wants('4') || wants('5')) {
        QList<double> perScreen;
        int screens = 0;
        // The highest figure of the five runs, counted from the same start as the first opening's.
        double residentAfterScroll = 0;
        for (int run = 0; run < kRuns; ++run) {
            MessageViewController *c = screen.open();
            TableView *table = c->messageTableview();
            screens = 0;
            timer.restart();
            // The limit is asked anew on each pass, as it can change while rows are laid out. With
            // a height of 600 and a largest offset of 1500, the offsets are 0, 600, 1200 and 1500:
            // the last step is cut to the end, and four screenfuls count. A list that fits the
            // window counts as one.
            for (qreal y = 0;; y += table->height()) {
                table->setContentOffset(QPointF(0, std::min(y, table->maximumContentOffset().y())));
                table->repaint();
                ++screens;
                if (y >= table->maximumContentOffset().y())
                    break;
            }
            // The run's average per screenful; the printed figure is the median of these averages,
            // so a single slow screenful does not show by itself.
            perScreen.append(timer.nsecsElapsed() / 1e6 / screens);
            // Sampled before the close, while the rows laid out by the scrolling are still held.
            residentAfterScroll = std::max(residentAfterScroll, residentMb() - beforeFirst);
            screen.close();
        }
        std::printf("4. scrolling the whole list, %d screenfuls: %.2f ms per screenful (goal <= 16)\n", screens,
                    median(perScreen));
        std::printf("5. resident memory added by the open chat: %.1f MB at its first opening; %.1f MB after "
                    "scrolling through it (goal <= 30)\n",
                    firstResident, residentAfterScroll);
    }

    // 6. Opening the long chat, last: its rows would count in the memory of 5.
    if (wants('6'))
        printOpening("6.", kLongMessages, measureOpening(screen, kLongSession, kLongMessages));
    // The goals are only printed: a missed one, or a note in brackets, does not change the exit
    // status.
    return 0;
}
