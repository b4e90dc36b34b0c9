/*
 * Reads entries from a file or folder in a chosen format, then previews them or writes them to the
 * vault. Both buttons share one path: startReading() runs the format's reader on a worker thread,
 * readingDone() takes the result on the window's thread, and makePlan() joins it with the options.
 * preview() then lists the plan and runImport() carries it out. The inputs are disabled while a
 * read runs, so reads cannot overlap and the options cannot be edited between the click and the
 * plan.
 */
#include "gui/interchange/ImportWindow.h"

#include "core/interchange/ImportError.h"
#include "core/interchange/ImportFormats.h"
#include "core/session/Dialogs.h"
#include "core/vault/VaultDatabase.h"
#include "gui/widgets/TextFit.h"
#include "gui/widgets/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtConcurrent>

namespace {

// The window's title, also the title of its message boxes.
QString title()
{
    // A free function has no tr() of its own; naming the class as context lets it share the
    // translation of the button with the same caption.
    return QCoreApplication::translate("ImportWindow", "导入");
}

} // namespace

ImportWindow::ImportWindow(EntryStore &store, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_store(store), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("导入窗口"));
    setWindowTitle(title());
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips::px(7200, this), Twips::px(5220, this));

    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("格式"));
    // format() uses the box's index to pick from ImportFormats::all(), so names() and all() must
    // keep the same order, and the box must not be sorted or given extra items.
    m_format->addItems(ImportFormats::names());
    Twips::place(m_format, 840, 105, 2400, 300);
    addLabel(QT_TR_NOOP("格式"), 120, 150, 630, m_format);

    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("文件"));
    Twips::place(m_path, 840, 465, 5040, 300);
    addLabel(QT_TR_NOOP("文件"), 120, 510, 630, m_path);
    auto *browseButton = new QPushButton(tr("浏览…"), this);
    browseButton->setObjectName(QStringLiteral("浏览"));
    Twips::place(browseButton, 6000, 450, 1080, 330);
    browseButton->setAutoDefault(false);

    m_group = new QLineEdit(this);
    m_group->setObjectName(QStringLiteral("用户组"));
    m_group->setPlaceholderText(tr("来源的用户组"));
    Twips::place(m_group, 840, 825, 2400, 300);
    addLabel(QT_TR_NOOP("用户组"), 120, 870, 630, m_group);

    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("类型"));
    // The first item leaves the type to the source; it decides only where the source leaves the type open.
    m_type->addItem(tr("来源的类型"), QString());
    // Each type is both caption and data. makePlan() reads the data, so the first item gives an
    // empty type and not its translated caption.
    for (const QString &type : Entries::Types)
        m_type->addItem(type, type);
    Twips::place(m_type, 4080, 825, 1800, 300);
    addLabel(QT_TR_NOOP("类型"), 3480, 870, 540, m_type);

    m_overwrite = new QCheckBox(tr("覆盖同名条目"), this);
    m_overwrite->setObjectName(QStringLiteral("覆盖同名条目"));
    Twips::place(m_overwrite, 840, 1200, 2400, 270);

    m_result = new QPlainTextEdit(this);
    m_result->setObjectName(QStringLiteral("结果"));
    m_result->setAccessibleName(tr("结果"));
    m_result->setReadOnly(true);
    m_result->setLineWrapMode(QPlainTextEdit::NoWrap);
    Twips::place(m_result, 120, 1560, 6960, 3000);
    // Four spaces wide in the box's own font, in place of Qt's default distance in pixels.
    m_result->setTabStopDistance(m_result->fontMetrics().horizontalAdvance(u' ') * 4);

    // These are the widgets that setReading() switches off. 预览 and 导入 join them below; 取消 stays
    // out, so the window can be closed during a read.
    m_inputs = {m_format, m_path, browseButton, m_group, m_type, m_overwrite};
    const struct
    {
        const char *caption; // also the button's object name
        int left;
    } buttons[] = {{QT_TR_NOOP("预览"), 3360}, {QT_TR_NOOP("导入"), 4680}, {QT_TR_NOOP("取消"), 6000}};
    for (const auto &b : buttons) {
        auto *button = new QPushButton(tr(b.caption), this);
        button->setObjectName(QString::fromUtf8(b.caption));
        Twips::place(button, b.left, 4680, 1080, 400);
        button->setAutoDefault(false);
        // The left edge also tells the buttons apart: 6000 closes, 4680 imports, and the remaining
        // 3360 previews. Moving a button means changing these tests with it.
        if (b.left == 6000) {
            connect(button, &QPushButton::clicked, this, &QWidget::close);
        } else {
            const bool import = b.left == 4680;
            connect(button, &QPushButton::clicked, this, [this, import] { startReading(import); });
            m_inputs << button;
        }
    }
    // Connected before any future is set, so that even a read that ends at once is noticed.
    connect(&m_reading, &QFutureWatcher<Read>::finished, this, &ImportWindow::readingDone);

    // Connected after the box was filled, so filling it does not set this off; the direct call
    // below does the work for the first format.
    connect(m_format, &QComboBox::currentIndexChanged, this, &ImportWindow::formatChosen);
    connect(browseButton, &QPushButton::clicked, this, &ImportWindow::browse);
    formatChosen();
    TextFit::fitTexts(this);
    if (parent)
        move(parent->geometry().center() - rect().center());
}

