#include "gui/widgets/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace TextFit {

namespace {

// What a neighbour keeps between itself and a control that grew towards it.
constexpr int MinimumGap = 4;

QString shownText(QString text)
{
    // A mnemonic's '&' is not drawn; "&&" is one '&'.
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// The width the control's text needs, or -1 for a control without a one-line text.
int requiredWidth(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->wordWrap() || label->text().isEmpty())
            return -1;
        return label->sizeHint().width();
    }
    if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w))
        return static_cast<const QAbstractButton *>(w)->text().isEmpty() ? -1 : w->sizeHint().width();
    if (const auto *button = qobject_cast<const QPushButton *>(w)) {
        if (button->text().isEmpty())
            return -1;
        // Not sizeHint: the style makes every button at least 80 pixels wide, however short its text.
        const QStyle *style = button->style();
        int width = button->fontMetrics().horizontalAdvance(shownText(button->text())) +
                    style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                    2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        if (!button->icon().isNull())
            width += button->iconSize().width() + 4;
        return width;
    }
    return -1;
}

// Frames and group boxes hold controls of their own; complex widgets (boxes, lists) do not count as holders.
bool holdsControls(const QWidget *w)
{
    const QMetaObject *type = w->metaObject();
    return type == &QWidget::staticMetaObject || type == &QFrame::staticMetaObject ||
           type == &QGroupBox::staticMetaObject;
}

QList<QWidget *> placedChildren(const QWidget *parent)
{
    QList<QWidget *> children;
    if (parent->layout()) // a layout sizes its widgets itself
        return children;
    for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            children.append(child);
    return children;
}

int rightmostEdge(const QList<QWidget *> &widgets)
{
    int right = 0;
    for (const QWidget *w : widgets)
        right = std::max(right, w->geometry().right() + 1);
    return right;
}

void widen(QWidget *w, int by);

// The parent grows when its children now reach past it, keeping the margin it had on the right; a list or box that
// reached as far right as anything before grows along, so the right edge stays one line.
void growToHold(QWidget *parent, int oldRightmost, const QWidget *grown)
{
    const QList<QWidget *> children = placedChildren(parent);
    const int margin = std::max(0, parent->width() - oldRightmost);
    const int needed = rightmostEdge(children) + margin;
    if (needed <= parent->width())
        return;
    const int growth = needed - parent->width();
    for (QWidget *child : children)
        if (child != grown && requiredWidth(child) < 0 && child->geometry().right() + 1 == oldRightmost)
            child->resize(child->width() + growth, child->height());
    if (!parent->isWindow()) {
        widen(parent, growth);
        return;
    }
    if (parent->minimumWidth() == parent->maximumWidth())
        parent->setFixedWidth(needed);
    else
        parent->resize(needed, parent->height());
}

bool sameRow(const QRect &a, const QRect &b)
{
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

// The nearest sibling in w's row that starts right of `from`, or null.
QWidget *rightNeighbour(const QWidget *w, const QList<QWidget *> &siblings, int from, bool visibleOnly)
{
    QWidget *nearest = nullptr;
    for (QWidget *s : siblings) {
        if (s == w || (visibleOnly && s->isHidden()) || s->x() < from || !sameRow(s->geometry(), w->geometry()))
            continue;
        if (!nearest || s->x() < nearest->x())
            nearest = s;
    }
    return nearest;
}

// Opens a strip `width` wide at x = `at` of w's parent: what stands right of it moves, what spans across it widens
// (w itself excepted), and the parent grows to hold it all.
void openStrip(QWidget *w, int at, int width, int oldRightmost)
{
    QWidget *parent = w->parentWidget();
    for (QWidget *s : placedChildren(parent)) {
        const QRect g = s->geometry();
        if (s == w)
            continue;
        if (g.left() >= at)
            s->move(g.left() + width, g.top());
        else if (g.right() + 1 > at)
            s->resize(g.width() + width, g.height());
    }
    growToHold(parent, oldRightmost, w);
}

// Widens w by `by`, moving the neighbour it would overlap (and so everything right of that place) only as far as
// the gap between them does not already give.
void widen(QWidget *w, int by)
{
    const QList<QWidget *> siblings = placedChildren(w->parentWidget());
    const int oldRightmost = rightmostEdge(siblings);
    const int edge = w->geometry().right() + 1;
    w->resize(w->width() + by, w->height());
    int shift = 0;
    if (const QWidget *next = rightNeighbour(w, siblings, edge, false))
        shift = std::max(0, by - std::max(0, next->x() - edge - MinimumGap));
    openStrip(w, edge, shift, oldRightmost);
}

// A control whose text reaches under its right neighbour (a label sized to its text, say): the neighbour moves.
void clearOverlap(QWidget *w)
{
    const QList<QWidget *> siblings = placedChildren(w->parentWidget());
    const QWidget *next = rightNeighbour(w, siblings, w->x() + 1, true);
    const int overlap = next ? w->geometry().right() + 1 - next->x() : 0;
    if (overlap > 0)
        openStrip(w, next->x(), overlap + MinimumGap, rightmostEdge(siblings));
}

void fitChildren(QWidget *parent)
{
    // Left to right, so that a control moved by its neighbour is measured where it ends up.
    QList<QWidget *> children = placedChildren(parent);
    std::stable_sort(children.begin(), children.end(),
                     [](const QWidget *a, const QWidget *b) { return a->x() < b->x(); });
    for (QWidget *child : children) {
        if (holdsControls(child)) {
            fitChildren(child);
            continue;
        }
        const int required = requiredWidth(child);
        if (required < 0)
            continue;
        if (required > child->width())
            widen(child, required - child->width());
        if (!child->isHidden())
            clearOverlap(child);
        // A label sized to its text may reach past its window's edge.
        if (child->geometry().right() + 1 > parent->width())
            growToHold(parent, child->geometry().right() + 1, child);
    }
}

void collectCutOff(const QWidget *parent, QStringList &names)
{
    for (const QWidget *child : placedChildren(parent)) {
        if (holdsControls(child)) {
            collectCutOff(child, names);
            continue;
        }
        const int required = requiredWidth(child);
        if (required < 0)
            continue;
        const QWidget *next =
            child->isHidden() ? nullptr : rightNeighbour(child, placedChildren(parent), child->x() + 1, true);
        if (required > child->width() || (next && next->x() <= child->geometry().right())) {
            QString text;
            if (const auto *label = qobject_cast<const QLabel *>(child))
                text = label->text();
            else if (const auto *button = qobject_cast<const QAbstractButton *>(child))
                text = button->text();
            names.append(child->objectName().isEmpty() ? text : child->objectName() + u' ' + text);
        }
    }
}

} // namespace

void fitTexts(QWidget *window)
{
    fitChildren(window);
}

QStringList cutOff(const QWidget *window)
{
    QStringList names;
    collectCutOff(window, names);
    return names;
}

} // namespace TextFit
