#include "widgets/BackgroundWait.h"

#include "widgets/BackgroundRunner.h"

#include "base/threads/progress.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>
#include <utility>

namespace {

QDialog* makeBusyBox(QWidget* parent, const QString& text)
{
    // Centred on what the user looks at; with no window of ours active, on the parent instead.
    QWidget* active = QApplication::activeWindow();
    QWidget* anchor = active ? active : parent;
    auto* box = new QDialog(anchor, Qt::Dialog | Qt::FramelessWindowHint);
    box->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(box);
    auto* label = new QLabel(text, box);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    // Sized to its text first: an unshown widget still has Qt's default geometry.
    box->adjustSize();
    if (anchor)
        box->move(anchor->geometry().center() - box->rect().center());
    if (parent && box->parentWidget() != parent)
        box->setParent(parent, box->windowFlags());
    return box;
}

} // namespace

BackgroundWait::BackgroundWait(std::shared_ptr<vx::progress> tree)
    : m_tree(tree ? std::move(tree) : std::make_shared<vx::progress>())
{}

BackgroundWait::~BackgroundWait()
{
    delete m_box.data();
}

QDialog* BackgroundWait::makeBox(Box kind, QWidget* parent, const QString& text)
{
    delete m_box.data();
    m_kind = kind;
    switch (kind) {
    case Box::None:
        m_box = nullptr;
        break;
    case Box::Busy:
        m_box = makeBusyBox(parent, text);
        break;
    case Box::Progress: {
        auto* dialog = new QProgressDialog(text, tr("Cancel"), 0, 1000, parent);
        dialog->setWindowModality(Qt::ApplicationModal);
        m_box = dialog;
        break;
    }
    case Box::Message:
        m_box = new QMessageBox(QMessageBox::NoIcon, QString(), text, QMessageBox::Cancel, parent);
        m_box->setWindowModality(Qt::ApplicationModal);
        break;
    }
    if (m_box)
        m_box->installEventFilter(this);
    return m_box.data();
}

QProgressDialog* BackgroundWait::progressBox() const
{
    return qobject_cast<QProgressDialog*>(m_box.data());
}

QMessageBox* BackgroundWait::messageBox() const
{
    return qobject_cast<QMessageBox*>(m_box.data());
}

void BackgroundWait::setShowDelay(int delayMs)
{
    m_showDelayMs = delayMs;
}

void BackgroundWait::setTick(int intervalMs, Look look)
{
    m_tickMs = intervalMs;
    m_look = std::move(look);
}

void BackgroundWait::followTree(std::function<int(double)> value, bool withMessage)
{
    m_value = std::move(value);
    m_followMessage = withMessage;
}

void BackgroundWait::follow()
{
    QProgressDialog* dialog = progressBox();
    if (!dialog || !m_value)
        return;
    std::shared_ptr<std::wstring> message;
    const double fraction =
        m_followMessage ? m_tree->GetPercentComplete(message) : m_tree->GetPercentComplete();
    // Only a new message object replaces the label: the label a caller set stays otherwise.
    if (message && message != m_shownMessage && !message->empty()) {
        m_shownMessage = message;
        dialog->setLabelText(QString::fromStdWString(*message));
    }
    dialog->setValue(m_value(fraction));
}

bool BackgroundWait::wasCancelled() const
{
    const QProgressDialog* dialog = progressBox();
    return dialog && dialog->wasCanceled();
}

bool BackgroundWait::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the box alone, which may be half destroyed here: it is not looked at. Minimising
    // the window hides the box too; that is no end of the wait.
    if (event->type() == QEvent::Hide && !event->spontaneous() && m_onHide)
        m_onHide();
    return QObject::eventFilter(watched, event);
}

BackgroundWait::Ending BackgroundWait::run(std::function<void(const std::shared_ptr<vx::progress>&)> work)
{
    QEventLoop loop;
    bool over = false;
    Ending ending = Ending::Finished;
    const auto end = [&](Ending why) {
        if (over)
            return;
        over = true;
        ending = why;
        loop.quit();
    };

    // What the work throws on its thread is kept for the caller.
    BackgroundRunner runner([tree = m_tree, work = std::move(work)] { work(tree); });
    const auto cancel = [&] {
        if (over)
            return;
        // A cancel that comes after the work has returned changes nothing.
        if (!runner.isFinished())
            m_tree->Kill();
        end(Ending::Cancelled);
    };

    // Queued to this thread, so the loop hears an end that came before it started.
    connect(&runner, &BackgroundRunner::finished, &loop, [&] { end(Ending::Finished); });
    if (m_box) {
        if (QProgressDialog* dialog = progressBox())
            connect(dialog, &QProgressDialog::canceled, &loop, cancel);
        connect(m_box.data(), &QDialog::finished, &loop, cancel);
        connect(m_box.data(), &QObject::destroyed, &loop, cancel);
        // A progress dialog hides itself, and emits canceled after that, when its Cancel is
        // pressed: the hide is looked at after the signal has been heard. Its cancel slot called
        // directly hides it without the signal.
        m_onHide = [&] {
            QMetaObject::invokeMethod(
                &loop, [&] { wasCancelled() ? cancel() : end(Ending::Stopped); }, Qt::QueuedConnection);
        };
    }

    QTimer tick;
    if (m_tickMs > 0) {
        tick.setInterval(m_tickMs);
        connect(&tick, &QTimer::timeout, &loop, [&] {
            if (over)
                return;
            if (wasCancelled()) {
                cancel();
                return;
            }
            follow();
            // Setting a modal dialog's value serves events, which may have ended the wait.
            if (over)
                return;
            if (m_look && !m_look(*m_tree))
                end(Ending::Stopped);
            else if (runner.isFinished())
                end(Ending::Finished);
        });
        tick.start();
    }

    QTimer show;
    if (m_box && m_showDelayMs == 0) {
        m_box->show();
    } else if (m_box && m_showDelayMs > 0) {
        // A progress dialog would show itself at the first value of a slow-looking work.
        if (QProgressDialog* dialog = progressBox())
            dialog->setMinimumDuration(std::numeric_limits<int>::max());
        show.setSingleShot(true);
        connect(&show, &QTimer::timeout, &loop, [&] {
            if (!over && m_box)
                m_box->show();
        });
        show.start(m_showDelayMs);
    }

    if (!over)
        loop.exec();
    tick.stop();
    show.stop();
    m_onHide = nullptr;
    // After a cancel the work runs on until it notices the kill; nothing else happens meanwhile.
    runner.wait();
    m_failure = runner.failure();
    if (m_box) {
        m_box->removeEventFilter(this);
        delete m_box.data();
    }
    return ending;
}

void BackgroundWait::rethrowFailure() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}
