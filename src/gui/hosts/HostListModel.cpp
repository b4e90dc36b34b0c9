#include "gui/hosts/HostListModel.h"

#include "core/hosts/StarColours.h"

#include <QColor>

#include <algorithm>

namespace {

// The row's colour for its star code; none for no star (code 0, or a code of no colour).
QColor starColour(int star)
{
    for (const StarColour &s : StarColours)
        if (s.code == star && star != 0)
            return QColor(s.colour.r, s.colour.g, s.colour.b);
    return QColor();
}
// The shown text of a column without a copy: a sort compares about n·log n pairs.
const QString &field(const HostRow &row, int column)
{
    static const QString none;
    switch (column) {
    case 0:
        return row.name;
    case 1:
        return row.ip;
    case 2:
        return row.phone;
    case 3:
        return row.qq;
    case 4:
        return row.remark;
    case 5:
        return row.type;
    case 6:
        return row.group;
    default:
        return none;
    }
}

} // namespace

int HostListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int HostListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString HostListModel::headerText(int column)
{
    static constexpr const char *headers[ColumnCount] = {
        QT_TR_NOOP("名称"), QT_TR_NOOP("IP地址"), QT_TR_NOOP("用户电话"), QT_TR_NOOP("QQ"),
        QT_TR_NOOP("备注"), QT_TR_NOOP("类型"),   QT_TR_NOOP("用户组")};
    return column >= 0 && column < ColumnCount ? tr(headers[column]) : QString();
}

QString HostListModel::text(const HostRow &row, int column)
{
    return field(row, column);
}

QVariant HostListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const HostRow &r = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return text(r, index.column());
    case Qt::ForegroundRole:
        // The grey of the recycle bin replaces a star colour.
        if (r.recycled)
            return QColor(198, 198, 198);
        if (r.star >= 1 && r.star <= 5)
            return starColour(r.star);
        return {};
    case Qt::ToolTipRole:
        return r.toolTip.isEmpty() ? QVariant() : QVariant(r.toolTip);
    case Qt::TextAlignmentRole:
        return int(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant HostListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return headerText(section);
    if (role == Qt::TextAlignmentRole)
        return int(section == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    return {};
}

void HostListModel::setRows(std::vector<HostRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    applySort();
    endResetModel();
}

void HostListModel::clear()
{
    setRows({});
}

void HostListModel::wipe()
{
    beginResetModel();
    for (HostRow &r : m_rows) {
        for (QString *text : {&r.name, &r.ip, &r.phone, &r.qq, &r.remark, &r.user, &r.toolTip}) {
            // A text shared with another (a pooled one) is no opened value of this row: left to its owner.
            if (!text->isDetached())
                continue;
            text->fill(QChar(0));
        }
    }
    m_rows.clear();
    endResetModel();
}

void HostListModel::sortByHeader(int column)
{
    if (column < 0 || column >= ColumnCount)
        return;
    if (column == 6) // the group column sorts by the column chosen before
        column = m_sortColumn < 0 ? 0 : m_sortColumn;
    m_sortColumn = column;
    beginResetModel();
    applySort();
    endResetModel();
}

void HostListModel::applySort()
{
    if (m_sortColumn < 0)
        return;
    const int c = m_sortColumn;
    std::stable_sort(m_rows.begin(), m_rows.end(), [c](const HostRow &a, const HostRow &b) {
        return QString::compare(field(a, c), field(b, c), Qt::CaseInsensitive) < 0;
    });
}
