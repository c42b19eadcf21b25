// The main window over a database of 20,000 reports: opening a report
// until its client page shows, moving between 50 pages of the tree, opening
// Inspection Reports and typing a six-letter street into its look-up; and a
// section comment of twenty pages with tables and 30 pictures typed into,
// entered and left.
//
// Runs on Qt's offscreen platform in a private profile below a temporary
// folder; the real home folder is never touched.

#include "CommentPages.h"
#include "Inspectors.h"
#include "ReportCatalogue.h"
#include "ReportNumbers.h"
#include "ReportSession.h"
#include "RichTextEdit.h"
#include "TFPropInspMain.h"
#include "TFReportFolders.h"
#include "TMData.h"
#include "Workspace.h"
#include "XbRecordEdit.h"

#include "BenchHome.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

namespace {

constexpr int Reports = 20000;
// The one report whose FndCmt memo holds the long comment; showLongComment opens it.
constexpr int LongCommentReport = 43;

// Twenty pages of a comment: paragraphs of findings, a table every few
// paragraphs, 30 photographs of 320 x 240 pixels.
QByteArray longComment()
{
    // One photo is drawn and encoded once, and the same hex picture is inserted all 30 times.
    QImage photo(320, 240, QImage::Format_RGB32);
    photo.fill(QColor(0x6a, 0x8c, 0xa8));
    // The temporary painter is destroyed at the end of this statement, which ends painting before
    // the image is saved.
    QPainter(&photo).fillRect(40, 60, 200, 120, QColor(0xc8, 0x9a, 0x50));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG", 80);
    const QByteArray picture =
        "{\\pict\\jpegblip\\picw320\\pich240\\picwgoal2880\\pichgoal2160 " + jpeg.toHex() + "}";
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}{\\f1 Wingdings;}}\\f0\\fs20 ";
    // 600 findings; tables at i = 7, 37, ..., 587 give 20 tables of four rows, and pictures at i =
    // 3, 23, ..., 583 give 30.
    for (int i = 0; i < 600; ++i) {
        rtf += "Item " + QByteArray::number(i)
            + ": the flashing at the chimney is loose and lets water in; {\\f1\\'a8} repair it before "
              "the next rain and look at the decking below.\\par ";
        if (i % 30 == 7) {
            for (int row = 0; row < 4; ++row)
                rtf += "\\trowd\\cellx3000\\cellx6000\\cellx9000 Room " + QByteArray::number(row)
                    + "\\cell Wall\\cell Ceiling\\cell\\row ";
        }
        if (i % 20 == 3)
            rtf += picture + "\\par ";
    }
    return rtf + "}";
}

// Owns the temporary folder, the data module and the main window for every benchmark; construction
// saves an inspector, starts the window, waits for its startup and fills the reports table, all
// before any timed loop.
struct Database
{
    QTemporaryDir dir;
    TMData data;
    std::unique_ptr<TFPropInspMain> window;

    Database()
    {
        Folders::Sources sources;
        sources.executableDir = dir.filePath(QStringLiteral("program"));
        sources.shellAppData = dir.filePath(QStringLiteral("appdata"));
        // The personal folder is set here too, so it also lies inside the temporary folder.
        sources.personalFolder = dir.filePath(QStringLiteral("docs"));
        QDir().mkpath(sources.executableDir);
        QFile::copy(QStringLiteral(CPI_BIN_DIR "/VirginDatabase.zip"),
                    sources.executableDir + QLatin1String("/VirginDatabase.zip"));
        // Runs before the window exists, so the saved inspector and its settings value are in
        // place when the window starts.
        chooseInspector(sources);

        window = std::make_unique<TFPropInspMain>();
        // The window is given this Database's data module, the same one fill later writes to.
        window->setDataModule(&data);
        window->setFolderSources(sources);
        // With no report yet the start opens Inspection Reports; cancel it.
        QTimer dismiss;
        // Every 10 ms, rejects the report dialog if it is the active modal widget; the timer is
        // local and stops when the constructor returns.
        QObject::connect(&dismiss, &QTimer::timeout, [] {
            if (auto *reports = qobject_cast<TFReportFolders *>(QApplication::activeModalWidget()))
                reports->reject();
        });
        dismiss.start(10);
        window->show();
        // Spins the event loop with 5 ms sleeps until the window reports its startup done; the
        // timer above only fires inside this loop.
        while (!window->isStartupFinished()) {
            QApplication::processEvents();
            QThread::msleep(5);
        }
        fill();
    }

