/*
 * Holds the one process-wide function that builds the web page dialog, so that create() can be
 * called without knowing the dialog's class.
 */
#include "dialogs/web/WebPageOpener.h"

#include <QUrl>

#include <utility>

namespace webpage {

namespace {

// Reached from other units' static initialisers: made on first use.
Opener& installed()
{
    static Opener opener;
    return opener;
}

} // namespace

bool isAllowedAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // The host is compared as text, so plain http to "localhost" is refused although it usually
    // means the same machine.
    return url.scheme() == QLatin1String("https") ||
           (url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1"));
}

Opener setOpener(Opener opener)
{
    return std::exchange(installed(), std::move(opener));
}

QDialog* create(QWidget* parent, const QString& address, int webSocketPort, const QString& executionId)
{
    const Opener& opener = installed();
    return opener ? opener(parent, address, webSocketPort, executionId) : nullptr;
}

} // namespace webpage
