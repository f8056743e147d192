// The window's three real modal boxes: their look, their answers, and outside text kept plain.
#include "app/WindowBoxes.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs each modal box for real and checks it from inside its own blocking call. A test arms
// onNextBox first, then calls WindowBoxes; the box's event loop lets a timer fire, which copies
// the box's state into a SeenBox and passes the box to a callback that closes it. Only then does
// the call return, so the checks read the copy and not the box. The SeenBox must outlive that
// call.
struct SeenBox
{
    QString title, text, informative, style;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    Qt::TextFormat informativeFormat = Qt::AutoText;
    QWidget* parent = nullptr;
};

// Waits for the next modal box, records it and hands it to ANSWER, which must close it.
void onNextBox(SeenBox& seen, std::function<void(QMessageBox*)> answer)
{
    auto* poll = new QTimer;
    // The timer and the callback are captured by value because onNextBox returns before the first
    // tick; the record is captured by reference and belongs to the test.
    QObject::connect(poll, &QTimer::timeout, [poll, &seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before the answer, so that events handled while the box closes cannot record it
        // twice. The timer is running its own slot here, hence deleteLater.
        poll->stop();
        poll->deleteLater();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.informative = box->informativeText();
        seen.style = box->styleSheet();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->standardButton(box->defaultButton());
        seen.parent = box->parentWidget();
        // Qt's internal name for the label, which exists only once informative text is set.
        // Without it the format stays AutoText and the PlainText checks fail.
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel"))
            seen.informativeFormat = label->textFormat();
        answer(box);
    });
    poll->start(10);
}

} // namespace

TEST_CASE("message boxes: the question's answers")
{
    const WindowBoxes real;
    // Escape counts as No, the box's only rejecting button, and Return presses the default, Yes.
    const struct
    {
        const char* how;
        bool expected;
    } cases[] = {{"yes", true}, {"no", false}, {"escape", false}, {"return", true}};
    for (const auto& c : cases) {
        CAPTURE(c.how);
        SeenBox seen;
        // A QString compares by content, where the raw pointer would compare addresses.
        const QString how = c.how;
        onNextBox(seen, [how](QMessageBox* box) {
            if (how == "yes")
                box->button(QMessageBox::Yes)->click();
            else if (how == "no")
                box->button(QMessageBox::No)->click();
            else
                QTest::keyClick(box, how == "escape" ? Qt::Key_Escape : Qt::Key_Return);
        });
        CHECK(real.askQuestion(nullptr, "Replace", "Replace the file?") == c.expected);
        CHECK(seen.title == "Replace");
        // The title serves as window title and main text; the message itself goes into the
        // informative text.
        CHECK(seen.text == "Replace");
        CHECK(seen.informative == "Replace the file?");
        CHECK(seen.buttons == (QMessageBox::Yes | QMessageBox::No));
        CHECK(seen.defaultButton == QMessageBox::Yes);
        CHECK(seen.style == "QLabel{min-width: 300px;}");
    }
}

TEST_CASE("message boxes: the information and error boxes")
{
    const WindowBoxes real;
    QWidget parent;
    SUBCASE("information")
    {
        SeenBox seen;
        onNextBox(seen, [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
        real.showMessage(&parent, "Warning", "Saved to /tmp/<b>x</b>.qvd");
        CHECK(seen.parent == &parent);
        CHECK(seen.icon == QMessageBox::NoIcon);
        CHECK(seen.buttons == QMessageBox::Ok);
        CHECK(seen.defaultButton == QMessageBox::Ok);
        CHECK(seen.style == "QLabel{min-width: 300px;}");
        CHECK(seen.informative == "Saved to /tmp/<b>x</b>.qvd");
        // A path or a message from outside is shown as it is, never as markup.
        CHECK(seen.informativeFormat == Qt::PlainText);
    }
    SUBCASE("error")
    {
        SeenBox seen;
        // With OK as the sole button, Escape activates it, so the box closes without a click.
        onNextBox(seen, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        real.showError(nullptr, "Error", "Cannot open <i>a</i>");
        CHECK(seen.parent == nullptr);
        CHECK(seen.title == "Error");
        CHECK(seen.text == "Error");
        CHECK(seen.icon == QMessageBox::Warning);
        CHECK(seen.buttons == QMessageBox::Ok);
        CHECK(seen.style == "QBotton{margin-top: 20px;} QLabel{min-width: 300px;} "
                            "QLabel#qt_msgboxex_icon_label{max-width: 250px; min-width: 100px;}");
        CHECK(seen.informativeFormat == Qt::PlainText);
    }
}
