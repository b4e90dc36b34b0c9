/*
 * Checks that texts in the application's windows are neither cut off nor placed outside the
 * window, in Chinese and in English. fitting() runs TextFit::fitTexts() on a small window built by
 * hand and compares the geometry before and after. windows() receives a factory for each real
 * window from windows_data(), builds and shows the window, then measures it with TextFit::cutOff()
 * and outside(). English rows also search the texts gathered by shownTexts() for leftover Chinese.
 * The order matters there: translation first, then the harness, then the window.
 */
#include "gui/connect/AddressChoiceWindow.h"
#include "gui/connect/RdpOptionsWindow.h"
#include "gui/hosts/EditorWindow.h"
#include "gui/hosts/MainWindow.h"
#include "gui/hosts/StarWindow.h"
#include "gui/interchange/ImportWindow.h"
#include "gui/signin/LoginWindow.h"
#include "gui/tools/HuaweiWindow.h"
#include "gui/tools/NotepadWindow.h"
#include "gui/tools/ToolboxWindow.h"
#include "gui/widgets/TextFit.h"
#include "support/ConnectHarness.h"
#include "support/EnglishTranslation.h"
#include "support/EntryBuilder.h"
#include "support/MemoryTrustStore.h"
#include "support/SignInHarness.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// What the window shows of its own: every label, button and check box, and the title.
QStringList shownTexts(const QWidget *window)
{
    QStringList texts{window->windowTitle()};
    // The search is recursive and, unlike outside(), skips nothing, so hidden labels must be
    // translated too.
    for (const QLabel *l : window->findChildren<QLabel *>())
        texts << l->text();
    for (const QAbstractButton *b : window->findChildren<QAbstractButton *>())
        texts << b->text();
    return texts;
}

// A text control sticking out of its window is as cut off as a text too long for its control.
QStringList outside(const QWidget *window)
{
    QStringList names;
    const QList<QWidget *> controls = window->findChildren<QWidget *>();
    for (const QWidget *w : controls) {
        // QAbstractButton also covers check boxes, radio buttons and tool buttons.
        if (!qobject_cast<const QLabel *>(w) && !qobject_cast<const QAbstractButton *>(w))
            continue;
        // Controls of a child dialog belong to another top-level window, so their position says
        // nothing about this one. isHidden() is asked rather than isVisible() because fitting()
        // never shows its window: its children are not visible, yet not hidden either, and must be
        // measured.
        if (w->window() != window || w->isHidden())
            continue;
        // A pixel over the edge is the rounding of twips, as the windows were drawn.
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        // For a window 300 wide, x may run from -1 to 300: a label 50 wide passes at x 251 and is
        // reported at x 252. An unnamed control still adds an entry, so the list is not empty.
        if (!window->rect().adjusted(-1, -1, 1, 1).contains(inWindow))
            names << w->objectName();
    }
    return names;
}

using Factory = std::function<QWidget *(ConnectHarness &, QWidget &main)>;

} // namespace

// Lets test data carry a Factory through addColumn() and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Factory)

// The windows are placed for their Chinese texts; in English every text must still show whole.
class TestWindowTexts : public QObject
{
    Q_OBJECT

private slots:
    void fitting_data();
    void fitting();
    void windows_data();
    void windows();
};

void TestWindowTexts::fitting_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("grows");
    QTest::newRow("texts that fit change nothing") << u"名称"_s << false;
    QTest::newRow("a longer text moves its row and widens the window")
        << u"A caption much longer than the place it had"_s << true;
}

// A window of a label with a box to its right, a list across the whole width below, and a button in a group box.
void TestWindowTexts::fitting()
{
    // The same text goes into the caption, 40 wide, and the button in the group, 50 wide, so both
    // have to cope with it.
    QFETCH(QString, label);
    QFETCH(bool, grows);
    QWidget window;
    window.setFixedSize(300, 200);
    auto *caption = new QLabel(label, &window);
    caption->setGeometry(10, 10, 40, 20);
    auto *box = new QLabel(u"box"_s, &window);
    box->setGeometry(60, 10, 100, 20);
    auto *list = new QListWidget(&window);
    list->setGeometry(0, 40, 290, 100);
    auto *group = new QGroupBox(&window);
    group->setGeometry(200, 150, 90, 40);
    auto *inGroup = new QPushButton(label, group);
    inGroup->setGeometry(5, 5, 50, 30);
    const QRect boxBefore = box->geometry();

    TextFit::fitTexts(&window);
    QCOMPARE(TextFit::cutOff(&window), QStringList());
    QCOMPARE(outside(&window), QStringList());
    // A text that already fits must leave every rectangle as it was, so running the fit on a
    // Chinese window does no harm.
    if (!grows) {
        QCOMPARE(window.size(), QSize(300, 200));
        QCOMPARE(caption->geometry(), QRect(10, 10, 40, 20));
        QCOMPARE(box->geometry(), boxBefore);
        QCOMPARE(list->geometry(), QRect(0, 40, 290, 100));
        return;
    }
    QCOMPARE(caption->x(), 10);
    // The box keeps its width and stays right of the caption; the list spans as far as before, to the right margin.
    QCOMPARE(box->width(), boxBefore.width());
    QVERIFY(box->x() > caption->geometry().right());
    // QRect::right() is the last pixel inside, hence the + 1. At the start the margin is 300 - 290
    // = 10; were the window to grow to 500, the list would have to be 490 wide.
    QCOMPARE(window.width() - (list->geometry().right() + 1), 10);
    QCOMPARE(list->x(), 0);
    QVERIFY(window.width() > 300);
    QCOMPARE(window.minimumSize(), window.maximumSize()); // still a window of fixed size
    QVERIFY(group->geometry().right() < window.width());
}

