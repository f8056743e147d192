/*
 * Shows one help page in a dialog with Print and Close buttons. The page argument is either the
 * path of a Markdown or HTML file or the markup itself, and its ending decides which. It is loaded
 * once, during construction, and Print later sends that same document to the printer.
 */
#include "widgets/HelpDialog.h"

#include "widgets/MarkdownToHtml.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

const char* const kStyleSheet = "\n"
                                "p, li, h1, h2, h3 { line-height: 1.25; }\n"
                                "li {margin-bottom: 0.75em;}\n"
                                "h1 {margin-top: 0.5em; text-align: center;}";

void loadPage(QTextBrowser* browser, const QString& page)
{
    const bool markdown = page.endsWith(QLatin1String(".md"), Qt::CaseInsensitive);
    // "guide.MD" is read as a Markdown file, while "<b>Hi</b>" has neither ending and is shown
    // directly.
    if (!markdown && !page.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
        browser->setHtml(page);
        return;
    }
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The path is the caller's, not markup: escaped, the text reads exactly as the path.
        browser->setHtml(QStringLiteral("Could not open: ") + page.toHtmlEscaped());
        return;
    }
    // Images and links of the page resolve next to it.
    browser->setSearchPaths({page.left(page.lastIndexOf(QLatin1Char('/')))});
    const QByteArray bytes = file.readAll();
    // Like a C string, the text ends at the first NUL byte.
    QString text = QString::fromUtf8(bytes.constData());
    // Both conversions use UTF-8, so letters outside ASCII reach the converter intact.
    if (markdown)
        text = QString::fromStdString(markdownToHtml(text.toStdString()));
    browser->setHtml(text);
}

} // namespace

HelpDialog::HelpDialog(QWidget* parent, const QString& page) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Help"));
    auto* layout = new QVBoxLayout(this);
    auto* browser = new QTextBrowser(this);
    // Must come before loadPage: a default style sheet affects only HTML set after it.
    browser->document()->setDefaultStyleSheet(QString::fromLatin1(kStyleSheet));
    loadPage(browser, page);
    layout->addWidget(browser);

    auto* buttons = new QHBoxLayout;
    auto* printButton = new QPushButton(QStringLiteral("Print"), this);
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(printButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    connect(printButton, &QPushButton::clicked, this, [this, browser] {
        // Declared before the dialog, which stores the user's choices in it and must not outlive
        // it. Cancelling prints nothing.
        QPrinter printer(QPrinter::ScreenResolution);
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted)
            browser->document()->print(&printer);
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    // Push buttons in a dialog are auto-default, so with the focus here Enter closes the window
    // instead of printing.
    closeButton->setFocus();
    resize(700, 500);
}

HelpDialog::~HelpDialog() = default;
