/*
 * Puts a filter in front of Qt's message handler that drops one known warning and passes the rest
 * on.
 */
#include "platform/RuntimeFolderWarning.h"

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler previousHandler = nullptr;

void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void silenceRuntimeFolderWarning()
{
    // Installing twice would make filter its own predecessor, calling itself without end.
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(filter);
}
