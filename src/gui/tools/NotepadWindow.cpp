/*
 * Lists the notes by name and edits one at a time, leaving storage to Notepad. Selecting a line
 * leads to openSelected(), which fills the text box and remembers the text twice: as stored, and
 * as the box returns it. currentText() compares the box with the second copy to tell whether the
 * user has edited, and both saving and counting go through it. The two copies describe the same
 * note, so opening and saving renew them together.
 */
#include "gui/tools/NotepadWindow.h"

#include "core/session/Dialogs.h"
#include "gui/widgets/FrontWindow.h"
#include "gui/widgets/SecretClipboard.h"
#include "gui/widgets/TextFit.h"
#include "gui/widgets/Twips.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

NotepadWindow::NotepadWindow(EntryStore &store, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_notepad(store, dialogs), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("记事本窗口"));
    setWindowTitle(tr("记事本"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("笔记本"));
    m_list->setAccessibleName(tr("笔记本"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    Twips::place(m_list, 0, 0, 2055, 7800);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("记事本内容"));
    m_text->setAccessibleName(tr("记事本内容"));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Mouse events of a scrolling widget arrive at its viewport, so a filter on the text box
    // itself would miss the double click.
    m_text->viewport()->installEventFilter(this);
    Twips::place(m_text, 2160, 0, 11535, 7800);

    const auto button = [&](const char16_t *name, const QString &caption, int top) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromUtf16(name));
        Twips::place(b, 13800, top, 975, 495);
        return b;
    };
    m_addButton = button(u"添加", tr("添加笔记"), 360);
    m_saveButton = button(u"保存", tr("保存笔记"), 1200);
    m_deleteButton = button(u"删除", tr("删除笔记"), 6960);

    m_counter = new QLabel(tr("字数统计"), this);
    m_counter->setObjectName(QStringLiteral("字数统计"));
    m_counter->move(Twips::px(13920, this), Twips::px(7560, this));
    m_counter->adjustSize();

    // Fixed places: a larger window shows more background, a smaller one cuts the controls off.
    resize(Twips::px(14880, this), Twips::px(7800, this));
    // Room for the counter's longest text, in whichever language.
    m_counter->setText(Notepad::counterText(QString(Notepad::TooLong, u' ')));
    m_counter->adjustSize();
    TextFit::fitTexts(this);
    m_counter->setText(tr("字数统计"));
    m_counter->adjustSize();

    // On a press that changes the selection, eventFilter() clears the flag, this handler sets it
    // and opens the note, and itemClicked then finds it set and does not open the note twice. On a
    // press on the selected line this handler stays silent, so itemClicked does the opening.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        m_openedSincePress = true;
        openSelected();
    });
    // A click opens the line it is on even when that line was selected already (the text may have changed since).
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListWidget::itemClicked, this, [this] {
        if (!m_openedSincePress)
            openSelected();
    });
    connect(m_text, &QPlainTextEdit::textChanged, this, &NotepadWindow::updateCounter);
    connect(m_addButton, &QPushButton::clicked, this, &NotepadWindow::addNote);
    connect(m_saveButton, &QPushButton::clicked, this, &NotepadWindow::saveNote);
    connect(m_deleteButton, &QPushButton::clicked, this, &NotepadWindow::deleteNote);

    m_list->addItems(m_notepad.load());
}

NotepadWindow::~NotepadWindow() = default;

NotepadWindow *NotepadWindow::open(EntryStore &store, Dialogs &dialogs, QWidget *parent)
{
    static QPointer<NotepadWindow> current;
    return bringToFront(current, [&] { return new NotepadWindow(store, dialogs, parent); });
}

std::optional<QString> NotepadWindow::selectedName() const
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.front()->text();
}

void NotepadWindow::openSelected()
{
    // deleteNote() changes the selection while it removes a line; without this check the
    // neighbouring note would replace the text that is to stay.
    if (m_changingList)
        return;
    const std::optional<QString> name = selectedName();
    if (!name)
        return;
    // When the note cannot be opened, the box and both remembered copies stay as they were.
    if (const std::optional<QString> text = m_notepad.open(*name)) {
        m_openedText = *text;
        m_text->setPlainText(*text);
        // Read back because the box changes line ends: a stored "a\r\nb" comes back as "a\nb", and
        // comparing with the stored form would make an untouched note look edited.
        m_openedShown = m_text->toPlainText();
    }
    // setPlainText() has already run the counter through textChanged, but while m_openedShown
    // still belonged to the previous text; this call counts with both copies in step.
    updateCounter();
}

QString NotepadWindow::currentText() const
{
    const QString shown = m_text->toPlainText();
    // The contents are compared, so an edit that is typed back to the original counts as no edit.
    if (shown == m_openedShown)
        return m_openedText;
    return Notepad::withLineEndsOf(shown, m_openedText);
}

void NotepadWindow::addNote()
{
    const std::optional<QString> name = m_notepad.add();
    if (!name)
        return;
    // The item goes to the end of the list, which is why the last row is the one selected next.
    m_list->addItem(*name);
    // Selecting the new line opens it, as a click would.
    m_list->setCurrentRow(m_list->count() - 1, QItemSelectionModel::ClearAndSelect);
}

void NotepadWindow::saveNote()
{
    const QString text = currentText();
    // After a failed save the copies keep describing the text last opened or saved.
    if (!m_notepad.save(selectedName(), text))
        return;
    m_openedText = text;
    m_openedShown = m_text->toPlainText();
}

void NotepadWindow::deleteNote()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    // remove() is called even with no line selected; the isEmpty() check then protects front()
    // below.
    if (!m_notepad.remove(selectedName()) || selected.isEmpty())
        return;
    // The text stays until another note is opened; no line is selected afterwards.
    m_changingList = true;
    // Deleting the item takes it out of the list, and the view may then select a neighbour, hence
    // the clearSelection() that follows.
    delete selected.front();
    m_list->clearSelection();
    m_changingList = false;
    m_counter->setText(Notepad::counterText(QString()));
    m_counter->adjustSize();
}

void NotepadWindow::updateCounter()
{
    // Counts the text that saving would write, which can differ from the box's text in its line
    // ends.
    m_counter->setText(Notepad::counterText(currentText()));
    m_counter->adjustSize();
}

void NotepadWindow::copyText()
{
    SecretClipboard::put(m_text->toPlainText());
    m_dialogs.message(tr("已将内容复制到剪切板！"));
}

bool NotepadWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress)
        m_openedSincePress = false;
    if (watched == m_text->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The whole text goes to the clipboard; the text box still selects the word under the pointer.
        copyText();
        return false;
    }
    return QWidget::eventFilter(watched, event);
}
