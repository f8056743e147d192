/*
 * Fills the Help menu and answers its entries with an about box or a web page. The web entries
 * build their address with webLink, which adds the platform and build number, and hand it to
 * openWebPage, which falls back to showing the address in a message box. The browser and the data
 * folder are both opened through WindowBoxes, whose result decides whether the user is told of a
 * failure.
 */
#include "app/HelpActions.h"

#include "app/WindowAction.h"
#include "app/WindowBoxes.h"
#include "base/logging.h"
#include "canvas/CommandWindow.h"
#include "shell/QuarvelApp.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {

const char* platformName()
{
#if defined(Q_OS_MACOS)
    return "osx";
#elif defined(Q_OS_WIN)
    return "windows";
#else
    return "linux";
#endif
}

} // namespace

// The handlers capture this object, so it must outlive their use. Each web address is built when
// its entry is triggered.
HelpActions::HelpActions(CommandWindow* window, const WindowBoxes& boxes) : m_window(window), m_boxes(boxes)
{
    QWidget* owner = window->widget();
    m_about = windowAction(owner, QObject::tr("&About"), {}, {}, nullptr, [this] { about(); });
    // The key every program answers with its help.
    m_help = windowAction(owner, QObject::tr("Help"), QKeySequence::HelpContents, {}, nullptr,
                          [this] { openWebPage(webLink(false, "/quarvel-course/")); });
    m_updates = windowAction(owner, QObject::tr("Check For Updates"), {}, {}, nullptr,
                             [this] { openWebPage(webLink(true, "/quarvel/download/")); });
    // The label takes its host from the same webLink call the handler uses, so the text and the
    // page opened cannot drift apart.
    m_website = windowAction(owner, QObject::tr("Go to ") + webLink(false, "/").host(), {}, {}, nullptr,
                             [this] { openWebPage(webLink(false, "/")); });
}

void HelpActions::fillMenu(QMenu* menu) const
{
    menu->addActions({m_about, m_help, m_website, m_updates});
}

void HelpActions::about()
{
    QuarvelApp* app = QuarvelApp::instance();
    QMessageBox box(m_window->widget());
    box.setWindowTitle(QObject::tr("About Quarvel"));
    box.setTextFormat(Qt::RichText);
    QString text = QStringLiteral("Build %1, Built on: %2<br/><br/>")
                       .arg(app->buildNumber())
                       .arg(app->buildDate().toHtmlEscaped());
    const UpdateInfo& latest = app->latestRelease();
    // Without a known newer release the box shows only this build's number and date.
    if (latest.available) {
        // The link and date come from the network: escaped, and only a web link is offered.
        const QUrl link(latest.downloadLink);
        if (link.isValid() && (link.scheme() == "https" || link.scheme() == "http"))
            text += QStringLiteral("<br/><a href='%1'>Build %2 was released on %3</a><br/>")
                        .arg(link.toString(QUrl::FullyEncoded).toHtmlEscaped())
                        .arg(latest.revision)
                        .arg(latest.buildDate.toHtmlEscaped());
    }
    box.setText(text);
    QPushButton* openData = box.addButton(QObject::tr("Open Data Directory"), QMessageBox::ActionRole);
    box.addButton(QObject::tr("Close"), QMessageBox::ActionRole);
    box.exec();
    // The folder is opened only after the box has closed and only if its button was the one
    // clicked; the message then appears only when opening failed, and names the folder so the user
    // can find it by hand.
    if (box.clickedButton() == openData && !m_boxes.open(QUrl::fromLocalFile(app->dataFolder())))
        m_boxes.showMessage(
            m_window->widget(), QObject::tr("Data Directory"),
            QObject::tr("The folder could not be opened. It is:\n\n%1").arg(app->dataFolder()));
}

// The path must start with a slash, because a URL with a host and a relative path is not valid. On
// Linux the query begins "app=qv&platform=linux", followed by the build number.
QUrl HelpActions::webLink(bool mainSite, const char* path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(mainSite ? QStringLiteral("www.brennick.com") : QStringLiteral("my.brennick.com"));
    url.setPath(QString::fromLatin1(path));
    url.setQuery(QStringLiteral("app=qv&platform=%1&buildnum=%2")
                     .arg(QString::fromLatin1(platformName()))
                     .arg(QuarvelApp::kBuildNumber));
    return url;
}

bool HelpActions::openWebPage(const QUrl& url)
{
    // Without a browser the desktop only writes to the log; the user must learn where to go.
    if (m_boxes.open(url))
        return true;
    vx::LogWarning("Could not open " + url.toString().toStdString());
    m_boxes.showMessage(
        m_window->widget(), QObject::tr("Web Page"),
        QObject::tr("No web browser could open the page. Its address is:\n\n%1").arg(url.toString()));
    return false;
}
