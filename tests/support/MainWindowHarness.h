#pragma once

// A signed-in session and its main window over a vault of office hosts, for the main window's tests (link
// kestrova_gui).

#include "core/session/Session.h"
#include "gui/hosts/MainWindow.h"
#include "support/EntryBuilder.h"
#include "support/MemoryTrustStore.h"
#include "support/ScriptedDialogs.h"
#include "support/TestVault.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace MainWindowHarness {

using namespace Qt::StringLiterals;

inline const QString Password = u"Adm1n#Kestrova"_s;

// Listed with the bin hidden: core-router, Edge-Switch, edge-router, Spare. 北京防火墙 is in the bin, no-address and
// old-nas have no address.
inline QList<EntryRow> officeEntries()
{
    QList<EntryRow> e;
    e << EntryBuilder(u"core-router"_s, u"10.0.0.1:8291"_s, u"admin"_s, u"pw1"_s)
             .qq(u"123456"_s)
             .phone(u"13800000000"_s)
             .remark(u"机房A主路由"_s)
             .star(u"1"_s, u"2026-01-02 03:04:05"_s);
    e << EntryBuilder(u"Edge-Switch"_s, u"192.168.1.2"_s).group(u"机房"_s).type(u"ssh"_s);
    e << EntryBuilder(u"old-nas"_s, u""_s).group(u"仓库"_s).star(u""_s).recycled(u"1"_s);
    e << EntryBuilder(u"北京防火墙"_s, u"172.16.0.1"_s)
             .group(u"分部"_s)
             .star(u"2"_s, u"2026-02-03 04:05:06"_s)
             .recycled(u"1"_s)
             .type(u"mstsc"_s);
    e << EntryBuilder(u"no-address"_s, u""_s).group(u"机房"_s);
    e << EntryBuilder(u"edge-router"_s, u"10.0.0.2"_s).group(u"机房"_s).type(u"winbox3"_s).qq(u"88888"_s);
    e << EntryBuilder(u"Spare"_s, u"10.9.9.9"_s).type(u"mstsc"_s);
    return e;
}

// A signed-in session and its main window, shown offscreen.
struct Harness
{
    TempAppDir dir;
    Session session;
    ScriptedDialogs dialogs;
    MemoryTrustStore trust;
    std::unique_ptr<MainWindow> window;

    QTableView *list() const { return window->findChild<QTableView *>(u"ListView1"_s); }
    QAbstractItemModel *model() const { return list()->model(); }
    QLabel *label(const QString &name) const { return window->findChild<QLabel *>(name); }
    QLabel *counts() const { return label(u"计数标题"_s); }
    QComboBox *groups() const { return window->findChild<QComboBox *>(u"用户组"_s); }
    QPushButton *button(const QString &name) const { return window->findChild<QPushButton *>(name); }
    QTimer *refreshTimer() const { return window->findChild<QTimer *>(u"刷新"_s); }
    void tick() { window->refreshTick(); }

    QString cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return model()->data(model()->index(row, column), role).toString();
    }
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r)
            out << cell(r, 0);
        return out;
    }
    int rowOf(const QString &name) const { return int(names().indexOf(name)); }
    QStringList groupItems() const
    {
        QStringList out;
        for (int i = 0; i < groups()->count(); ++i)
            out << groups()->itemText(i);
        return out;
    }

    // An entry written by someone else while the window is open.
    void insertBehindItsBack(const EntryRow &plain)
    {
        session.vault->insertEntry(TestVault::encrypt(session.keys, plain));
    }
};

struct Options
{
    SecurityLevel level = SecurityLevel::Level3;
    QList<EntryRow> entries = officeEntries();
    std::function<void(const QString &path)> alterVault; // after the vault is made, before it is opened
    bool manualTicks = true; // the 刷新 timer stopped before anything runs: the test calls the ticks
    QString token;           // a trust token already stored
};

inline std::unique_ptr<Harness> openWindow(const Options &o = {})
{
    auto h = std::make_unique<Harness>();
    TestVault::make(h->dir.dbPath(), o.level, Password, o.entries);
    if (o.alterVault)
        o.alterVault(h->dir.dbPath());
    if (!TestVault::signIn(h->session, h->dir.path(), Password, o.level))
        return nullptr;
    h->trust.token = o.token;
    h->window = std::make_unique<MainWindow>(h->session, h->dialogs, h->trust);
    if (o.manualTicks)
        h->refreshTimer()->stop();
    h->window->show();
    if (!QTest::qWaitForWindowExposed(h->window.get()))
        return nullptr;
    return h;
}

inline void clickRow(QTableView *list, int row)
{
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

} // namespace MainWindowHarness
