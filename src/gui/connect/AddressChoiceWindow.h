#pragma once

#include "core/connect/Dispatcher.h"

#include <QPointer>
#include <QWidget>

class QPushButton;

// IP连接选择: one button per address (at most three). A click connects through that address with the entry's
// credentials; any close brings the main window back and drops the password.
class AddressChoiceWindow : public QWidget
{
    Q_OBJECT

public:
    AddressChoiceWindow(Dispatcher &dispatcher, Connection::Type type, const QStringList &addresses,
                        const QString &user, const QString &password, QWidget *mainWindow,
                        const Connection::Chain &jumps = {});

signals:
    void rdpOptionsRequested(const Dispatcher::RdpTarget &target);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void choose(int index);

    Dispatcher &m_dispatcher;
    Connection::Type m_type;
    QString m_user;
    QString m_password;
    Connection::Chain m_jumps;      // the entry's jump hosts, their passwords dropped with the target's
    QPointer<QWidget> m_mainWindow; // it may go first
    QList<QPushButton *> m_buttons;
};
