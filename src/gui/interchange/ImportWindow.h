#pragma once

#include "core/interchange/ImportFormats.h"
#include "core/interchange/ImportPlan.h"

#include <QFutureWatcher>
#include <QWidget>

#include <memory>

class Dialogs;
class EntryStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// 导入: hosts from another tool's file into the vault. 预览 shows what the import would do and writes nothing;
// 导入 asks the passwords the source lacks, then writes everything in one transaction.
class ImportWindow : public QWidget
{
    Q_OBJECT

public:
    ImportWindow(EntryStore &store, Dialogs &dialogs, QWidget *parent = nullptr);

signals:
    // Entries were written: the host list reloads.
    void entriesChanged();

private:
    // What a read off the window's thread brings back.
    struct Read
    {
        std::optional<ImportSources::Source> source;
        QString error;
    };

    // 预览 and 导入 read the file on another thread (a big file or a slow disk never freezes the window), then
    // go on with what was read here, where the vault is.
    void startReading(bool import);
    void readingDone();
    void setReading(bool reading);
    void preview(ImportSources::Source source);
    void runImport(ImportSources::Source source);
    // The source's notes added to `notes` and the source judged against the vault; none, and said why, when there
    // is nothing to import.
    std::unique_ptr<ImportPlan> makePlan(ImportSources::Source source, QStringList &notes);
    // The format chosen in 格式.
    const ImportFormats::Format &format() const;
    void formatChosen();
    void browse();
    void showLines(const QStringList &lines);
    // `text` is the label's untranslated text (QT_TR_NOOP), which also names it.
    QLabel *addLabel(const char *text, int left, int top, int width, QWidget *buddy);

    EntryStore &m_store;
    Dialogs &m_dialogs;
    QComboBox *m_format;
    QLineEdit *m_path;
    QLineEdit *m_group;
    QComboBox *m_type;
    QCheckBox *m_overwrite;
    QPlainTextEdit *m_result;
    QList<QWidget *> m_inputs; // what the user may not change while a file is read
    QFutureWatcher<Read> m_reading;
    bool m_importAfterReading = false;
};