QLabel *ImportWindow::addLabel(const char *text, int left, int top, int width, QWidget *buddy)
{
    auto *l = new QLabel(tr(text), this);
    // Built from the untranslated caption, so the label of 格式 is 格式标题 in every language and does
    // not clash with the field's own name.
    l->setObjectName(QString::fromUtf8(text) + QStringLiteral("标题"));
    l->setFont(Twips::songTi(10.5));
    Twips::place(l, left, top, width, 210);
    // A translation longer than the planned width widens the label instead of being cut off; a
    // shorter one leaves the width alone.
    if (l->sizeHint().width() > l->width())
        l->resize(l->sizeHint().width(), l->height());
    l->setBuddy(buddy);
    return l;
}

const ImportFormats::Format &ImportWindow::format() const
{
    // Needs a chosen item: an empty box would give the index -1.
    return ImportFormats::all().at(m_format->currentIndex());
}

void ImportWindow::formatChosen()
{
    // A path typed for the former format is replaced, and the lines of an earlier preview go too,
    // as they no longer match the choice.
    m_path->setText(format().defaultPath());
    m_result->clear();
}

void ImportWindow::browse()
{
    const bool folder = format().readsFolder;
    const QString chosen = m_dialogs.openPath(folder ? tr("选择要导入的文件夹") : tr("选择要导入的文件"),
                                              m_path->text().isEmpty() ? QDir::homePath() : m_path->text(),
                                              folder ? Dialogs::PathKind::Folder : Dialogs::PathKind::File);
    // An empty answer keeps the path that was there.
    if (!chosen.isEmpty())
        m_path->setText(chosen);
}

void ImportWindow::showLines(const QStringList &lines)
{
    m_result->setPlainText(lines.join(u'\n'));
}

void ImportWindow::setReading(bool reading)
{
    for (QWidget *w : std::as_const(m_inputs))
        w->setEnabled(!reading);
}

void ImportWindow::startReading(bool import)
{
    m_result->clear();
    const ImportFormats::Format &chosen = format();
    const QString path = m_path->text();
    // Leaves before setReading(true), so the inputs stay usable after the warning.
    if (path.isEmpty()) {
        m_dialogs.message(tr("从 %1 导入要给出文件。").arg(chosen.name), Dialogs::Icon::Warning, title());
        return;
    }
    // The result arrives later through a signal that does not say which button was pressed, so the
    // choice is kept here.
    m_importAfterReading = import;
    setReading(true);
    m_result->setPlainText(tr("正在读取 %1 …").arg(ImportPlan::shown(path)));
    // Files and parsing only: the vault stays on this thread.
    m_reading.setFuture(QtConcurrent::run([readFile = chosen.read, path] {
        Read read;
        // The error is turned into text on the worker and travels back in the result; the source
        // then stays unset, which is how readingDone() knows that the read failed.
        try {
            read.source = readFile(path);
        } catch (const ImportError &e) {
            read.error = e.text();
        }
        return read;
    }));
}