void TestWindowTexts::windows_data()
{
    QTest::addColumn<Factory>("open");
    QTest::addColumn<bool>("english");
    // Factories are stored instead of windows because the rows are made before windows() has a
    // harness or a translation to build with.
    const QList<QPair<const char *, Factory>> windows = {
        {"login",
         [](ConnectHarness &h, QWidget &) -> QWidget * {
             // Both objects are static because the window uses the flow after this lambda has
             // returned. The next login row replaces the run, by which time the previous row's
             // window is gone.
             static MemoryTrustStore trust;
             static std::unique_ptr<SignInRun> run;
             run = std::make_unique<SignInRun>(h.dir.path(), trust);
             // A null window makes QVERIFY(window) fail the row.
             if (run->flow.startUp() != SignInFlow::Outcome::Waiting)
                 return nullptr;
             return new LoginWindow(run->flow);
         }},
        {"main",
         [](ConnectHarness &h, QWidget &) -> QWidget * {
             static MemoryTrustStore trust;
             return new MainWindow(h.session, h.dialogs, trust, &h.dispatcher);
         }},
        {"main, trusted",
         [](ConnectHarness &h, QWidget &) -> QWidget * {
             // This is a different static from the one in the row above, so the token does not
             // reach the untrusted main window.
             static MemoryTrustStore trust;
             trust.token = u"dG9rZW4="_s;
             return new MainWindow(h.session, h.dialogs, trust, &h.dispatcher);
         }},
        {"editor",
         [](ConnectHarness &h, QWidget &) -> QWidget * {
             return new EditorWindow(h.session.store(), h.dialogs, [] { return QStringList{u"无"_s}; });
         }},
        {"stars",
         [](ConnectHarness &h, QWidget &) -> QWidget * { return new StarWindow(h.session.store(), h.dialogs); }},
        {"toolbox",
         [](ConnectHarness &h, QWidget &) -> QWidget * { return new ToolboxWindow(h.session.store(), h.dialogs); }},
        {"huawei", [](ConnectHarness &h, QWidget &) -> QWidget * { return new HuaweiWindow(h.dialogs); }},
        {"notepad",
         [](ConnectHarness &h, QWidget &) -> QWidget * { return new NotepadWindow(h.session.store(), h.dialogs); }},
        {"import",
         [](ConnectHarness &h, QWidget &) -> QWidget * { return new ImportWindow(h.session.store(), h.dialogs); }},
        {"remote desktop options",
         [](ConnectHarness &h, QWidget &main) -> QWidget * {
             return new RdpOptionsWindow(h.dispatcher, {{u"10.0.0.9"_s, u"3389"_s}, u"admin"_s, u"pw"_s}, &main);
         }},
        {"address choice",
         [](ConnectHarness &h, QWidget &main) -> QWidget * {
             return new AddressChoiceWindow(h.dispatcher, Connection::Type::Rdp,
                                            {u"10.0.0.9"_s, u"10.0.1.9:3390"_s, u"vpn.example.org"_s}, u"admin"_s,
                                            u"pw"_s, &main);
         }},
    };
    for (const auto &[name, open] : windows) {
        // Eleven windows in two languages give 22 rows.
        QTest::addRow("%s, Chinese", name) << open << false;
        QTest::addRow("%s, English", name) << open << true;
    }
}

void TestWindowTexts::windows()
{
    QFETCH(Factory, open);
    QFETCH(bool, english);
    // Declared first, so it is destroyed last, after the window. Chinese rows leave it empty.
    std::optional<EnglishTranslation> translation;
    if (english) {
        translation.emplace();
        QVERIFY(translation->isInstalled());
    }

    ConnectHarness h;
    QVERIFY(h.prepare(SecurityLevel::Level4,
                      {EntryBuilder(u"core-router"_s, u"10.0.0.1"_s).type(u"winbox"_s),
                       EntryBuilder(u"office-pc"_s, u"10.0.0.9"_s).type(u"mstsc"_s)},
                      {}));
    // Must be declared before the window: the window is then deleted first and leaves its parent's
    // children, so main does not delete it a second time.
    QWidget main;
    std::unique_ptr<QWidget> window(open(h, main));
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // A failing QVERIFY2 returns only from this lambda, not from windows().
    const auto check = [&] {
        const QStringList cut = TextFit::cutOff(window.get());
        QVERIFY2(cut.isEmpty(), qPrintable(u"cut off: "_s + cut.join(u", "_s)));
        const QStringList out = outside(window.get());
        QVERIFY2(out.isEmpty(), qPrintable(u"outside the window: "_s + out.join(u", "_s)));
        if (english) {
            // Nothing of the window's own left in Chinese (the vault's values above are all ASCII).
            static const QRegularExpression chinese(u"[\\x{4e00}-\\x{9fff}]"_s);
            // The range holds ideographs only: U+540D is found, while a full-width colon, U+FF1A,
            // is not.
            for (const QString &text : shownTexts(window.get()))
                QVERIFY2(!text.contains(chinese), qPrintable(text));
        }
    };
    check();
    // The main window's label of the security level, at each level.
    if (auto *mainWindow = qobject_cast<MainWindow *>(window.get())) {
        for (const SecurityLevel level : {SecurityLevel::Level0, SecurityLevel::Level1, SecurityLevel::Level2,
                                          SecurityLevel::Level3, SecurityLevel::Level4}) {
            // Changing the level can change the label after the window was first measured, so each
            // level is measured anew.
            mainWindow->handOver(level);
            check();
            // Stops at the first level that fails, since check() cannot end the test itself.
            if (QTest::currentTestFailed())
                return;
        }
    }
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestWindowTexts)
#include "tst_windowtexts.moc"
