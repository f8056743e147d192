#pragma once
// A modal dialog that shows one help page: a Markdown page of the compiled resources (":/docs/<topic>/
// index.md"), an HTML page, or HTML text handed over directly; with Print and Close buttons. The
// caller runs it with exec and releases it with deleteLater.

#include <QDialog>
#include <QString>

class QWidget;

class HelpDialog : public QDialog
{
public:
    // A page ending in ".md" or ".html" (in any case) is a file; anything else is HTML text.
    HelpDialog(QWidget* parent, const QString& page);
    ~HelpDialog() override;
};
