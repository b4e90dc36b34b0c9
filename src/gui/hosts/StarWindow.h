#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class Dialogs;
class EntryStore;

// 星标颜色: six colour options; closing it writes the chosen star to the entry it was opened for.
class StarWindow : public QWidget
{
    Q_OBJECT

public:
    StarWindow(EntryStore &store, Dialogs &dialogs, QWidget *parent = nullptr);

    // The entry the window writes to when it closes; none when it was opened on an empty list. A second star
    // action while the window is open points it at the newly selected entry.
    void setEntryKey(const std::optional<QString> &key) { m_starEntryKey = key; }

    // Run as the window opens: on a vault without the star column the window refuses (StarColour 9), says why
    // and closes; false then.
    bool checkVault();

    int starColour() const { return m_starColour; }

signals:
    // The window closed after opening: the host list shows stars, so it reloads.
    void entriesChanged();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    EntryStore &m_store;
    Dialogs &m_dialogs;
    std::optional<QString> m_starEntryKey; // StarEntryKey
    int m_starColour = 0;                  // StarColour: 9 once the window refused to open
};
