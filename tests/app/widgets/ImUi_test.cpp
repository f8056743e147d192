/*
 * Drives ImUi with build functions that are run again on each interaction, and checks which
 * widgets, layouts and values each pass leaves behind. The build functions capture local variables
 * by reference: a test changes one, starts a pass by a click, a key or onWidgetInteraction(), and
 * looks at the widgets by key. A user's change runs two passes, one that delivers it and a
 * follow-up in which the answers are false again, so counting passes is the main way to tell an
 * interaction from a mere refresh. Log lines are captured as well, because some decisions show
 * nowhere else. Deleted widgets are watched through QPointer, which turns null.
 */
#include "widgets/ImUi.h"

#include "qtstrings.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Collects the builder's log lines and every Qt warning instead of printing them.
class LogCapture
{
public:
    LogCapture()
    {
        // Qt takes a plain function as its message handler, with no room for an object. The static
        // pointer is how that function reaches the lines of this capture.
        s_lines = &lines;
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    int count(const QString& prefix) const
    {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const QString& l) { return l.startsWith(prefix); }));
    }
    // The prefix is added by the handler, so lines of the builder's own category are not counted
    // here, whatever their severity.
    QStringList warnings() const { return lines.filter(QRegularExpression("^warning: ")); }

    QStringList lines;

private:
    // Sorts by category first: a line of the builder is stored as it is, whatever its type. A
    // warning from elsewhere is stored with a prefix, and the rest goes to the handler that was
    // installed before. The category may be null, hence the check ahead of the comparison.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (s_lines && context.category && qstrcmp(context.category, "quarvel.imui") == 0)
            s_lines->append(message);
        else if (s_lines && type == QtWarningMsg)
            s_lines->append("warning: " + message);
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList* s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

// A dialog with an ImUi whose build function counts its passes. The ImUi goes before the dialog.
struct Harness
{
    // The build function is stored before the ImUi is made, because the ImUi constructor already
    // runs the first pass and calls it. A fresh harness therefore starts with at least one pass
    // counted, which is why the tests compare differences through passesOf().
    explicit Harness(std::function<void(ImUi&)> build) : body(std::move(build))
    {
        ui = std::make_unique<ImUi>(&dialog, [this](ImUi* builder) {
            ++passes;
            body(*builder);
        });
    }

    // Ends the test case both when the key is unknown and when the widget is of another class,
    // since qobject_cast gives null for either.
    template <class Widget> Widget* at(const std::string& key) const
    {
        auto* widget = qobject_cast<Widget*>(ui->widget(key));
        REQUIRE_MESSAGE(widget, key);
        return widget;
    }
    // The passes that the action runs.
    int passesOf(const std::function<void()>& action)
    {
        const int before = passes;
        action();
        return passes - before;
    }
    void show()
    {
        dialog.show();
        REQUIRE(QTest::qWaitForWindowExposed(&dialog, tsupport::kConditionWaitMs));
    }

    // The order of the members matters. The log comes first, so it catches the lines of the first
    // pass and those of the destruction. The ImUi comes last, so it is destroyed while its dialog
    // and the build function still exist.
    LogCapture log;
    QDialog dialog;
    std::function<void(ImUi&)> body;
    int passes = 0;
    std::unique_ptr<ImUi> ui;
};

// The widgets of a container's layout, in layout order.
std::vector<QWidget*> laidOut(const QWidget* box)
{
    // A null box or one without a layout gives an empty list. Items that hold no widget, such as
    // nested layouts, are left out.
    std::vector<QWidget*> widgets;
    if (QLayout* layout = box ? box->layout() : nullptr)
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* w = layout->itemAt(i)->widget())
                widgets.push_back(w);
    return widgets;
}