void ImportWindow::readingDone()
{
    // Taken, not copied: the plan is then the only holder of the source's passwords and wipes them.
    Read read = m_reading.future().takeResult();
    // Comes before every way out of this method, so a failed read also leaves the window usable.
    setReading(false);
    m_result->clear();
    if (!read.source) {
        m_dialogs.message(ImportPlan::unreadableText(read.error), Dialogs::Icon::Warning, title());
        return;
    }
    // The source is moved on at each step down to the plan, so no second copy of the passwords
    // stays behind.
    if (m_importAfterReading)
        runImport(std::move(*read.source));
    else
        preview(std::move(*read.source));
}

// Returns null once the user has been told why there is no plan, so the callers just stop. The
// source's notes go into the list first and therefore head the lines shown later.
std::unique_ptr<ImportPlan> ImportWindow::makePlan(ImportSources::Source source, QStringList &notes)
{
    // Must run before make(), which is given the source by move.
    for (const QString &note : std::as_const(source.notes))
        notes << ImportPlan::shown(note);
    ImportPlan::Options options;
    // An empty field leaves the group option unset, and the group then comes from the source, as
    // the placeholder says.
    if (!m_group->text().isEmpty())
        options.group = m_group->text();
    options.type = m_type->currentData().toString();
    options.overwrite = m_overwrite->isChecked();
    options.askMissing = true; // 导入 asks them; nothing is left out for want of a password the user can give
    auto plan = std::make_unique<ImportPlan>(m_store, options);
    if (!plan->make(std::move(source))) {
        m_dialogs.message(ImportPlan::keylessText(), Dialogs::Icon::Warning, title());
        return nullptr;
    }
    return plan;
}

void ImportWindow::preview(ImportSources::Source source)
{
    // Making the plan works with the store, so a vault error is shown as a message; the result
    // box, cleared by readingDone(), then stays empty.
    runShowingError(m_dialogs, [&] {
        QStringList lines;
        const std::unique_ptr<ImportPlan> plan = makePlan(std::move(source), lines);
        if (!plan)
            return;
        // The summary loses its outer line breaks because showLines() puts its own between the
        // lines.
        lines << plan->lines(true) << plan->summary(true).trimmed();
        showLines(lines);
    });
}

// Every password is asked for before write() is called. With three to ask, Cancel at the third
// drops the two already given and nothing is written. One try block covers planning, asking and
// writing, so a vault error at any step ends in the same report.
void ImportWindow::runImport(ImportSources::Source source)
{
    try {
        QStringList lines;
        const std::unique_ptr<ImportPlan> plan = makePlan(std::move(source), lines);
        if (!plan)
            return;
        // One box per password the source lacks, in the order of the preview; Cancel stops the whole import.
        for (const qsizetype i : plan->asking()) {
            const QString name = ImportPlan::shown(plan->entries()[i].fields.name);
            const QString password = m_dialogs.secretInput(tr("“%1”的密码（留空则跳过）：").arg(name), title());
            // Null and empty differ: Cancel gives a null string and ends the import, while
            // confirming an empty box gives an empty one, which goes to the plan and means skip
            // this entry.
            if (password.isNull()) {
                showLines({ImportPlan::nothingImportedText()});
                return;
            }
            plan->givePassword(i, password);
        }
        // The lines say what was done: a refused write shows none of them.
        const QStringList taken = plan->write();
        // Names in this list mean that the import was not carried out; they are shown to the user
        // and the list of hosts is not reloaded.
        if (!taken.isEmpty()) {
            showLines({ImportPlan::nothingImportedText()});
            m_dialogs.message(ImportPlan::takenText(taken), Dialogs::Icon::Warning, title());
            return;
        }
        // Built after write(), so these lines report the outcome, where the preview's true asks
        // for the plan beforehand. The notes from makePlan() already stand above them.
        lines << plan->lines(false) << plan->summary(false).trimmed();
        showLines(lines);
        // Sent only after a completed write; a cancelled, refused or failed import leaves before
        // this.
        emit entriesChanged();
    } catch (const VaultError &e) {
        showLines({ImportPlan::nothingImportedText()});
        m_dialogs.message(ImportPlan::refusedText(e.text()));
    }
}
