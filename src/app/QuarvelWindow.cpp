#include "app/QuarvelWindow.h"

#include "base/logging.h"
#include "canvas/CADView.h"
#include "canvas/DocScene.h"

QuarvelWindow::QuarvelWindow(QWidget* parent) : QMainWindow(parent)
{
    m_scene = new DocScene(0, 0, 406.4, 406.4, this);
    m_view = new CADView(m_scene, this);
    setCentralWidget(m_view);
    m_commandTimer.setInterval(100);
    connect(&m_commandTimer, &QTimer::timeout, this, &QuarvelWindow::onCommandTimer);
    m_commandTimer.start();
}

QuarvelWindow::~QuarvelWindow()
{
    m_commandTimer.stop();
}

CommandResult QuarvelWindow::runCommand(const QString& name, const QStringList& parameters)
{
    m_commandLog.append(CommandRequest{name.toStdString(), parameters});
    if (!m_dispatch) {
        const std::string message = QString("Command '%1' cannot be found").arg(name).toStdString();
        vx::LogError(message);
        return CommandResult::error(message.c_str());
    }
    m_busy = true;
    CommandResult result = m_dispatch(this, name, parameters);
    m_busy = false;
    return result;
}

void QuarvelWindow::enqueueCommand(const QString& name, const QString& parameter)
{
    enqueueCommand(name, QStringList{parameter});
}

void QuarvelWindow::enqueueCommand(const QString& name, const QStringList& parameters)
{
    m_commandQueue.append(CommandRequest{name.toStdString(), parameters});
}

void QuarvelWindow::onCommandTimer()
{
    if (m_busy || m_commandQueue.isEmpty())
        return;
    const CommandRequest request = m_commandQueue.takeFirst();
    runCommand(QString::fromStdString(request.name), request.parameters);
}
