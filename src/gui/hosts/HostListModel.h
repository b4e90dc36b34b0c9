#pragma once

#include "core/hosts/HostList.h"

#include <QAbstractTableModel>

// The rows of ListView1. Sorting is ascending only and stays in force for later loads.
class HostListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum { ColumnCount = 7 };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setRows(std::vector<HostRow> rows);
    void clear();
    // clear(), the texts of the rows overwritten first (a lock leaves no opened value in freed memory).
    void wipe();
    const HostRow &row(int index) const { return m_rows[static_cast<size_t>(index)]; }

    // A header click: the column to sort by ("用户组" keeps the column chosen before, 名称 when none was).
    void sortByHeader(int column);
    int sortColumn() const { return m_sortColumn; }

    static QString headerText(int column);
    static QString text(const HostRow &row, int column);

private:
    void applySort();

    std::vector<HostRow> m_rows;
    int m_sortColumn = -1;
};
