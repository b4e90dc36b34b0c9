#pragma once

#include <QString>
#include <QWidget>

class Dialogs;
class QComboBox;
class QLabel;
class QPushButton;

// 华为交换机类型: three choices make a switch command, which goes to the clipboard. Each time the window becomes
// the program's active window its lists start over.
class HuaweiWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HuaweiWindow(Dialogs &dialogs, QWidget *parent = nullptr);

    // Shows the program's one Huawei helper, making it when it is not open.
    static HuaweiWindow *open(Dialogs &dialogs, QWidget *parent = nullptr);

private:
    void refill();
    void chooseFunction(int index);
    void generate();

    Dialogs &m_dialogs;
    QString m_community;
    QLabel *m_title;
    QComboBox *m_function;
    QComboBox *m_type;
    QComboBox *m_position;
    QPushButton *m_generate;
};
