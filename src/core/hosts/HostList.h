#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class EntryStore;

// The three filters of the main window.
struct HostListFilter
{
    QString group;                 // the chosen item of the group box; "查看全部组" passes every group
    QString search;                // FilterText: a part of one of the five shown texts, in any case
    bool showRecycled = false;     // ShowRecycled
    bool withStoredValues = false; // the command line's JSON: each row's user and stored codes as well
};

// One listed row, as shown.
struct HostRow
{
    QString name, ip, phone, qq, remark, type, group;
    int star = 0;          // 1-5 colours the row; 0 none
    QString toolTip;       // "星标添加时间:…" for a starred row when the vault records the time
    bool recycled = false; // listed from the recycle bin: drawn grey
    // Only withStoredValues: the user, the jump host (empty for none), and the star and recycle bin codes as the
    // vault keeps them ("1"-"5", "0" or "1"; a null text for NULL), the form the export writes.
    QString user, via, starCode, recycledCode;
};

struct HostListResult
{
    std::vector<HostRow> rows;
    QStringList groups; // the group box: "查看全部组", "无", then every other group in order of first appearance
    int normal = 0;     // rows of the chosen group(s) outside the recycle bin, listed or not
    int recycled = 0;   // rows of the chosen group(s) in the recycle bin
    int shown = 0;      // rows listed
    int tampered = 0;   // level 4: rows with a value that does not open where it is (changed or moved), shown empty
};

namespace HostList {

// The group box's first item as the filter, the command line's --group and the groups list know it: never
// translated (a window shows it in the user's language and keeps this value beside it).
inline const QString AllGroups = QStringLiteral("查看全部组");
// The group an entry has when none is given: stored data, never translated.
inline const QString NoGroup = QStringLiteral("无");

// Reads the whole data table once and decrypts what is listed, with the keys of the signed-in vault. A value that
// cannot be decrypted shows as an empty text; the row is still listed (at level 4 it is counted in `tampered`).
// Throws VaultError.
HostListResult LoadHostList(const EntryStore &store, const HostListFilter &filter);

// Said when a level-4 list met rows with values that do not open where they are.
QString tamperedText(int rows);

// The counts label: "正常共12条信息,回收站共3条信息,显示共12条,读取耗时:0秒".
QString countsText(const HostListResult &result, qint64 seconds);

} // namespace HostList