    void chooseInspector(const Folders::Sources &sources)
    {
        const Folders folders = Folders::resolve(sources);
        QString problem;
        Inspectors::PrepareSharedDatabase(folders, &problem);
        TMData scratch;
        scratch.setFolders(folders);
        scratch.PointTablesAtInspector();
        Inspectors inspectors(&scratch);
        InspectorDetails ann;
        ann.firstName = QStringLiteral("Ann");
        ann.lastName = QStringLiteral("Lee");
        const QString code = inspectors.saveInspector(QString(), ann, Inspectors::WriteCertifications);
        QSettings(QSettings::NativeFormat, QSettings::UserScope,
                  QStringLiteral("Corvane Computer Solutions, Inc."), QStringLiteral("CorvanePI3"))
            .setValue(QStringLiteral("Notes/Current Inspector"), code);
    }

    QString number(int i) const
    {
        return ReportNumbers::PadReportNumber(QStringLiteral("R%1").arg(i, 6, 10, QLatin1Char('0')),
                                              data.ReportNumberWidth());
    }

    void fill()
    {
        XbTable &t = data.DSet_PropDB;
        t.setFlushPolicy(XbTable::FlushOnRequest);
        // Field indexes are looked up once, not per record.
        const int no = t.field(QStringLiteral("ReportNo"));
        const int first = t.field(QStringLiteral("CFName"));
        const int last = t.field(QStringLiteral("CLName"));
        const int street = t.field(QStringLiteral("PAdr1Name"));
        const int city = t.field(QStringLiteral("PCity"));
        const int state = t.field(QStringLiteral("PState"));
        const int notes = t.field(QStringLiteral("CNotes"));
        for (int i = 0; i < Reports; ++i) {
            XbRecordEdit record(t, XbRecordEdit::NewRecord);
            t.setText(no, number(i));
            t.setText(first, QStringLiteral("Client"));
            t.setText(last, QStringLiteral("Number %1").arg(i));
            // Streets of the same start, so a typed letter narrows the list
            // a step at a time.
            const char *streets[] = {"Maple", "Mapleton", "Magnolia", "Main", "Oak", "Elm"};
            // The house number is i mod 97: report 8 gets Magnolia 8, report 100 gets Oak 3.
            t.setText(street, QLatin1String(streets[i % 6]) + QStringLiteral(" %1").arg(i % 97));
            t.setText(city, QStringLiteral("Dallas"));
            t.setText(state, QStringLiteral("TX"));
            // Every fourth report gets a short RTF note.
            if (i % 4 == 0)
                t.setMemo(notes, QByteArrayLiteral("{\\rtf1\\ansi Gate code 1234; dog in the yard.\\par}"));
            if (i == LongCommentReport)
                t.setMemo(t.field(QStringLiteral("FndCmt")), longComment());
            record.commit();
        }
        // One flush after the bulk load, then flushing on every write again for the timed work.
        t.flush();
        t.setFlushPolicy(XbTable::FlushEveryWrite);
    }

    void open(int i)
    {
        // Sets the number on the workspace session, then asks the session to open; OpenReport acts
        // on the number set just before it.
        ReportSession *session = window->workspace()->session();
        session->setCurrentReportNumber(number(i));
        session->OpenReport();
    }
};

Database &database()
{
    static Database db;
    return db;
}

void OpenReport(benchmark::State &state)
{
    Database &db = database();
    QRandomGenerator random(11);
    for (auto _ : state) {
        db.open(random.bounded(Reports));
        // Lets the window handle the events the opening queued, inside the timed loop.
        QApplication::processEvents();
    }
    // Only the state after the last iteration is checked.
    if (!db.window->workspace()->session()->isReportOpen())
        state.SkipWithError("no report opened");
}
BENCHMARK(OpenReport)->Unit(benchmark::kMillisecond);

// Every switch stores the page being left and shows the next one.
void SwitchPage(benchmark::State &state)
{
    Database &db = database();
    // expandAll opens every branch of the tree before the switching starts.
    db.open(42);
    QTreeWidget *tree = db.window->currentTree();
    tree->expandAll();
    const int pages = 50;
    int n = 0;
    for (auto _ : state) {
        // Cycles through nodes 1 to 50: n = 0 selects node 1, n = 49 node 50, n = 50 node 1 again.
        tree->setCurrentItem(db.window->treeNode(1 + n++ % pages));
        QApplication::processEvents();
    }
}
BENCHMARK(SwitchPage)->Unit(benchmark::kMillisecond);

