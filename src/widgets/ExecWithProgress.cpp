#include "widgets/ExecWithProgress.h"

#include "widgets/BackgroundRunner.h"

#include "base/threads/progress.h"

#include <QProgressDialog>
#include <QTimer>

namespace qtutils {

namespace {
constexpr int kMaximum = 1000;
// The work only stores its progress; these looks move the bar smoothly enough for the eye.
constexpr int kPoolPollMs = 10;
constexpr int kThreadPollMs = 30;
} // namespace

int progressDialogValue(double fraction)
{
    // Compared before converting: a NaN or huge fraction must not reach the integer cast.
    if (!(fraction * kMaximum >= 2.0))
        return 1;
    if (fraction * kMaximum >= kMaximum - 1)
        return kMaximum - 1;
    return static_cast<int>(fraction * kMaximum);
}

bool execWithProgress(TaskWithProgress* task, QWidget* parent, const QString& title)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto value = std::make_shared<std::atomic<int>>(0);

    auto* dialog = new QProgressDialog(parent, Qt::WindowFlags());
    dialog->setWindowTitle(title);
    dialog->setMaximum(kMaximum);
    QObject::connect(dialog, &QProgressDialog::canceled, [cancelled] { cancelled->store(true); });

    // The task's own exception is kept and thrown again here as it was.
    BackgroundRunner runner(
        [task, cancelled, value] { task->run(kMaximum, cancelled, [value](int v) { value->store(v); }); });
    QObject::connect(&runner, &BackgroundRunner::finished, dialog, &QWidget::hide);

    auto* timer = new QTimer(dialog);
    QObject::connect(
        timer, &QTimer::timeout, timer, [dialog, value] { dialog->setValue(value->load()); },
        Qt::DirectConnection);
    timer->start(kPoolPollMs);

    dialog->exec();

    // After a cancel the task may still run: it must see the flag and return by itself.
    runner.wait();
    timer->stop();
    dialog->hide();
    const bool wasCancelled = dialog->wasCanceled();
    dialog->deleteLater();
    runner.rethrowFailure();
    return !wasCancelled;
}

bool ExecWithProgress(QWidget* parent, const QString& label,
                      std::function<void(std::shared_ptr<vx::progress>)> work)
{
    auto tree = std::make_shared<vx::progress>();

    auto* dialog = new QProgressDialog(label, QObject::tr("Cancel"), 0, kMaximum, parent, Qt::WindowFlags());
    dialog->setMinimumWidth(300);
    auto* timer = new QTimer(dialog);
    timer->setInterval(kThreadPollMs);

    // An exception that leaves the work counts as a failed run, which the caller sees as a
    // killed tree.
    BackgroundRunner runner([work = std::move(work), tree] {
        try {
            work(tree);
        } catch (...) {
            tree->Kill();
        }
    });

    QObject::connect(dialog, &QProgressDialog::canceled, timer, &QTimer::stop);
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [tree, &runner] {
        if (!runner.isFinished())
            tree->Kill();
    });
    QObject::connect(timer, &QTimer::timeout, dialog,
                     [dialog, tree] { dialog->setValue(progressDialogValue(tree->GetPercentComplete())); });
    QObject::connect(&runner, &BackgroundRunner::finished, dialog, &QDialog::accept);
    QObject::connect(&runner, &BackgroundRunner::finished, timer, &QTimer::stop);

    timer->start();
    dialog->exec();

    timer->stop();
    runner.wait();
    // The timer is the dialog's child and goes with it.
    dialog->deleteLater();
    return !tree->IsKilled();
}

} // namespace qtutils
