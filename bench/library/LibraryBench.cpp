// The prepared comments library of a long-serving inspector: 10,000
// comments in 400 folders (ten category folders of 39 section folders
// each).  Reading the whole tree as the library window shows it, and one
// AutoPaste look-up: a word's beginning searched through a category
// folder and all its subfolders; and the related-comments menus of a page
// whose folder holds 300 comments.
//
// The tables are made once in a temporary folder from the program's own
// schemas, whose description tags compare without letter case.

#include "PreparedFolders.h"
#include "PreparedInEditor.h"
#include "PreparedLibrary.h"
#include "TMData.h"
#include "TableSchemas.h"
#include "XbRecordEdit.h"

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// There are 10 category folders of 39 sections each. Comments is the number spread round-robin
// over every folder, apart from the 300 that the constructor adds to bigFolder.
constexpr int Categories = 10;
constexpr int SectionsPerCategory = 39;
constexpr int Comments = 10000;

// Index 2 is "Flashing", so every comment whose number n gives n % 20 == 2 begins with the prefix
// that the AutoPaste case searches for.
const char *const Words[] = {"Roof",   "repair", "Flashing", "gutter", "Chimney", "Siding", "window",
                             "Door",   "safety", "Wiring",   "outlet", "Furnace", "Filter", "drain",
                             "Heater", "valve",  "Vent",     "deck",   "Railing", "Stairs"};

// dir is declared before data, so the tables are destroyed before the temporary folder is removed.
struct Library
{
    QTemporaryDir dir;
    TMData data;
    QString categoryFolder; // the folder the look-up starts from
    QString bigFolder; // a folder of 300 comments

    Library()
    {
        TableSchemas::create(TableSchemas::preparedFolders(), dir.path());
        TableSchemas::create(TableSchemas::preparedComments(), dir.path());
        data.DSet_PrepFolders.setFolder(dir.path());
        data.DSet_PrepComments.setFolder(dir.path());
        data.OpenTable(data.DSet_PrepFolders, TMData::SharedOpen);
        data.OpenTable(data.DSet_PrepComments, TMData::SharedOpen);
        // This stays on only while the records are being written and is switched off again at the
        // end of the constructor.
        data.setFlushSuppressed(true);
        QStringList folderCodes;
        int next = 0;
        // next counts the folders from 1 and becomes each folder's Code. Every code is also
        // collected in folderCodes so the comments can be spread over all the folders later.
        auto addFolder = [&](const QString &parent, int nodeIndex) {
            XbTable &t = data.DSet_PrepFolders;
            const QString code = PreparedFolders::FormatIndex(++next, 5);
            // The fields are set between making the new-record edit and calling commit().
            XbRecordEdit record(t, XbRecordEdit::NewRecord);
            t.setText(QStringLiteral("ParentCode"), parent);
            t.setText(QStringLiteral("NodeIndex"), PreparedFolders::FormatIndex(nodeIndex, 4));
            t.setText(QStringLiteral("Code"), code);
            t.setText(QStringLiteral("Desc"), QStringLiteral("Folder %1").arg(next));
            t.setLogical(t.field(QStringLiteral("ReadOnly")), true);
            t.setLogical(t.field(QStringLiteral("AllowAdds")), true);
            t.setInteger(t.field(QStringLiteral("LMargin")), 3600);
            t.setInteger(t.field(QStringLiteral("RMargin")), 720);
            record.commit();
            folderCodes.append(code);
            return code;
        };
        for (int c = 0; c < Categories; ++c) {
            const QString category = addFolder(QStringLiteral("00000"), c);
            // The third category is the starting point for the look-up and the parent of
            // bigFolder.
            if (c == 2)
                categoryFolder = category;
            for (int s = 0; s < SectionsPerCategory; ++s)
                addFolder(category, s);
        }
        // Node index 39 places bigFolder after its category's 39 sections, which use 0 to 38.
        bigFolder = addFolder(categoryFolder, SectionsPerCategory);
        XbTable &t = data.DSet_PrepComments;
        for (int n = 0; n < 300; ++n) {
            XbRecordEdit record(t, XbRecordEdit::NewRecord);
            t.setText(QStringLiteral("FolderCode"), bigFolder);
            t.setText(QStringLiteral("NodeIndex"), PreparedFolders::FormatIndex(n, 4));
            // These codes continue after Comments, running from 10001 to 10300, so they never
            // clash with codes 1 to 10000 used below.
            t.setText(QStringLiteral("Code"), PreparedFolders::FormatIndex(Comments + n + 1, 5));
            t.setText(QStringLiteral("Desc"),
                      QLatin1String(Words[n % 20]) + QStringLiteral(" in a big folder %1").arg(n));
            t.setLogical(t.field(QStringLiteral("ReadOnly")), false);
            record.commit();
        }
        for (int n = 0; n < Comments; ++n) {
            XbRecordEdit record(t, XbRecordEdit::NewRecord);
            t.setText(QStringLiteral("FolderCode"), folderCodes.at(n % folderCodes.size()));
            // folderCodes holds 401 codes: 10 categories, 390 sections and bigFolder. For n = 405,
            // the comment goes to folder index 4 with node index 1.
            t.setText(QStringLiteral("NodeIndex"), PreparedFolders::FormatIndex(n / folderCodes.size(), 4));
            t.setText(QStringLiteral("Code"), PreparedFolders::FormatIndex(n + 1, 5));
            t.setText(QStringLiteral("Desc"),
                      QLatin1String(Words[n % 20]) + QStringLiteral(" finding %1").arg(n));
            t.setLogical(t.field(QStringLiteral("ReadOnly")), false);
            t.setMemo(t.field(QStringLiteral("Comment")),
                      "{\\rtf1 The finding, why it matters, whom to call.}");
            record.commit();
        }
        data.setFlushSuppressed(false);
    }
};