void OpenReportsWindow(benchmark::State &state)
{
    Database &db = database();
    for (auto _ : state) {
        // Built, shown and destroyed in each iteration, so all three are timed.
        TFReportFolders reports(db.window->workspace(), db.window.get());
        reports.show();
        QApplication::processEvents();
    }
}
BENCHMARK(OpenReportsWindow)->Unit(benchmark::kMillisecond);

// One keystroke of "MAPLET" typed into the street look-up.
void TypeStreetLetter(benchmark::State &state)
{
    Database &db = database();
    TFReportFolders reports(db.window->workspace(), db.window.get());
    reports.show();
    auto *street = reports.findChild<QLineEdit *>(QStringLiteral("Edit_PropStreet"));
    const QString word = QStringLiteral("MAPLET");
    // n counts keystrokes: word.left(n % 6 + 1) gives M, MA, ... MAPLET for n = 0 to 5, then
    // starts again at M.
    int n = 0;
    for (auto _ : state) {
        // The text a user has after each key, and the signal typing sends.
        street->setText(word.left(n++ % word.size() + 1));
        // QLineEdit::setText does not emit textEdited, so it is emitted here by hand with the new
        // text.
        Q_EMIT street->textEdited(street->text());
        QApplication::processEvents();
    }
}
BENCHMARK(TypeStreetLetter)->Unit(benchmark::kMillisecond);

// The section with the long comment on screen and its editor focused.
RichTextEdit *showLongComment(Database &db)
{
    using namespace ReportCatalogue;
    // Opens the long-comment report, selects the first Structural Systems section of the standard
    // family, and lets the page show before its editor is focused.
    db.open(LongCommentReport);
    db.window->currentTree()->setCurrentItem(
        db.window->treeNode(sectionNode(Family::Standard, StructuralSystems, 0)));
    QApplication::processEvents();
    RichTextEdit *editor = db.window->commentPages()->editor(StructuralSystems);
    editor->setFocus();
    QApplication::processEvents();
    return editor;
}

// One letter typed in the middle of the long comment, painted.
void TypeInLongComment(benchmark::State &state)
{
    Database &db = database();
    RichTextEdit *editor = showLongComment(db);
    // 600 findings give far more than 50,000 characters, so a shorter document means the long
    // comment was not shown.
    if (editor->document()->characterCount() < 50000) {
        state.SkipWithError("the long comment did not load");
        return;
    }
    QTextCursor cursor = editor->textCursor();
    // The cursor goes to the middle character, and ensureCursorVisible scrolls there so each
    // repaint covers the edited text.
    cursor.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        // sendEvent delivers both events at once, and repaint paints the viewport now rather than
        // queueing it, so both are timed.
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
        editor->viewport()->repaint();
    }
    // Drops the typed letters so the benchmarks run after this one see the original comment.
    db.window->workspace()->session()->DiscardChanges(false);
}
BENCHMARK(TypeInLongComment)->Unit(benchmark::kMillisecond);

// Leaving the edited long comment (stored) for the next section (loaded),
// and back (loaded again): two switches per iteration.
void EnterAndLeaveSection(benchmark::State &state)
{
    using namespace ReportCatalogue;
    Database &db = database();
    RichTextEdit *editor = showLongComment(db);
    QTreeWidget *tree = db.window->currentTree();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        // One typed letter per pass leaves the comment edited, so leaving the section has
        // something to store.
        QApplication::sendEvent(editor, &press);
        // Away to the next section and straight back; the queued events are only processed after
        // both.
        tree->setCurrentItem(db.window->treeNode(sectionNode(Family::Standard, StructuralSystems, 1)));
        tree->setCurrentItem(db.window->treeNode(sectionNode(Family::Standard, StructuralSystems, 0)));
        QApplication::processEvents();
    }
    // Reports the switch count, twice the iterations.
    state.counters["switches"] = benchmark::Counter(2 * double(state.iterations()));
    db.window->workspace()->session()->DiscardChanges(false);
}
BENCHMARK(EnterAndLeaveSection)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Declared before the application so the temporary home outlives it.
    QTemporaryDir home;
    useTemporaryHome(home);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
