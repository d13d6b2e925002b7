// The address-book tab and its search: the tab's refresh with every section expanded,
// the tab's first paint, and a keystroke of the local people and group search.

#include "DirectoryBench.h"
#include "DirectoryFixture.h"

#include "contacts/ABookViewController.h"
#include "contacts/SearchGroupViewController.h"
#include "platform/NavigationController.h"
#include "platform/SearchBar.h"
#include "platform/TableView.h"

#include <QCoreApplication>
#include <QPointer>

#include <sqlite3.h>

#include <cstdio>

namespace {
// The tab's one read of the relation lists and the tile counts, as the store runs it.
const char *kTabRows = "SELECT * from contacts where operate='U' and ((ref_id in (?,?,?,?,?,?,?,?) and type <> 'O') "
                       "or org_type in (?,?))";
// The search's read of one keystroke.
const char *kSearchRows = "SELECT *,count(distinct id) from contacts where operate='U' and name like ? ESCAPE '\\' "
                          "group by id ";

// The order of the list is the order of the placeholders in kTabRows: eight relation keys for
// ref_id, then "Group" and "Chat" for org_type. A relation key more or less would shift the last
// two into the wrong condition, so the statement has to change together with relationKeys().
QList<QByteArray> tabArgs()
{
    QList<QByteArray> args;
    for (const QString &key : ABookViewController::relationKeys())
        args.append(key.toUtf8());
    args << "Group" << "Chat";
    return args;
}

// Delivers the queued events, such as layout requests, and then paints at once instead of waiting
// for the event loop. Called inside a timed block, it makes the figure include the painting.
void settle(QWidget *window)
{
    QCoreApplication::sendPostedEvents();
    window->repaint();
}

// The first paint is measured before the refresh, although it is printed second, because the
// refresh reuses the tab that the last first-paint run leaves open.
void run()
{
    using namespace DirectoryBench;
    sqlite3 *db = openRaw();
    const QList<QByteArray> args = tabArgs();

    // 2. The tab's first paint: made, shown, painted.
    NavigationController main;
    main.resize(320, 568);
    main.show();
    // Becomes null when the tab is deleted, and is null before the first run, which is how the
    // preparation step knows whether there is a tab to remove.
    QPointer<ABookViewController> tab;
    const double firstPaint = medianOfRuns(
        [&] {
            tab = new ABookViewController;
            main.setViewControllers({tab.data()}, false);
            settle(&main);
        },
        [&] {
            // The old tab is taken off the stack before it is deleted, so the controller is not
            // left holding it. This happens in the untimed step, so tearing down does not count as
            // first paint.
            if (tab) {
                main.setViewControllers({new ViewController}, false);
                delete tab.data();
            }
            settle(&main);
        });
    int tabRows = 0;
    const double rawTab = medianOfRuns([&] { rawQuery(db, kTabRows, args, &tabRows); });

    // 1. The refresh with every section expanded (the counsellor's students never list rows).
    for (int s = 0; s < tab->alldata().size(); ++s)
        if (tab->alldata()[s].CellKey != QLatin1String("InstruStudent"))
            tab->doButton(ABookViewController::kHeaderButtonTagBase + s);
    // Lets the expansions take effect before the rows are counted and the refresh is timed.
    settle(&main);
    int listed = 0;
    for (int s = 0; s < tab->frequentlyTable()->numberOfSections(); ++s)
        listed += tab->frequentlyTable()->numberOfRowsInSection(s);
    const double refresh = medianOfRuns([&] {
        tab->refreshTableView();
        settle(&main);
    });
    // One is subtracted for the "InstruStudent" section, which the loop above leaves collapsed.
    char label[200];
    std::snprintf(label, sizeof label, "1. tab refreshTableView, %d sections expanded (%d rows listed), painted",
                  int(tab->alldata().size()) - 1, listed);
    print(label, refresh, "bare sqlite3 query of the tab's rows", rawTab, "goal <= 50 ms");
    std::snprintf(label, sizeof label, "2. tab first paint (%d rows read, groups %d, discussion groups %d)", tabRows,
                  int(tab->groupdata().size()), int(tab->chatdata().size()));
    print(label, firstPaint, "bare sqlite3 query of the tab's rows", rawTab, "goal <= 100 ms");

    // 3. Keystrokes of the local search: 100 different keys, each the whole text.
    auto *search = new SearchGroupViewController;
    main.pushViewController(search, false);
    settle(&main);
    QStringList keys;
    const QStringList parts = DirectoryFixture::nameParts();
    // The first 50 keys are the single name parts, and the next 50 are pairs: i = 51 gives
    // parts[1] + parts[357 % 50 = 7], "李赵". From i = 100 the pairs repeat, so with these 50 parts
    // the loop can reach 100 keys but no more. A higher target would never end.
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
            // The signal is emitted directly, so a stroke covers the screen's reaction and its
            // painting but no keyboard handling.
            strokes.append(millisecondsOf([&] {
                emit search->searchbar()->textDidChange(key);
                settle(&main);
            }));
            // Matches the key anywhere in the name. The keys are plain Chinese characters, so
            // there is no % or _ in them to escape.
            const QByteArray like = "%" + key.toUtf8() + "%";
            int rows = 0;
            rawStrokes.append(rawQuery(db, kSearchRows, {like}, &rows));
            // Counted in the first pass only, since the later passes repeat the same keys and
            // would multiply the total by five.
            found += pass == 0 ? rows : 0;
        }
        // Each pass is reduced to the median of its 100 strokes, and the printed figure is the
        // median of the five passes, so a few slow strokes do not move it.
        passes.append(median(strokes));
        rawPasses.append(median(rawStrokes));
    }
    std::snprintf(label, sizeof label, "3. search keystroke, median of 100 keys (%d rows found in all)", found);
    print(label, median(passes), "bare sqlite3 LIKE query", median(rawPasses), "goal <= 20 ms and ratio <= 1.5");
    main.setViewControllers({new ViewController}, false);
    settle(&main);
    sqlite3_close(db);
}

// The initialiser registers the section during static initialisation. Order 10 places it ahead of
// the sections at 20 and 40.
const bool registered = DirectoryBench::add(10, "address-book tab and search", &run);
}
