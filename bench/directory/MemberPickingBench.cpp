// The member picking: the member picker opening to its first paint, the unit
// chooser opening the unit of 2,000 people (its pinyin index included), and a
// keystroke in the member search, each beside the bare sqlite3 statements it runs.

#include "DirectoryBench.h"
#include "DirectoryFixture.h"

#include "data/store/MessageSession.h"
#include "data/store/MessageSessionDao.h"
#include "groups/SearchGrpMemberViewController.h"
#include "groups/selectMemberViewController.h"
#include "groups/selectTableViewController.h"
#include "platform/NavigationController.h"
#include "platform/SearchBar.h"
#include "platform/SideDrawerController.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/members/MemberSelection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

#include <sqlite3.h>

#include <cstdio>

namespace {
// The statements of the picking, as the store runs them.
const char *kByOrgType = "SELECT * from contacts where org_type=? and operate='U' ";
// Excludes TYPE "O", so a relation bucket yields people and not nodes.
const char *kByRelation = "SELECT * from contacts where ref_id=? and operate='U' and type <> 'O'";
// Joins one-to-one sessions to contacts by person id. A person has a row for each membership, and
// since the selected columns leave out PK_ID and REF_ID, "distinct" folds those rows into one.
const char *kRecent =
    "select distinct a.id,a.name ,a.prof_name,a.class_name,a.nj,b.sessionpic head_img,    a.sex,a.qp,a.type,a.dept,"
    "a.is_activated from contacts a ,messagesession b    where b.oppositeId= a.id and b.sessiontype='p2p'    and "
    "a.operate ='U' and a.name like ? ESCAPE '\\' ";
// Takes the unit and a name pattern; the pattern "%" returns the whole unit.
const char *kUnitRows = "SELECT * from contacts where REF_ID=? and OPERATE='U' and NAME like ? ESCAPE '\\'";
// Grouping by id lists a person once, however many units, buckets and groups hold a row for them.
const char *kSearch = "SELECT PK_ID,ID,NAME,HEAD_IMG,QP,REF_ID,TYPE,DEPT,ORG_TYPE from contacts where operate='U' "
                      "and name like ? ESCAPE '\\' group by id ";
// With the step of 97 used below, the last session is for person 199 * 97 = 19303, still under
// 20,000, so the 200 sessions belong to 200 different people.
constexpr int kRecentSessions = 200;

// Flushes pending events and repaints immediately, so the timed blocks end with the screen
// painted.
void settle(QWidget *window)
{
    QCoreApplication::sendPostedEvents();
    window->repaint();
}

// One-to-one sessions with people spread over the directory, for the recent contacts.
void addSessions()
{
    for (int k = 0; k < kRecentSessions; ++k) {
        // Must follow the fixture's id pattern, or the join in kRecent finds nobody. For k = 3
        // this is person 291, "u20100291".
        const QString id = QStringLiteral("u%1").arg(20100000 + (k * 97) % DirectoryFixture::kPeople);
        MessageSession session;
        // kRecent joins just the sessions of type "p2p".
        session.initWithData("p2p_" + id, "p2p", id, id, QStringLiteral("你好"), QStringLiteral("/head/s.png"), "1",
                             QDateTime::currentDateTime(), std::nullopt);
        MessageSessionDao::updateMessageSession(session);
    }
}

// The sessions are stored before a picker opens, so that its recent contacts have rows to show.
// The screens are then measured one after another on a stack whose two lowest entries, a plain
// controller and the drawer, stay in place throughout.
void run()
{
    using namespace DirectoryBench;
    addSessions();
    sqlite3 *db = openRaw();

    NavigationController main(new ViewController);
    main.resize(320, 568);
    auto *drawer = new SideDrawerController(new ViewController, new ViewController);
    main.pushViewController(drawer, false);
    // Registers the drawer as the current one while the screens run; it is cleared again at the
    // end of the function.
    MainDrawer::setCurrent(drawer);
    main.show();
    settle(&main);
    auto selection = MemberSelection::make();

    // 1. The member picker, to its first paint.
    QPointer<selectMemberViewController> picker;
    // Removes the screen above the two base entries and does nothing when there is none, as before
    // the first run. The top is remembered before the pop, since afterwards the drawer is on top.
    // The QPointer turns null if the pop itself deletes the screen, and deleting null has no
    // effect.
    const auto closeTop = [&] {
        if (main.viewControllers().size() > 2) {
            QPointer<ViewController> top = main.topViewController();
            main.popViewControllerAnimated(false);
            delete top.data();
        }
        settle(&main);
    };
    const double open = medianOfRuns(
        [&] {
            picker = new selectMemberViewController;
            // The selection and the mode are set before the push, so they are in place when the
            // screen first appears.
            picker->setSelectedContact(selection);
            picker->setCreateType(QStringLiteral("CREATECHAT"));
            main.pushViewController(picker, false);
            settle(&main);
        },
        closeTop);
    // closeTop runs before each timing and not after the last, so the final picker is still open
    // and can be asked for its sections.
    int sections = picker ? int(picker->alldata().size()) : 0;
    // The baseline adds up eleven statements: two by group type, one for the recent contacts and
    // one for each of the eight relation buckets.
    const double rawPicker = medianOfRuns([&] {
        rawQuery(db, kByOrgType, {"Group"});
        rawQuery(db, kByOrgType, {"Chat"});
        rawQuery(db, kRecent, {"%"});
        for (const auto &bucket : DirectoryFixture::relationBuckets())
            rawQuery(db, kByRelation, {bucket.first.toUtf8()});
    });
    char label[160];
    std::snprintf(label, sizeof label, "1. member picker open, %d sections, to the first paint", sections);
    print(label, open, "its bare sqlite3 queries", rawPicker, "goal <= 100 ms");
    closeTop();

    // 2. The unit chooser on the unit of 2,000 people, index included, to its first paint.
    Contact big;
    // Built by hand with the id and the name that the fixture gives to unit 0.
    big.setMID(DirectoryFixture::bigUnitId());
    big.setMNAME(QStringLiteral("单位0"));
    QPointer<selectTableViewController> chooser;
    const double openUnit = medianOfRuns(
        [&] {
            chooser = new selectTableViewController;
            chooser->setCurOrgContact(big);
            chooser->setSelectedContact(selection);
            chooser->setCreateType(QStringLiteral("CREATECHAT"));
            main.pushViewController(chooser, false);
            settle(&main);
        },
        closeTop);
    const QByteArray bigId = DirectoryFixture::bigUnitId().toUtf8();
    const double rawUnit = medianOfRuns([&] { rawQuery(db, kUnitRows, {bigId, "%"}); });
    // Read while the last chooser is still open; the null checks fall back to 0.
    std::snprintf(label, sizeof label, "2. unit chooser open, %d rows in %d sections, to the first paint",
                  chooser ? chooser->index().rowCount() : 0, chooser ? chooser->index().sectionCount() : 0);
    print(label, openUnit, "bare sqlite3 query of the unit's rows", rawUnit, "goal <= 100 ms");
    closeTop();

    // 3. Keystrokes in the member search: 100 different keys, each the whole text.
    auto *search = new SearchGrpMemberViewController;
    search->setSelectedContact(selection);
    search->setCreateType(QStringLiteral("CREATECHAT"));
    main.pushViewController(search, false);
    settle(&main);
    QStringList keys;
    const QStringList parts = DirectoryFixture::nameParts();
    // Single parts come first, then pairs: i = 57 gives parts[7] + parts[399 % 50 = 49], "赵宇". The
    // 50 parts yield exactly 100 different keys, so neither the target nor the list can change
    // without checking that the loop still ends.
    for (int i = 0; keys.size() < 100; ++i) {
        const QString key = i < parts.size() ? parts[i] : parts[i % parts.size()] + parts[(i * 7) % parts.size()];
        if (!keys.contains(key))
            keys.append(key);
    }
    QList<double> passes, rawPasses;
    int found = 0;
    for (int pass = 0; pass < kRuns; ++pass) {
        QList<double> strokes, rawStrokes;
        for (const QString &key : keys) {
            // One search screen serves all the strokes, so each key replaces the results of the
            // one before, and opening the screen is not counted.
            strokes.append(millisecondsOf([&] {
                emit search->searchgrpmeber()->textDidChange(key);
                settle(&main);
            }));
            const QByteArray like = "%" + key.toUtf8() + "%";
            // Rows are counted for the first key of the first pass alone, because the label names
            // that key. It is "王", the surname of every twentieth person, 1,000 in the fixture.
            rawStrokes.append(rawQuery(db, kSearch, {like}, pass == 0 && key == keys.first() ? &found : nullptr));
        }
        // The median is taken within a pass first and across the passes afterwards, for the screen
        // and the bare query alike, so the ratio compares like with like.
        passes.append(median(strokes));
        rawPasses.append(median(rawStrokes));
    }
    std::snprintf(label, sizeof label, "3. member search keystroke, median of 100 keys (\"%s\": %d rows)",
                  qPrintable(keys.first()), found);
    print(label, median(passes), "bare sqlite3 query", median(rawPasses), "goal <= 20 ms and ratio <= 1.5");
    closeTop();
    // The drawer belongs to this function's window, so the shared pointer is cleared before the
    // window goes out of scope.
    MainDrawer::setCurrent(nullptr);
    sqlite3_close(db);
}

// Order 40 places this after the sections at 10 and 20, so the sessions it stores are not there
// yet when those run.
const bool registered = DirectoryBench::add(40, "the member picking", &run);
}
