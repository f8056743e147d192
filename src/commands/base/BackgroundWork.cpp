#include "commands/base/BackgroundWork.h"

#include "commands/base/CadCommandEx.h"

#include "canvas/CommandWindow.h"
#include "widgets/BackgroundRunner.h"

#include "base/threads/progress.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <utility>

int backgroundwork::dialogValue(double fraction)
{
    if (!(fraction > 0))
        return 0;
    if (fraction >= 1)
        return 1000;
    return static_cast<int>(1000 * fraction);
}

void CadCommandEx::runInBackground(std::function<void()> work, std::string label)
{
    QWidget* own = m_window ? m_window->widget() : nullptr;
    // With no window of ours active, the box centres on the command's window instead.
    QWidget* active = QApplication::activeWindow();
    QWidget* anchor = active ? active : own;

    QPointer<QDialog> box = new QDialog(anchor, Qt::Dialog | Qt::FramelessWindowHint);
    box->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(box);
    auto* text = new QLabel(QString::fromStdString(label), box);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    // Sized to its text first: an unshown widget still has Qt's default geometry.
    box->adjustSize();
    if (anchor)
        box->move(anchor->geometry().center() - box->rect().center());
    if (own && box->parentWidget() != own)
        box->setParent(own, box->windowFlags());

    // What the work throws on its thread is handed back here.
    BackgroundRunner runner([&work] { work(); });
    connect(&runner, &BackgroundRunner::finished, box, &QDialog::close);
    box->exec();
    // Closed early (Escape): the work still runs, and owns what it captured.
    runner.wait();
    if (box)
        box->deleteLater();

    if (isProgramClosing())
        throw program_end_exception();
    runner.rethrowFailure();
}

bool CadCommandEx::runWithProgress(std::function<void(std::shared_ptr<vx::progress>)> work, QString title)
{
    QPointer<QProgressDialog> dialog = new QProgressDialog(m_window ? m_window->widget() : nullptr);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setRange(0, backgroundwork::kDialogMaximum);
    dialog->setWindowTitle(title);
    dialog->setLabelText(title);
    auto progress = std::make_shared<vx::progress>();
    QEventLoop loop;
    connect(dialog, &QProgressDialog::canceled, &loop, [&progress, &loop] {
        progress->Kill();
        loop.quit();
    });

    std::unique_ptr<BackgroundRunner> worker;
    try {
        worker = std::make_unique<BackgroundRunner>([&work, progress] {
            try {
                work(progress);
            } catch (...) {
                progress->Kill();
                throw;
            }
        });
    } catch (...) {
        delete dialog.data();
        throw;
    }
    // Queued to the GUI thread, so the loop hears the end even when it comes before the loop runs.
    connect(worker.get(), &BackgroundRunner::finished, &loop, &QEventLoop::quit);

    std::shared_ptr<std::wstring> shownMessage;
    QTimer timer;
    timer.setInterval(backgroundwork::kTickMs);
    connect(&timer, &QTimer::timeout, &loop, [&] {
        std::shared_ptr<std::wstring> message;
        const double fraction = progress->GetPercentComplete(message);
        if (dialog) {
            if (message && message != shownMessage && !message->empty()) {
                shownMessage = message;
                dialog->setLabelText(QString::fromStdWString(*message));
            }
            dialog->setValue(backgroundwork::dialogValue(fraction));
        }
        if (worker->isFinished())
            loop.quit();
        if (isProgramClosing() && !progress->IsKilled())
            progress->Kill();
    });
    dialog->hide();
    timer.start();
    loop.exec();

    const bool killed = progress->IsKilled();
    timer.stop();
    // A cancelled work runs on until it notices; nothing else happens here meanwhile.
    worker->wait();
    if (dialog) {
        dialog->close();
        delete dialog.data();
    }

    if (!isProgramClosing()) {
        QCoreApplication::processEvents();
        if (!isProgramClosing()) {
            worker->rethrowFailure();
            return killed;
        }
    }
    throw program_end_exception();
}
