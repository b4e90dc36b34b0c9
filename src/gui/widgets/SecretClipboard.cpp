/*
 * Puts marked texts on the clipboard and takes them off again. The static put() and clearCurrent()
 * go to the instance registered in `current`; copy() remembers the text and starts a timer, and
 * clearNow() compares that memory with the clipboard before clearing.
 */
#include "gui/widgets/SecretClipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace {

SecretClipboard *current = nullptr;

} // namespace

SecretClipboard::SecretClipboard(std::chrono::seconds delay, StartTimer startTimer, QObject *parent)
    : QObject(parent), m_delay(delay), m_startTimer(std::move(startTimer))
{
    if (!m_startTimer)
        m_startTimer = [this](std::chrono::milliseconds after, std::function<void()> fire) {
            QTimer::singleShot(after, this, std::move(fire));
        };
    // The first instance stays registered; a later one works only through its own methods.
    if (!current)
        current = this;
    // Ending through the event loop clears while the connection to the display is certainly still there.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SecretClipboard::clearNow);
}

SecretClipboard::~SecretClipboard()
{
    clearNow();
    if (current == this)
        current = nullptr;
}

bool SecretClipboard::put(const QString &text)
{
    return current ? current->copy(text) : place(text);
}

void SecretClipboard::clearCurrent()
{
    if (current)
        current->clearNow();
}

bool SecretClipboard::place(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(HintFormat), QByteArray(HintValue));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    // Reading back shows whether the clipboard took the text. The clipboard owns `data` since
    // setMimeData().
    return clipboard->text() == text;
}

bool SecretClipboard::copy(const QString &text)
{
    const bool placed = place(text);
    m_text = text;
    const quint64 generation = ++m_generation;
    // With a delay of 30 s, copies at 0 s and 10 s get generations 1 and 2: the timer at 30 s
    // finds 2 and does nothing, the one at 40 s clears. The QPointer covers a given StartTimer
    // that fires after this object is gone.
    if (m_delay.count() > 0)
        m_startTimer(m_delay, [self = QPointer<SecretClipboard>(this), generation] {
            if (self && self->m_generation == generation)
                self->clearNow();
        });
    return placed;
}

void SecretClipboard::clearNow()
{
    if (m_text.isEmpty())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->text() == m_text)
        clipboard->clear();
    m_text.clear();
}
