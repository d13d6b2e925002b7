// Member picking by unit: the drawer pane's refresh over every unit, opening the
// unit of 2,000 people to its first paint, and a keystroke in its name filter.

#include "DirectoryBench.h"
#include "DirectoryFixture.h"

#include "contacts/AddressBookLeftViewController.h"
#include "contacts/AddressBookViewController.h"
#include "platform/NavigationController.h"
#include "platform/SearchBar.h"
#include "platform/SideDrawerController.h"

#include <QCoreApplication>
#include <QPointer>

#include <sqlite3.h>

#include <cstdio>

namespace {
// The pane's query, as the store runs it.
const char *kUnitsWithCounts =
    "select t1.id,t1.name,t1.pk_id,t2.count from contacts t1 , (select ref_id,count(*) count from contacts where "
    "type <> 'O' and operate='U'  group by ref_id) t2 where t1.id = t2.ref_id and t1.type = 'O' and "
    "t1.operate='U' order by  (case t1.ref_id when 'virtual' then 'z98' when 'usergrp' then 'z99' when 'msr' "
    "then  'zz9' when 'friend' then 'a01' else t1.ref_id end) ";
// Serves two baselines: with "%" it reads the whole unit, and with a key between percent signs it
// does what the name filter asks for.
const char *kUnitRows = "SELECT * from contacts where REF_ID=? and OPERATE='U' and NAME like ? ESCAPE '\\'";

// Handles the posted events first, so that the repaint shows the new layout, and paints before
// returning so the cost falls inside the timing.
void settle(QWidget *window)
{
    QCoreApplication::sendPostedEvents();
    window->repaint();
}

// Measures the pane in a drawer that stays open below, then puts picking drawers on top of it. The
// last of those is kept for the keystrokes, so the three parts must stay in this order.
void run()
{
    using namespace DirectoryBench;
    sqlite3 *db = openRaw();

    // 1. The pane's refresh in the main drawer, its view built.
    NavigationController main;
    main.resize(320, 568);
    auto *pane = new AddressBookLeftViewController;
    auto *drawer = new SideDrawerController(pane, new ViewController);
    drawer->setCanMove(true);
    main.pushViewController(drawer, false);
    main.show();
    // The drawer is opened and painted before the timing starts, so the refresh works on a visible
    // pane and building the view is not counted.
    drawer->open();
    settle(&main);
    int units = 0;
    const double refresh = medianOfRuns([&] {
        pane->refreshOrgData();
        settle(&main);
    });
    // The join keeps nodes that have people directly below them. From the fixture's rows that is
    // 400 units and 80 groups, 480 in all; the root "xyu" drops out because its children are nodes
    // themselves.
    const double rawUnits = medianOfRuns([&] { rawQuery(db, kUnitsWithCounts, {}, &units); });
    char label[160];
    std::snprintf(label, sizeof label, "1. pane refrshOrgData, %d units listed", int(pane->orglist().size()));
    print(label, refresh, "bare sqlite3 query", rawUnits, "goal <= 50 ms");

    // 2. A member-picking drawer opening on the unit of 2,000 people, to its first paint.
    QPointer<SideDrawerController> picker;
    QPointer<AddressBookViewController> screen;
    // Used as the untimed step before each opening and once more at the end. The picker is null
    // before the first run, so that call just settles the window. Later calls pop the drawer
    // before deleting it, so the stack does not keep a deleted controller.
    const auto close = [&] {
        if (picker) {
            main.popViewControllerAnimated(false);
            delete picker.data();
        }
        settle(&main);
    };
    const double open = medianOfRuns(
        [&] {
            // The pane and the screen are both switched to group creation before they are shown.
            // No unit is passed in here; the fixture's load() has set "USER_ORGID" to the big
            // unit.
            auto *createPane = new AddressBookLeftViewController;
            createPane->setIsCreateGroup(true);
            screen = new AddressBookViewController;
            screen->setIsCreateGroup(true);
            picker = new SideDrawerController(createPane, screen);
            picker->setCanMove(true);
            main.pushViewController(picker, false);
            settle(&main);
        },
        close);
    int people = 0;
    const QByteArray big = DirectoryFixture::bigUnitId().toUtf8();
    const double rawOpen = medianOfRuns([&] { rawQuery(db, kUnitRows, {big, "%"}, &people); });
    // The last screen is still open at this point, so its index can be read for the label.
    std::snprintf(label, sizeof label, "2. unit screen open, %d rows in %d sections, to the first paint",
                  screen ? screen->index().rowCount() : 0, screen ? screen->index().sectionCount() : 0);
    print(label, open, "bare sqlite3 query of the unit's rows", rawOpen, "goal <= 100 ms");

    // 3. Keystrokes in the filter of that unit: 100 different keys, each the whole text.
    QStringList keys;
    const QStringList parts = DirectoryFixture::nameParts();
    // After the 50 single parts come pairs such as i = 52, parts[2] + parts[364 % 50 = 14], "张吴"
    // being the pattern of two surnames when both positions fall below 20. The pairs repeat from i
    // = 100, which makes 100 the largest number of keys this loop can collect.
    for (int i = 0; keys.size() < 100; ++i) {
        const QString key = i < parts.size() ? parts[i] : parts[i % parts.size()] + parts[(i * 7) % parts.size()];
        if (!keys.contains(key))
            keys.append(key);
    }
    QList<double> passes, rawPasses;
    for (int pass = 0; pass < kRuns; ++pass) {
        QList<double> strokes, rawStrokes;
        for (const QString &key : keys) {
            // Works on the screen left by the last opening run, so close() must not be called
            // before this loop is done.
            strokes.append(millisecondsOf([&] {
                emit screen->searchBar()->textDidChange(key);
                settle(&main);
            }));
            const QByteArray like = "%" + key.toUtf8() + "%";
            // The baseline is limited to the big unit too, so it reads the same rows as the filter
            // and not the whole directory.
            rawStrokes.append(rawQuery(db, kUnitRows, {big, like}));
        }
        passes.append(median(strokes));
        rawPasses.append(median(rawStrokes));
    }
    print("3. filter keystroke, median of 100 keys", median(passes), "bare sqlite3 LIKE query", median(rawPasses),
          "goal <= 20 ms");
    // Removes the last picking drawer while the window that shows it still exists.
    close();
    sqlite3_close(db);
}

// Order 20 puts this section between the address-book tab at 10 and the member picking at 40.
const bool registered = DirectoryBench::add(20, "member picking by unit", &run);
}
