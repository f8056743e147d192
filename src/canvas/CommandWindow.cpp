/*
 * Default file prompt, which blocks in Qt's modal dialog until the user chooses or cancels.
 */
#include "canvas/CommandWindow.h"

#include <QFileDialog>

QString CommandWindow::askOpenFileName(const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(widget(), caption, folder, filter);
}
