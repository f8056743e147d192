/*
 * Runs long work through BackgroundWait while the caller stays inside the call, either behind a
 * plain busy box or behind a progress dialog that can cancel. Both paths test for program closing
 * before they report a failure of the work, so closing wins over an error.
 */
#include "commands/base/BackgroundWork.h"

#include "commands/base/CadCommandEx.h"

#include "canvas/CommandWindow.h"
#include "widgets/BackgroundWait.h"

#include "base/threads/progress.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <memory>

int backgroundwork::dialogValue(double fraction)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0 and never
    // reaches the cast.
    if (!(fraction > 0))
        return 0;
    if (fraction >= 1)
        return 1000;
    // The cast truncates: 0.4567 gives 456, and 0.9999 gives 999.
    return static_cast<int>(1000 * fraction);
}

void CadCommandEx::runInBackground(std::function<void()> work, std::string label)
{
    BackgroundWait wait;
    wait.makeBox(BackgroundWait::Box::Busy, m_window ? m_window->widget() : nullptr,
                 QString::fromStdString(label));
    // Closed early (Escape): the work still runs, and is waited for.
    wait.run([&work](const std::shared_ptr<vx::progress>&) { work(); });
    if (isProgramClosing())
        throw program_end_exception();
    wait.rethrowFailure();
}

bool CadCommandEx::runWithProgress(std::function<void(std::shared_ptr<vx::progress>)> work, QString title)
{
    BackgroundWait wait;
    wait.makeBox(BackgroundWait::Box::Progress, m_window ? m_window->widget() : nullptr, title);
    QProgressDialog* dialog = wait.progressBox();
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setRange(0, backgroundwork::kDialogMaximum);
    dialog->setWindowTitle(title);
    // Shows itself once the work looks like taking longer than Qt's minimum duration.
    wait.setShowDelay(-1);
    wait.followTree(&backgroundwork::dialogValue, true);
    wait.setTick(backgroundwork::kTickMs, [this](vx::progress& progress) {
        if (isProgramClosing() && !progress.IsKilled())
            progress.Kill();
        return true;
    });
    wait.run([&work](const std::shared_ptr<vx::progress>& progress) {
        try {
            work(progress);
        } catch (...) {
            // Marks the tree as stopped before the exception leaves the work.
            progress->Kill();
            throw;
        }
    });
    // A failure also sets this flag, but rethrowFailure then throws before the value is returned.
    const bool killed = wait.tree()->IsKilled();

    if (!isProgramClosing()) {
        // Handling queued events can itself start the closing, hence the second test below.
        QCoreApplication::processEvents();
        if (!isProgramClosing()) {
            wait.rethrowFailure();
            return killed;
        }
    }
    throw program_end_exception();
}
