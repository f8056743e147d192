#pragma once
// How commands open the web page dialog without linking its embedded browser: the dialog's own
// library installs the opener from a static initialiser, and only the program and the tests that
// show pages link it. Qt WebEngine costs each program that links it seconds to link and to start,
// which every other test program would pay for nothing.

#include <QString>

#include <functional>

class QDialog;
class QUrl;
class QWidget;

namespace webpage {

using Opener = std::function<QDialog*(QWidget* parent, const QString& address, int webSocketPort,
                                      const QString& executionId)>;

// An https address with a host; plain http only on 127.0.0.1, where nothing crosses a network.
bool isAllowedAddress(const QUrl& url);

// Returns the opener installed before.
Opener setOpener(Opener opener);
// The dialog for the page, not yet shown; null when no opener is installed.
QDialog* create(QWidget* parent, const QString& address, int webSocketPort, const QString& executionId);

} // namespace webpage
