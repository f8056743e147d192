/*
 * Builds a page address from a base address, a fresh view number and a port, shows it, and passes
 * it to the desktop's browser on a click. The address is fixed in the constructor, and both the
 * button state and the opening itself depend on the same check of it.
 */
#include "dialogs/WebBrowserDialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Counts up from 1 for the run of the program, so two dialogs do not share a number.
int nextViewId()
{
    static int counter = 0;
    return ++counter;
}

} // namespace

WebBrowserDialog::WebBrowserDialog(QWidget* parent, const QString& address, int webSocketPort)
    : QDialog(parent), m_webSocketPort(webSocketPort), m_viewId(nextViewId())
{
    setObjectName(QStringLiteral("WebBrowserDialog"));
    setWindowTitle(tr("Dialog"));
    // Must come before canOpen is asked below. The first dialog with port 8080 appends
    // "?viewId=1&ws=8080".
    m_pageAddress = address + QStringLiteral("?viewId=%1&ws=%2").arg(m_viewId).arg(m_webSocketPort);

    auto* layout = new QVBoxLayout(this);
    auto* shown = new QLabel(m_pageAddress, this);
    shown->setObjectName(QStringLiteral("address"));
    shown->setTextFormat(Qt::PlainText);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setWordWrap(true);
    layout->addWidget(shown);
    auto* buttons = new QHBoxLayout;
    m_open = new QPushButton(tr("Open in Browser"), this);
    m_open->setObjectName(QStringLiteral("open"));
    m_open->setEnabled(canOpen());
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    buttons->addStretch();
    buttons->addWidget(m_open);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_open, &QPushButton::clicked, this, &WebBrowserDialog::openInBrowser);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

bool WebBrowserDialog::canOpen() const
{
    const QUrl url(m_pageAddress, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

void WebBrowserDialog::openInBrowser()
{
    // Checked again because the slot is public and can be called without the button, whose
    // disabled state would not stop that.
    if (canOpen())
        QDesktopServices::openUrl(QUrl(m_pageAddress, QUrl::StrictMode));
}