Library &library()
{
    // The library is built once on first use and shared by all three cases. Each case calls this
    // before its timing loop, so the building is never timed.
    static Library instance;
    return instance;
}

// The count is depth first: each subfolder adds one and then its own contents, and every folder
// adds its comment count.
void readTree(const PreparedLibrary &model, const QString &folder, int *nodes)
{
    for (const PreparedLibrary::Item &item : model.subfolders(folder)) {
        ++*nodes;
        readTree(model, item.code, nodes);
    }
    *nodes += int(model.comments(folder).size());
}

void BM_LoadWholeTree(benchmark::State &state)
{
    Library &lib = library();
    int nodes = 0;
    for (auto _ : state) {
        // A new model is made and reloaded in every iteration, so reading the tables is part of
        // the time.
        PreparedLibrary model(lib.data);
        model.reload();
        nodes = 0;
        readTree(model, QString(), &nodes);
        benchmark::DoNotOptimize(nodes);
    }
    // This reports the count from the last iteration, which is the same on every pass.
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_LoadWholeTree)->Unit(benchmark::kMillisecond);

void BM_AutoPasteLookUp(benchmark::State &state)
{
    Library &lib = library();
    PreparedLibrary model(lib.data);
    // The model is loaded once outside the loop, so only the look-up itself is timed.
    model.reload();
    int found = 0;
    for (auto _ : state) {
        found =
            int(model.commentsWithPrefix(model.descendantFolders(lib.categoryFolder), QStringLiteral("fla"))
                    .size());
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = found;
}
BENCHMARK(BM_AutoPasteLookUp)->Unit(benchmark::kMillisecond);

// The related-comments menus of a page whose folder holds 300 comments, the
// library read again first (as after the library window closed).
void BM_RelatedMenus(benchmark::State &state)
{
    Library &lib = library();
    PreparedLibrary model(lib.data);
    QWidget window;
    QMenu popup;
    QAction useRelated(QStringLiteral("Use Related Comment Item"));
    PreparedInEditor related(
        &model, [&lib] { return lib.bigFolder; }, &window);
    related.setMenus(&useRelated, &popup);
    for (auto _ : state) {
        model.reload();
        related.rebuildMenus();
        // No event loop runs during the benchmark, so objects queued for deferred deletion in this
        // iteration are deleted here instead of piling up.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["items"] = double(related.relatedMenu()->actions().size());
}
BENCHMARK(BM_RelatedMenus)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QApplication, not a QGuiApplication, because the related-menus case creates widgets and
    // menus.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