void flushDeletes()
{
    // Carries out pending deleteLater() calls at once and for all receivers. Processing ordinary
    // events would not be a sure substitute, as Qt holds back deferred deletions until control is
    // back in the right event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Replaces the text as a user would, one key at a time.
void retype(QLineEdit* edit, const QString& text)
{
    // With everything selected the first key replaces the old text. Each key is an event of its
    // own, so an input that follows every change runs its passes between two keys.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Clicks the check mark: a button stretched by its layout does not answer at its centre.
void clickIndicator(QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    // The style draws the two marks in different places, so the sub-element has to fit the class
    // of the button.
    const QStyle::SubElement mark =
        qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator;
    QTest::mouseClick(button, Qt::LeftButton, {},
                      button->style()->subElementRect(mark, &option, button).center());
}

constexpr const char* kNoLayout =
    "ImUi: No layout context. You must call beginVertical() or beginHorizontal() before adding widgets.";

} // namespace

TEST_CASE("ImUi: a label gives the display text and the id, a key its kind, depth and id")
{
    struct Case
    {
        const char* label;
        const char* display;
        const char* id;
    };
    // The first "##" is the one that splits: "a##b##c" gives "a" and the id "b##c". A single "#"
    // is ordinary text, and a label without "##" serves as both display text and id.
    const Case cases[] = {
        {"Name##n", "Name", "n"},           {"##n", "", "n"}, {"Plain", "Plain", "Plain"},
        {"a##b##c", "a", "b##c"},           {"", "", ""},     {"Dépôt##ü", "Dépôt", "ü"},
        {"one # two##x", "one # two", "x"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.label);
        const auto [display, id] = ImUi::parseLabel(QString::fromUtf8(c.label));
        CHECK(display == QString::fromUtf8(c.display));
        CHECK(id == c.id);
    }

    // One pass with each kind of widget. The null pointers make the inputs unbound, and the casts
    // are needed because a bare nullptr would fit the int, double and QString overloads alike.
    Harness h([](ImUi& ui) {
        ui.beginVertical(true, 20);
        ui.title("Options##opt");
        ui.button("Ok");
        ui.beginHorizontal(true, 0);
        ui.spacer(30);
        ui.expandingSpacer(true, 10);
        ui.expandingSpacer(false, 4);
        ui.text("Name##n");
        ui.image(QImage());
        ui.radio({"a"}, nullptr);
        ui.endHorizontal();
        ui.combo("Mode##m", {"x"}, nullptr);
        ui.slider("Speed", nullptr, 0, 10);
        ui.textInput("Count##c", static_cast<int*>(nullptr), 0, 9);
        ui.textInput("Size##s", static_cast<double*>(nullptr), 0.0, 9.0);
        ui.textInput("##name", static_cast<QString*>(nullptr), true);
        ui.textInput("Note##note", static_cast<QString*>(nullptr), false);
        ui.checkbox("Fast##f", nullptr);
        ui.endVertical();
    });

    struct Made
    {
        std::string key;
        const char* className;
    };
    // Sorted by key, not by call: the title is made first yet stands last. The number is the
    // depth, 1 directly inside the vertical layout and 2 inside the horizontal one. A spacer has
    // no label, so its id is made from its size, and for an expanding one also from its direction:
    // 10 and vertical become expanding_spacer_10_v.
    const Made made[] = {
        {"button_1_Ok", "QPushButton"},
        {"checkbox_1_f", "QCheckBox"},
        {"combo_1_m", "QComboBox"},
        {"combo_1_m_container", "QWidget"},
        {"combo_1_m_label", "QLabel"},
        {"expandingspacer_2_expanding_spacer_10_v", "QWidget"},
        {"expandingspacer_2_expanding_spacer_4_h", "QWidget"},
        {"image_2_image", "QLabel"},
        {"radio_2_radiogroup", "QWidget"},
        {"slider_1_Speed", "QSlider"},
        {"slider_1_Speed_container", "QWidget"},
        {"slider_1_Speed_label", "QLabel"},
        {"spacer_2_spacer_30", "QWidget"},
        {"text_2_n", "QLabel"},
        {"textinput_double_1_s", "QLineEdit"},
        {"textinput_double_1_s_container", "QWidget"},
        {"textinput_double_1_s_label", "QLabel"},
        {"textinput_int_1_c", "QLineEdit"},
        {"textinput_int_1_c_container", "QWidget"},
        {"textinput_int_1_c_label", "QLabel"},
        {"textinput_string_1_name", "QLineEdit"},
        {"textinput_string_1_note", "QLineEdit"},
        {"textinput_string_1_note_container", "QWidget"},
        {"textinput_string_1_note_label", "QLabel"},
        {"title_1_opt", "QLabel"},
    };
    // Collected from the table while its rows are checked, then compared as a whole, so a widget
    // that is not in the table fails the test too.
    std::vector<std::string> expected;
    for (const Made& m : made) {
        CAPTURE(m.key);
        expected.push_back(m.key);
        QWidget* widget = h.ui->widget(m.key);
        REQUIRE(widget);
        CHECK(QString(widget->metaObject()->className()) == m.className);
    }
    CHECK(h.ui->widgetKeys() == expected);
    // A container key ends in the key of what was added just before it. Nothing came before the
    // outer one, so its key ends in the underscore; the inner one follows the Ok button.
    CHECK(h.ui->containerKeys() == std::vector<std::string>{"layout_h_1_button_1_Ok", "layout_v_0_"});

    CHECK(h.at<QLabel>("title_1_opt")->text() == "Options");
    CHECK(h.at<QLabel>("title_1_opt")->font().bold());
    // Compared with a fresh label, so the check holds whatever the default font size of the
    // platform is.
    CHECK(h.at<QLabel>("title_1_opt")->font().pointSize() == QLabel().font().pointSize() + 2);
    CHECK(h.at<QLabel>("text_2_n")->text() == "Name");
    CHECK(h.at<QCheckBox>("checkbox_1_f")->text() == "Fast");
    CHECK(h.at<QLabel>("combo_1_m_label")->text() == "Mode");
    CHECK(h.at<QLabel>("slider_1_Speed_label")->text() == "Speed");
    CHECK(h.at<QLabel>("textinput_string_1_note_label")->text() == "Note");
    // Equal minimum and maximum fix the height at 30. The expanding spacers below have a minimum
    // in their own direction and may grow from there.
    CHECK(h.at<QWidget>("spacer_2_spacer_30")->minimumHeight() == 30);
    CHECK(h.at<QWidget>("spacer_2_spacer_30")->maximumHeight() == 30);
    const QWidget* tall = h.at<QWidget>("expandingspacer_2_expanding_spacer_10_v");
    CHECK(tall->sizePolicy().verticalPolicy() == QSizePolicy::Expanding);
    CHECK(tall->sizePolicy().horizontalPolicy() == QSizePolicy::Minimum);
    CHECK(tall->minimumHeight() == 10);
    const QWidget* wide = h.at<QWidget>("expandingspacer_2_expanding_spacer_4_h");
    CHECK(wide->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding);
    CHECK(wide->minimumWidth() == 4);

    // A row is its container holding the label, then the control; containers take no focus.
    QWidget* row = h.at<QWidget>("combo_1_m_container");
    CHECK(laidOut(row) ==
          std::vector<QWidget*>{h.at<QLabel>("combo_1_m_label"), h.at<QComboBox>("combo_1_m")});
    CHECK(h.ui->container("layout_v_0_")->focusPolicy() == Qt::NoFocus);
    CHECK(h.ui->container("layout_v_0_")->layout()->contentsMargins() == QMargins(20, 20, 20, 20));
    // Inputs are registered for the Tab order in call order; labels and containers never.
    CHECK(h.ui->tabOrder() ==
          std::vector<QWidget*>{
              h.at<QWidget>("button_1_Ok"), laidOut(h.at<QWidget>("radio_2_radiogroup")).at(0),
              h.at<QWidget>("combo_1_m"), h.at<QWidget>("slider_1_Speed"), h.at<QWidget>("textinput_int_1_c"),
              h.at<QWidget>("textinput_double_1_s"), h.at<QWidget>("textinput_string_1_name"),
              h.at<QWidget>("textinput_string_1_note"), h.at<QWidget>("checkbox_1_f")});
    // The opening bracket is part of the prefix, so only the class with exactly this name counts.
    // The build function has one push button, hence one line.
    CHECK(h.log.count("ImUi: Registering widget for tab order: QPushButton(") == 1);
    CHECK(h.log.lines.indexOf(
              QRegularExpression("^ImUi: Registering widget for tab order: QCheckBox\\(0x[0-9a-f]+\\) "
                                 "QCheckBox FocusPolicy: Qt::StrongFocus$")) >= 0);
}

TEST_CASE("ImUi: every pass lays widgets out in call order and destroys the ones it did not touch")
{
    // The build function reads these three on each pass, so a change takes effect when the next
    // pass runs and not before.
    bool hint = true;
    bool reversed = false;
    QString name = "Width";
    Harness h([&](ImUi& ui) {
        ui.beginVertical(true, 0);
        if (hint)
            ui.text("Hint##h");
        if (reversed) {
            ui.button("Go");
            ui.text(name);
        } else {
            ui.text(name);
            ui.button("Go");
        }
        ui.endVertical();
    });
    // The dialog had no layout: it gets a vertical one without margins, holding the top container.
    auto* top = qobject_cast<QVBoxLayout*>(h.dialog.layout());
    REQUIRE(top);
    CHECK(top->contentsMargins() == QMargins(0, 0, 0, 0));
    QWidget* box = h.ui->container("layout_v_0_");
    CHECK(laidOut(&h.dialog) == std::vector<QWidget*>{box});

    // QPointer turns null when its widget is destroyed. A raw pointer could not show that, and a
    // new widget may even get the old address.
    QPointer<QWidget> oldHint = h.ui->widget("text_1_h");
    QPointer<QWidget> width = h.ui->widget("text_1_Width");
    QPointer<QWidget> go = h.ui->widget("button_1_Go");
    CHECK(laidOut(box) == std::vector<QWidget*>{oldHint, width, go});

    // A label without "##" is its own id: a new text is a new widget, and the old one goes.
    hint = false;
    name = "Height";
    // A pass requested by the caller brings no user input, so it needs no follow-up and the count
    // is one.
    CHECK(h.passesOf([&] { h.ui->onWidgetInteraction(); }) == 1);
    // Both labels are gone as soon as the call returns. No widget is in the middle of a signal
    // here, so nothing has to wait for the event loop.
    CHECK_FALSE(oldHint);
    CHECK_FALSE(width);
    QWidget* height = h.ui->widget("text_1_Height");
    REQUIRE(height);
    CHECK(h.at<QLabel>("text_1_Height")->text() == "Height");
    CHECK(laidOut(box) == std::vector<QWidget*>{height, go});

    // Back again: a new widget under the old key; swapped calls swap the layout.
    hint = true;
    reversed = true;
    h.show();
    h.ui->onWidgetInteraction();
    QWidget* newHint = h.ui->widget("text_1_h");
    REQUIRE(newHint);
    CHECK(laidOut(box) == std::vector<QWidget*>{newHint, go, height});
    // The button was called in each pass, so it is still the same object, only moved within the
    // layout.
    CHECK(go == h.ui->widget("button_1_Go"));
    reversed = false;
    h.ui->onWidgetInteraction();
    CHECK(laidOut(box) == std::vector<QWidget*>{newHint, height, go});
    // Moving widgets around never shows Qt's "already in a layout" complaint.
    CHECK(h.log.warnings().filter("layout") == QStringList());
}

TEST_CASE("ImUi: a dialog with a layout of its own keeps its items ahead of the containers")
{
    LogCapture log;
    QDialog dialog;
    // Passing the dialog to the constructor installs this layout on it, so the ImUi finds one
    // already there and does not make its own.
    auto* own = new QHBoxLayout(&dialog);
    auto* before = new QLabel("before", &dialog);
    own->addWidget(before);
    bool second = false;
    ImUi ui(&dialog, [&](ImUi* b) {
        b->beginHorizontal(true, 3);
        b->text("a");
        b->endHorizontal();
        if (second) {
            b->beginVertical(true, 0);
            b->text("b");
            b->endVertical();
        }
    });
    CHECK(dialog.layout() == own);
    CHECK(laidOut(&dialog) == std::vector<QWidget*>{before, ui.container("layout_h_0_")});
    second = true;
    // The container of the first pass is kept and the new one is added behind it; the label that
    // the test put there stays in front.
    ui.onWidgetInteraction();
    // The second layout's key ends in the key of what was added last.
    CHECK(laidOut(&dialog) ==
          std::vector<QWidget*>{before, ui.container("layout_h_0_"), ui.container("layout_v_1_text_1_a")});
}

TEST_CASE("ImUi: a click runs two passes; shared keys share one widget, depths do not")
{
    QStringList answers;
    // Both outer buttons have the label Ok at depth 1 and so the same key, button_1_Ok. The third
    // has the same label at depth 2 and becomes button_2_Ok, a widget of its own.
    Harness h([&](ImUi& ui) {
        ui.beginVertical(true, 0);
        const bool first = ui.button("Ok");
        ui.text("between");
        const bool second = ui.button("Ok");
        ui.beginVertical(true, 0);
        const bool inner = ui.button("Ok");
        ui.endVertical();
        ui.endVertical();
        // One string for each pass, with one digit for each button call.
        answers << QString("%1%2%3").arg(first).arg(second).arg(inner);
    });
    h.show();
    auto* shared = h.at<QPushButton>("button_1_Ok");
    auto* deeper = h.at<QPushButton>("button_2_Ok");
    CHECK(shared != deeper);
    // One widget, where the later call put it.
    CHECK(laidOut(h.ui->container("layout_v_0_")) ==
          std::vector<QWidget*>{h.ui->widget("text_1_between"), shared,
                                h.ui->container("layout_v_1_button_1_Ok")});

    answers.clear();
    QTest::mouseClick(shared, Qt::LeftButton);
    // Both calls for the shared button see the click in the first pass, which gives 110. The
    // follow-up starts with the click used up, which gives 000.
    CHECK(answers == QStringList{"110", "000"});
    answers.clear();
    QTest::mouseClick(deeper, Qt::LeftButton);
    CHECK(answers == QStringList{"001", "000"});
}

TEST_CASE("ImUi: misuse of the layouts throws the builder's errors")
{
    struct Case
    {
        const char* name;
        std::function<void(ImUi*)> build;
        const char* message;
    };
    // These build functions fail in the very first pass, the one that the constructor runs. The
    // cases cover a widget with no layout at all, one after the last layout was closed, a
    // composite row, and an end call too many of either kind.
    const Case cases[] = {
        {"a widget before any layout", [](ImUi* ui) { ui->text("x"); }, kNoLayout},
        {"a button after the last layout closed",
         [](ImUi* ui) {
             ui->beginVertical(true, 0);
             ui->endVertical();
             ui->button("Ok");
         },
         kNoLayout},
        {"a row before any layout", [](ImUi* ui) { ui->combo("Mode", {"a"}, nullptr); }, kNoLayout},
        {"endVertical with nothing open", [](ImUi* ui) { ui->endVertical(); },
         "ImUi: endVertical() called without matching beginVertical()"},
        {"endHorizontal with nothing open",
         [](ImUi* ui) {
             ui->beginHorizontal(true, 0);
             ui->endHorizontal();
             ui->endHorizontal();
         },
         "ImUi: endHorizontal() called without matching beginHorizontal()"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        LogCapture log;
        // A new dialog for each case, so that nothing a former case left could be found by the
        // checks for remaining children.
        QDialog dialog;
        // The constructor's pass gives its error to the caller and leaves no widget behind.
        CHECK_THROWS_WITH_AS(ImUi(&dialog, c.build), c.message, std::runtime_error);
        CHECK(dialog.findChildren<QWidget*>().isEmpty());
        CHECK(dialog.findChildren<ImUi*>().isEmpty());
    }

    // The end calls do not check the kind of the layout they close.
    Harness mixed([](ImUi& ui) {
        ui.beginHorizontal(false, 0);
        ui.text("t");
        ui.endVertical();
        ui.beginVertical(true, 0);
        ui.endHorizontal();
    });
    CHECK(mixed.ui->containerKeys() == std::vector<std::string>{"layout_h_0_", "layout_v_1_text_1_t"});
    // A disabled container greys out what it holds.
    CHECK_FALSE(mixed.at<QLabel>("text_1_t")->isEnabled());
}

TEST_CASE("ImUi: a build function that throws leaves the dialog working on the next click")
{
    bool fail = false;
    int clicks = 0;
    Harness h([&](ImUi& ui) {
        ui.beginVertical(true, 0);
        if (ui.button("Go"))
            ++clicks;
        ui.beginVertical(true, 0);
        ui.text("inner");
        if (fail) {
            // Cleared before the throw, so exactly one pass fails and the next click finds a build
            // function that works.
            fail = false;
            throw std::runtime_error("broken build");
        }
        ui.endVertical();
        ui.endVertical();
    });
    h.show();
    auto* go = h.at<QPushButton>("button_1_Go");

    // The error leaves the pass with two layouts open; Qt's signal delivery never sees it.
    fail = true;
    CHECK(h.passesOf([&] { QTest::mouseClick(go, Qt::LeftButton); }) == 1);
    // The button had already answered true when the exception was thrown, so the click counts
    // although its pass was broken off. No follow-up came after the failure.
    CHECK(clicks == 1);
    CHECK_FALSE(h.ui->isPassRunning());
    CHECK(h.log.lines.contains("ImUi: the build function failed: broken build"));

    // The next click runs both passes, and the top container goes into the dialog's layout again,
    // not into the one left open.
    CHECK(h.passesOf([&] { QTest::mouseClick(go, Qt::LeftButton); }) == 2);
    // Two clicks, two counts: the click of the broken pass was used up and does not come again
    // with the second one.
    CHECK(clicks == 2);
    CHECK(laidOut(&h.dialog) == std::vector<QWidget*>{h.ui->container("layout_v_0_")});
    // The label had been made before the exception; the later, complete passes call it as well.
    CHECK(h.ui->widget("text_2_inner"));
}

TEST_CASE("ImUi: Tab and Backtab cycle through the registered widgets that can take the focus")
{
    bool checked = false;
    int count = 1;
    Harness h([&](ImUi& ui) {
        ui.beginVertical(true, 0);
        ui.text("Label");
        ui.button("A");
        ui.checkbox("B", &checked);
        ui.beginVertical(false, 0);
        ui.button("Greyed");
        ui.endVertical();
        ui.textInput("C##c", &count, 0, 100);
        ui.endVertical();
    });
    // A child of the dialog that the builder does not know. It serves as a place from which the
    // focus enters the cycle.
    auto* outside = new QLineEdit(&h.dialog); // not the builder's
    h.show();
    outside->show();
    // Focus changes need an active window: without it QApplication::focusWidget() would not follow
    // setFocus().
    h.dialog.activateWindow();
    REQUIRE(QTest::qWaitForWindowActive(&h.dialog, tsupport::kConditionWaitMs));
    QWidget* a = h.at<QWidget>("button_1_A");
    QWidget* b = h.at<QWidget>("checkbox_1_B");
    QWidget* c = h.at<QWidget>("textinput_int_1_c");
    // A, B, Greyed and C are registered. Greyed sits in a disabled container and is passed over,
    // so three candidates remain for the cycle.
    REQUIRE(h.ui->tabOrder().size() == 4);

    struct Case
    {
        QWidget* from;
        Qt::Key key;
        QWidget* to;
    };
    // The cycle wraps at both ends: Tab on the last goes to the first, Backtab on the first to the
    // last. From a widget outside it, Tab enters at the first and Backtab at the last.
    const Case cases[] = {
        {a, Qt::Key_Tab, b},       {b, Qt::Key_Tab, c},           {c, Qt::Key_Tab, a},
        {a, Qt::Key_Backtab, c},   {c, Qt::Key_Backtab, b},       {b, Qt::Key_Backtab, a},
        {outside, Qt::Key_Tab, a}, {outside, Qt::Key_Backtab, c},
    };
    for (const Case& step : cases) {
        CAPTURE(step.from->metaObject()->className());
        CAPTURE(step.key);
        step.from->setFocus();
        REQUIRE(QApplication::focusWidget() == step.from);
        // The key is sent to the dialog itself, not to the widget with the focus.
        QTest::keyClick(&h.dialog, step.key);
        CHECK(QApplication::focusWidget() == step.to);
    }
    // One line for each of the eight steps. The index is -1 in the two that start from the outside
    // field.
    CHECK(h.log.count("ImUi: Found 3 focusable widgets") == 8);
    CHECK(h.log.count("ImUi: Current widget index: -1") == 2);

    // Without a focus widget, Tab gives the focus to the first candidate.
    QApplication::focusWidget()->clearFocus();
    // Makes sure that the next Tab really starts without a focus widget, which is a case apart
    // from starting at an unknown one.
    REQUIRE(QApplication::focusWidget() == nullptr);
    QTest::keyClick(&h.dialog, Qt::Key_Tab);
    CHECK(QApplication::focusWidget() == a);
    CHECK(h.log.count("ImUi: Setting initial focus to QPushButton") == 1);
    // Other keys pass.
    QTest::keyClick(&h.dialog, Qt::Key_A);
    CHECK(QApplication::focusWidget() == a);
}

TEST_CASE("ImUi: Tab with no widget that can take the focus moves nothing")
{
    Harness h([](ImUi& ui) {
        ui.beginVertical(true, 0);
        ui.text("Only text");
        ui.beginVertical(false, 0);
        ui.button("Greyed");
        ui.endVertical();
        ui.endVertical();
    });
    auto* outside = new QLineEdit(&h.dialog);
    h.show();
    outside->show();
    h.dialog.activateWindow();
    REQUIRE(QTest::qWaitForWindowActive(&h.dialog, tsupport::kConditionWaitMs));
    // The focus has a known place before the key, so staying there can be told from losing it.
    outside->setFocus();
    REQUIRE(QApplication::focusWidget() == outside);
    QTest::keyClick(&h.dialog, Qt::Key_Tab);
    CHECK(QApplication::focusWidget() == outside);
    CHECK(h.log.count("ImUi: Found 0 focusable widgets") == 1);
    // The search ends at the empty list, before an index is worked out.
    CHECK(h.log.count("ImUi: Next widget index:") == 0);
}

TEST_CASE("ImUi: the size adjustment runs once, after the first Show event only")
{
    Harness h([](ImUi& ui) {
        ui.beginVertical(true, 10);
        ui.title("A title that is rather long");
        ui.button("Ok");
        ui.endVertical();
    });
    // Far larger than the content needs, so a later adjustment is bound to show in the size.
    h.dialog.resize(900, 700);
    bool marker = false;
    // A zero timer fires once the event loop gets to it. When the marker is set, the loop has run
    // with the dialog still hidden, and the log shows that nothing was scheduled by then.
    QTimer::singleShot(0, [&] { marker = true; });
    REQUIRE(QTest::qWaitFor([&] { return marker; }));
    CHECK(h.log.count("ImUi: Dialog shown") == 0);

    h.show();
    CHECK(h.log.count("ImUi: Dialog shown, scheduling layout adjustment") == 1);
    // The adjustment is posted by the Show event and runs later, so the test has to wait for its
    // log line before it looks at the size.
    REQUIRE(QTest::qWaitFor([&] { return h.log.count("ImUi: Performing deferred layout adjustment") == 1; }));
    CHECK(h.dialog.size() == h.dialog.sizeHint());

    h.dialog.hide();
    // Enlarged again while hidden. If the second Show adjusted the dialog too, the size at the end
    // would be the hint and not 900 by 700.
    h.dialog.resize(900, 700);
    h.dialog.show();
    marker = false;
    QTimer::singleShot(0, [&] { marker = true; });
    REQUIRE(QTest::qWaitFor([&] { return marker; }));
    CHECK(h.log.count("ImUi: Dialog shown") == 1);
    CHECK(h.log.count("ImUi: Performing deferred layout adjustment") == 1);
    CHECK(h.dialog.size() == QSize(900, 700));
}

TEST_CASE("ImUi: after beginUpdate nothing runs, and the widgets stay with the dialog")
{
    QStringList events;
    // The click on Close calls beginUpdate() in the middle of the pass, and isClosed() is true
    // from then on. The rest of the same pass takes the other branch, so the text is not called
    // and is removed at its end.
    Harness h([&](ImUi& ui) {
        ui.beginVertical(true, 0);
        if (ui.button("Close"))
            ui.beginUpdate();
        if (ui.isClosed())
            events << "closing pass";
        else
            ui.text("gone when closing##t");
        ui.button("Other");
        ui.endVertical();
    });
    h.show();
    QPointer<QWidget> other = h.ui->widget("button_1_Other");
    QPointer<QWidget> text = h.ui->widget("text_1_t");
    REQUIRE(other);

    // The closing pass runs to its end (the text it left out goes); no follow-up pass.
    CHECK(h.passesOf([&] { QTest::mouseClick(h.at<QPushButton>("button_1_Close"), Qt::LeftButton); }) == 1);
    CHECK(events == QStringList{"closing pass"});
    CHECK(h.ui->isClosed());
    CHECK_FALSE(h.dialog.isVisible());
    CHECK_FALSE(text);
    // Blocked signals keep a later click on the surviving button from reaching the builder.
    CHECK(other->signalsBlocked());

    // Neither way into a pass works any more, not the click and not the direct call.
    CHECK(h.passesOf([&] {
        QTest::mouseClick(other, Qt::LeftButton);
        h.ui->onWidgetInteraction();
    }) == 0);
    h.ui->resetLayouts();
    // On a closed builder resetLayouts() leaves the dialog's layout in place, whereas on a working
    // one it removes it.
    CHECK(h.dialog.layout() != nullptr);

    // Destroying the builder leaves the widgets to the dialog.
    h.ui.reset();
    // This holds after beginUpdate(). A builder destroyed without it takes its widgets along.
    CHECK(other);
    CHECK(h.dialog.isAncestorOf(other));
}

TEST_CASE("ImUi: a combo box keeps the user's choice over many passes; a click runs two passes")
{
    int mode = 0;
    int empty = 1;
    QStringList items{"Rough", "Finish", "Both"};
    // Three boxes: one bound to mode, one without a variable, which has to remember its own
    // choice, and one with no items but a bound index of 1.
    Harness h([&](ImUi& ui) {
        ui.beginVertical(true, 0);
        ui.combo("Mode##m", items, &mode);
        ui.combo("Unbound##u", {"a", "b", "c"}, nullptr);
        ui.combo("Empty##e", {}, &empty);
        ui.button("Refresh");
        ui.endVertical();
    });
    h.show();
    auto* box = h.at<QComboBox>("combo_1_m");
    auto* unbound = h.at<QComboBox>("combo_1_u");
    auto* none = h.at<QComboBox>("combo_1_e");
    CHECK(box->count() == 3);
    CHECK(box->currentIndex() == 0);

    for (int expected : {1, 2}) {
        // The key changes the index, which the first pass writes to the variable; the second is
        // the follow-up.
        CHECK(h.passesOf([&] { QTest::keyClick(box, Qt::Key_Down); }) == 2);
        CHECK(mode == expected);
    }
    CHECK(h.passesOf([&] { QTest::keyClick(unbound, Qt::Key_Down); }) == 2);
    CHECK(unbound->currentIndex() == 1);

    auto* refresh = h.at<QPushButton>("button_1_Refresh");
    const int passes = h.passesOf([&] {
        for (int i = 0; i < 50; ++i)
            QTest::mouseClick(refresh, Qt::LeftButton);
    });
    // 50 clicks with two passes each. The choice and the item count after them show that the
    // passes neither reset the boxes nor add the items again.
    CHECK(passes == 100);
    CHECK(mode == 2);
    CHECK(box->currentIndex() == 2);
    CHECK(box->count() == 3);
    CHECK(unbound->currentIndex() == 1);

    // The caller's change shows at the next pass, which asks for no other.
    mode = 0;
    CHECK(h.passesOf([&] { h.ui->onWidgetInteraction(); }) == 1);
    CHECK(box->currentIndex() == 0);
    // New items refill the box; the bound index still chooses.
    items = QStringList{"One", "Two"};
    mode = 1;
    // Refilling changes the index of the box for a moment, but that does not count as an
    // interaction: one pass and no follow-up.
    CHECK(h.passesOf([&] { h.ui->onWidgetInteraction(); }) == 1);
    CHECK(box->count() == 2);
    CHECK(box->currentText() == "Two");

    // An empty list stays empty and never writes back.
    CHECK(none->count() == 0);
    CHECK(none->currentIndex() == -1);
    // The box reports -1, as it has no current item. The bound variable keeps its 1 instead of
    // taking that over.
    CHECK(empty == 1);
}

TEST_CASE("ImUi: clicking each radio button in turn rebuilds the group with that button checked")
{
    int pick = 0;
    Harness h([&](ImUi& ui) {
        ui.beginVertical(true, 0);
        ui.radio({"Inside", "Outside", "On"}, &pick);
        ui.endVertical();
    });
    h.show();
    QWidget* group = h.at<QWidget>("radio_1_radiogroup");
    // Each step differs from the one before, and the first from the initial 0. A click on a button
    // that is already checked would change nothing.
    for (int i : {2, 0, 1, 2, 1}) {
        CAPTURE(i);
        // Fetched anew in each round, because each pass replaces the buttons and pointers from the
        // round before no longer belong to the group.
        std::vector<QWidget*> buttons = laidOut(group);
        REQUIRE(buttons.size() == 3);
        auto* target = qobject_cast<QRadioButton*>(buttons[static_cast<size_t>(i)]);
        // The buttons of the last pass are new children of a visible window, so the test waits
        // until they are shown before it clicks.
        REQUIRE(QTest::qWaitFor([&] { return target->isVisible(); }));
        CHECK(h.passesOf([&] { clickIndicator(target); }) == 2);
        CHECK(pick == i);
        // The click itself ran two passes, so the list has to be read once more before the check
        // marks are compared.
        buttons = laidOut(group);
        REQUIRE(buttons.size() == 3);
        for (int j = 0; j < 3; ++j)
            CHECK(qobject_cast<QRadioButton*>(buttons[static_cast<size_t>(j)])->isChecked() == (j == i));
        // The clicked button outlived its own signal and is gone on return to the event loop.
        flushDeletes();
        // Without the flush the replaced buttons would still be children of the group and be
        // counted as well. The layout holds the current three in either case.
        CHECK(group->findChildren<QRadioButton*>().size() == 3);
        CHECK(group->findChildren<QButtonGroup*>().size() == 1);
    }
    // The Tab order holds this pass's buttons.
    CHECK(h.ui->tabOrder() == laidOut(group));

    // An index out of range checks nothing.
    pick = 7;
    // 7 matches none of the three buttons. The group is rebuilt with none checked, and the
    // variable keeps its value.
    h.ui->onWidgetInteraction();
    for (QWidget* button : laidOut(group))
        CHECK_FALSE(qobject_cast<QRadioButton*>(button)->isChecked());
    CHECK(pick == 7);
}

TEST_CASE("ImUi: radio groups and images share one widget per depth; an empty group is empty")
{
    int first = 0;
    int second = 1;
    QStringList options{"x", "y"};
    const QImage small(4, 3, QImage::Format_RGB32);
    const QImage large(8, 6, QImage::Format_RGB32);
    // Radio groups and images have no label, so the two calls of each kind at depth 1 end up with
    // one key. The later call decides both the content and the place in the layout.
    Harness h([&](ImUi& ui) {
        ui.beginVertical(true, 0);
        ui.radio(options, &first);
        ui.image(small);
        ui.text("between");
        ui.radio({"p", "q", "r"}, &second);
        ui.image(large);
        ui.endVertical();
    });
    QWidget* group = h.at<QWidget>("radio_1_radiogroup");
    const std::vector<QWidget*> buttons = laidOut(group);
    // Three buttons come from the second call; the first had two options.
    REQUIRE(buttons.size() == 3);
    CHECK(qobject_cast<QRadioButton*>(buttons[0])->text() == "p");
    CHECK(qobject_cast<QRadioButton*>(buttons[1])->isChecked());
    auto* picture = h.at<QLabel>("image_1_image");
    // 8 by 6 is the size of the later image. Only sizes are compared, so the pixels need no
    // content.
    CHECK(picture->pixmap(Qt::ReturnByValue).size() == QSize(8, 6));
    CHECK(laidOut(h.ui->container("layout_v_0_")) ==
          std::vector<QWidget*>{h.ui->widget("text_1_between"), group, picture});

    Harness bare([](ImUi& ui) {
        ui.beginVertical(true, 0);
        ui.radio({}, nullptr);
        ui.endVertical();
    });
    // The group widget exists even without options, but it has no buttons and adds nothing to the
    // Tab order.
    CHECK(laidOut(bare.at<QWidget>("radio_1_radiogroup")).empty());
    CHECK(bare.ui->tabOrder().empty());
}

TEST_CASE("ImUi: bound check boxes and sliders follow their variables without counting as interactions")
{
    bool fast = false;
    int speed = 5;
    Harness h([&](ImUi& ui) {
        ui.beginVertical(true, 0);
        ui.checkbox("Fast", &fast);
        ui.slider("Speed##s", &speed, 0, 10);
        ui.endVertical();
    });
    h.show();
    auto* check = h.at<QCheckBox>("checkbox_1_Fast");
    auto* slider = h.at<QSlider>("slider_1_s");
    auto* caption = h.at<QLabel>("slider_1_s_label");
    // A bound slider has its value added to the caption, while the unbound one in the first ImUi
    // case shows the bare text.
    CHECK(caption->text() == "Speed: 5");

    // Set by the caller between interactions: shown at the next pass, and that is all.
    fast = true;
    CHECK(h.passesOf([&] { h.ui->onWidgetInteraction(); }) == 1);
    CHECK(check->isChecked());
    // The box was checked by the caller's value, so the click clears it and false goes back to the
    // variable.
    CHECK(h.passesOf([&] { clickIndicator(check); }) == 2);
    CHECK_FALSE(fast);

    // Every step of a drag writes back and runs a pass and its follow-up.
    for (int expected : {6, 7, 8}) {
        CHECK(h.passesOf([&] { QTest::keyClick(slider, Qt::Key_Right); }) == 2);
        CHECK(speed == expected);
        CHECK(caption->text() == QString("Speed: %1").arg(expected));
    }

    // Outside the range: the slider shows the nearest end, the label and the variable the value.
    for (int outside : {25, -4}) {
        speed = outside;
        CHECK(h.passesOf([&] { h.ui->onWidgetInteraction(); }) == 1);
        // The range is 0 to 10: 25 shows as 10 and -4 as 0. The caption still gives the true
        // value, and setting the slider does not write its limited position back to the variable.
        CHECK(slider->value() == (outside > 10 ? 10 : 0));
        CHECK(caption->text() == QString("Speed: %1").arg(outside));
        CHECK(speed == outside);
    }
    // Until the user moves it.
    QTest::keyClick(slider, Qt::Key_Right);
    // The step starts from the position shown, 0, and not from the -4 in the variable.
    CHECK(speed == 1);
}

TEST_CASE("ImUi: numeric inputs write back what reads as a number and show the value again")
{
    int count = 3;
    double size = 2.5;
    Harness h([&](ImUi& ui) {
        ui.beginVertical(true, 0);
        ui.textInput("Count##c", &count, -1000, 1000);
        ui.textInput("Size##s", &size, -100.0, 100.0);
        ui.endVertical();
    });
    auto* integer = h.at<QLineEdit>("textinput_int_1_c");
    auto* real = h.at<QLineEdit>("textinput_double_1_s");
    CHECK(integer->text() == "3");
    CHECK(real->text() == "2.5");

    struct Typed
    {
        const char* typed;
        const char* shown;
        int value;
    };
    // Each key runs its passes, so the field is rewritten while the text is being typed. For 50000
    // the field goes through 5, 50, 500 and 5000. The limits have four digits, so the validator
    // lets four digits stand as intermediate and refuses the fifth.
    const Typed integers[] = {
        {"007", "7", 7}, // leading zeros go
        {"-", "7", 7},   // a lone minus sign is no number: the last value comes back
        {"50000", "5000",
         5000}, // out of range but intermediate, written back as it reads; a fifth digit is refused
    };
    for (const Typed& t : integers) {
        CAPTURE(t.typed);
        // The cases build on one another: the lone minus brings back the 7 that the case before it
        // left.
        retype(integer, t.typed);
        CHECK(integer->text() == t.shown);
        CHECK(count == t.value);
    }

    struct TypedReal
    {
        const char* typed;
        const char* shown;
        double value;
    };
    // Each key is read at once here as well. With "2." the point adds nothing to the number, so
    // the field is written back as 2.
    const TypedReal reals[] = {
        {"2.", "2", 2.0}, // the trailing point goes as soon as it is typed
        {"17", "17", 17.0},
        {"-", "17", 17.0},
    };
    for (const TypedReal& t : reals) {
        CAPTURE(t.typed);
        retype(real, t.typed);
        CHECK(real->text() == t.shown);
        CHECK(size == t.value);
    }
    // Pasted: six significant digits, in the field and in the value.
    real->setText("1.23456789");
    CHECK(real->text() == "1.23457");
    // The variable ends up with the rounded number that the field shows, not with the one that was
    // pasted.
    CHECK(size == 1.23457);
    real->setText("123456789");
    CHECK(real->text() == "1.23457e+08");
    CHECK(size == 1.23457e+08);

    // The validator limits typing, not what is written back: out of range shows unclamped.
    count = 123456;
    h.ui->onWidgetInteraction();
    CHECK(integer->text() == "123456");
}

TEST_CASE("ImUi: string inputs commit on Return or follow every change")
{
    QString name = "Box";
    QString note = "n";
    QStringList answers;
    Harness h([&](ImUi& ui) {
        ui.beginVertical(true, 0);
        // The last argument chooses the mode: with true the text is committed on Return, with
        // false each change is taken over as it is typed.
        const bool committed = ui.textInput("Name##name", &name, true);
        const bool changed = ui.textInput("##note", &note, false);
        ui.endVertical();
        // First digit for the name field, second for the note field, one string for each pass. An
        // empty list therefore means that no pass ran at all.
        answers << QString("%1%2").arg(committed).arg(changed);
    });
    // Without a display text: no label and no row.
    CHECK_FALSE(h.ui->widget("textinput_string_1_note_container"));
    CHECK_FALSE(h.ui->widget("textinput_string_1_note_label"));
    // With no row around it, the field is a direct child of the layout's container.
    CHECK(h.at<QWidget>("textinput_string_1_note")->parentWidget() == h.ui->container("layout_v_0_"));
    auto* nameEdit = h.at<QLineEdit>("textinput_string_1_name");
    auto* noteEdit = h.at<QLineEdit>("textinput_string_1_note");
    CHECK(nameEdit->text() == "Box");

    // Typing alone changes nothing; Return commits: true, then false in the follow-up.
    answers.clear();
    retype(nameEdit, "Lid");
    CHECK(answers.isEmpty());
    CHECK(name == "Box");
    QTest::keyClick(nameEdit, Qt::Key_Return);
    CHECK(name == "Lid");
    CHECK(answers == QStringList{"10", "00"});
    // Return again without a change answers true once more.
    answers.clear();
    QTest::keyClick(nameEdit, Qt::Key_Return);
    CHECK(answers == QStringList{"10", "00"});

    // Text typed but not committed is taken over by the next pass.
    answers.clear();
    QTest::keyClicks(nameEdit, "2");
    h.ui->onWidgetInteraction();
    CHECK(name == "Lid2");
    // The pass finds "Lid2" in the field against "Lid" in the variable and answers true. The
    // commit happened within the pass itself, so no follow-up runs.
    CHECK(answers == QStringList{"10"});

    // The caller's change shows.
    answers.clear();
    name = "Top";
    h.ui->onWidgetInteraction();
    // Nothing uncommitted is in the field this time, so the variable wins and its text is shown.
    CHECK(nameEdit->text() == "Top");
    CHECK(answers == QStringList{"00"});

    // Without commit on finish every key writes back, and the answer stays false.
    answers.clear();
    // Moves the cursor to the end without selecting, so the keys are added behind the "n".
    noteEdit->end(false);
    QTest::keyClicks(noteEdit, "ote");
    CHECK(note == "note");
    CHECK(noteEdit->text() == "note");
    // Three keys with two passes each make six entries. The new text is in the variable, but the
    // call does not report it.
    CHECK(answers == QStringList{"00", "00", "00", "00", "00", "00"});
    note = "memo";
    h.ui->onWidgetInteraction();
    CHECK(noteEdit->text() == "memo");
}

TEST_CASE("ImUi: composite rows and removed widgets are destroyed once each")
{
    bool rows = true;
    int mode = 1;
    int speed = 3;
    int count = 2;
    double size = 1.5;
    QString text = "t";
    int pick = 0;
    // Declared outside the harness's scope, so the pointers are still there when the builder is
    // destroyed.
    std::vector<QPointer<QWidget>> all;
    {
        Harness h([&](ImUi& ui) {
            ui.beginVertical(true, 0);
            if (rows) {
                ui.beginHorizontal(true, 0);
                ui.combo("Mode", {"a", "b"}, &mode);
                ui.slider("Speed", &speed, 0, 9);
                ui.endHorizontal();
                ui.textInput("Count", &count, 0, 9);
                ui.textInput("Size", &size, 0.0, 9.0);
                ui.textInput("Text", &text, true);
            }
            ui.radio({"x", "y"}, &pick);
            ui.endVertical();
        });
        std::vector<QPointer<QWidget>> rowParts;
        // The radio group is called in each pass and has to survive, so it is not among the parts
        // expected to go.
        for (const std::string& key : h.ui->widgetKeys())
            if (key.rfind("radio", 0) != 0)
                rowParts.emplace_back(h.ui->widget(key));
        rowParts.emplace_back(h.ui->container("layout_h_1_layout_v_0_"));
        // Five inputs with a control, a label and a container each make 15, and the horizontal
        // layout is the sixteenth.
        REQUIRE(rowParts.size() == 16);
        REQUIRE(std::all_of(rowParts.begin(), rowParts.end(),
                            [](const QPointer<QWidget>& w) { return !w.isNull(); }));

        // A pass without the rows takes each of their widgets once, parents with their children.
        rows = false;
        h.ui->onWidgetInteraction();
        // A container deletes its children too, so the builder must not delete label and control a
        // second time. Here the pointers show that all of them went.
        CHECK(std::all_of(rowParts.begin(), rowParts.end(),
                          [](const QPointer<QWidget>& w) { return w.isNull(); }));
        CHECK(h.ui->widgetKeys() == std::vector<std::string>{"radio_1_radiogroup"});

        rows = true;
        h.ui->onWidgetInteraction();
        // Clears the buttons that earlier passes left waiting, so that only those replaced by the
        // coming click are counted.
        flushDeletes();
        clickIndicator(qobject_cast<QRadioButton*>(laidOut(h.at<QWidget>("radio_1_radiogroup")).at(1)));
        CHECK(pick == 1);
        for (const std::string& key : h.ui->widgetKeys())
            all.emplace_back(h.ui->widget(key));
        for (const std::string& key : h.ui->containerKeys())
            all.emplace_back(h.ui->container(key));
        for (QRadioButton* button : h.dialog.findChildren<QRadioButton*>())
            all.emplace_back(button); // also the ones waiting for deletion
        // Two buttons live, and the two sets the click's passes replaced still wait for deletion.
        CHECK(h.dialog.findChildren<QRadioButton*>().size() == 6);
        // 16 widgets by key, the 15 of the rows and the radio group; 2 containers; and 6 radio
        // buttons.
        REQUIRE(all.size() == 16 + 2 + 6);
        // The builder goes first and takes every widget; the deletions still queued find nothing.
        h.ui.reset();
        CHECK(std::all_of(all.begin(), all.end(), [](const QPointer<QWidget>& w) { return w.isNull(); }));
        CHECK(h.dialog.findChildren<QWidget*>().isEmpty());
        // Qt drops the queued deletions of an object when it is destroyed, so the flush must not
        // touch the buttons again.
        flushDeletes();
    }
}

TEST_CASE("ImUi: a widget that its own click removes outlives the click")
{
    bool armed = true;
    int fired = 0;
    // Once armed is false the button is no longer called, since && skips the call. The pass that
    // delivers the click has called it already, so it goes in the follow-up, while its clicked
    // signal is still being delivered.
    Harness h([&](ImUi& ui) {
        ui.beginVertical(true, 0);
        if (armed && ui.button("Remove me")) {
            armed = false;
            ++fired;
        }
        if (!armed)
            ui.text("Removed");
        ui.endVertical();
    });
    h.show();
    QPointer<QPushButton> button = h.at<QPushButton>("button_1_Remove me");
    QTest::mouseClick(button, Qt::LeftButton);
    CHECK(fired == 1);
    // The builder has let go of the key, but the object has to stay until the signal is over.
    // Deleting it at once would leave Qt inside a destroyed button.
    CHECK(h.ui->widget("button_1_Remove me") == nullptr);
    // Out of the layout at once, deleted on return to the event loop.
    CHECK(laidOut(h.ui->container("layout_v_0_")) == std::vector<QWidget*>{h.ui->widget("text_1_Removed")});
    flushDeletes();
    CHECK_FALSE(button);
}

TEST_CASE("ImUi: resetLayouts keeps every widget and the next pass lays them out again")
{
    int mode = 1;
    Harness h([&](ImUi& ui) {
        ui.beginVertical(true, 4);
        ui.text("Hello");
        ui.beginHorizontal(true, 0);
        ui.combo("Mode", {"a", "b"}, &mode);
        ui.endHorizontal();
        ui.endVertical();
    });
    QPointer<QWidget> hello = h.ui->widget("text_1_Hello");
    QPointer<QWidget> combo = h.ui->widget("combo_2_Mode");
    QPointer<QWidget> row = h.ui->widget("combo_2_Mode_container");
    QPointer<QWidget> box = h.ui->container("layout_v_0_");
    // The containers and the dialog's layout go, the widgets stay. They are moved up to the dialog
    // first, as a container would otherwise delete its children with it.
    h.ui->resetLayouts();
    CHECK(h.dialog.layout() == nullptr);
    CHECK_FALSE(box);
    CHECK(h.ui->containerKeys().empty());
    CHECK(hello);
    CHECK(combo);
    CHECK(hello->parentWidget() == &h.dialog);

    h.ui->onWidgetInteraction();
    REQUIRE(h.dialog.layout());
    // A new container under the old key; the pointer to the former one is null by now.
    QWidget* top = h.ui->container("layout_v_0_");
    CHECK(laidOut(top) == std::vector<QWidget*>{hello, h.ui->container("layout_h_1_text_1_Hello")});
    // The row of the combo box is a widget, not one of the layout containers, so it was kept and
    // still holds label and box.
    CHECK(laidOut(row) == std::vector<QWidget*>{h.ui->widget("combo_2_Mode_label"), combo});
    CHECK(qobject_cast<QComboBox*>(combo.data())->currentIndex() == 1);
}

TEST_CASE("ImUi: a build function that asks for a pass in every pass is cut off")
{
    // The range is wide enough that a step of one for each pass does not reach its end within the
    // limit, where setValue() would change nothing and the chain would stop by itself.
    int speed = 0;
    Harness h([&](ImUi& ui) {
        ui.beginVertical(true, 0);
        ui.slider("Speed##s", &speed, 0, 1000000);
        ui.endVertical();
        // A change the pass did not block: it counts as an interaction every time.
        if (auto* slider = qobject_cast<QSlider*>(ui.widget("slider_1_s")))
            slider->setValue(slider->value() + 1);
    });
    // The first pass and 1000 follow-ups, 1001 in all.
    CHECK(h.passes == ImUi::kMaxFollowUps + 1);
    CHECK(h.log.count("ImUi: every pass records an interaction; stopped after 1000 follow-up passes") == 1);
    // The next interaction runs the same bounded chain, and nothing is stuck.
    CHECK(h.passesOf([&] { h.ui->onWidgetInteraction(); }) == ImUi::kMaxFollowUps + 1);
    CHECK_FALSE(h.ui->isPassRunning());
}

TEST_CASE("ImUi: a dialog destroyed with its builder still inside takes everything once")
{
    LogCapture log;
    int mode = 0;
    int pick = 1;
    auto* dialog = new QDialog;
    // The dialog is the parent of the ImUi and owns it, so nothing else may delete the builder
    // here.
    QPointer<ImUi> ui = new ImUi(dialog, [&](ImUi* b) {
        b->beginVertical(true, 0);
        b->combo("Mode", {"a", "b"}, &mode);
        b->radio({"x", "y"}, &pick);
        b->endVertical();
    });
    QPointer<QWidget> row = ui->widget("combo_1_Mode_container");
    // The dialog deletes the builder as one of its children, together with the widgets that the
    // builder manages. The pointers show that both are gone; the pass data in the locals outlives
    // them.
    delete dialog;
    CHECK_FALSE(ui);
    CHECK_FALSE(row);
}
