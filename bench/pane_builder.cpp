// A command pane of 40 number fields built with the pane builder, against the same widgets,
// layouts, tab order and connections made by hand: what the builder's guarded values and shared
// field states cost per pane. Goal: within 1.5x of the hand-made pane.
#include "widgets/QuiBuilder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

constexpr int kRows = 20;  // fields in rows of label, field, unit
constexpr int kCells = 20; // fields in a two-column group of label and field

// The application is created on the first call and kept for the rest of the process. argc, name
// and argv are static because QApplication holds a reference to argc and uses argv for as long as
// it lives, so locals would leave it dangling.
QApplication* App()
{
    static int argc = 1;
    static char name[] = "bench_pane_builder";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Qt reads this variable while QApplication is constructed, so it has to be set before the
        // next line. The offscreen platform lets the panes be built without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return app;
}

// The callbacks of both panes add to it, which gives them a comparable body with a side effect.
double g_sink = 0;

void BuildWithBuilder(QWidget* pane)
{
    QuiBuilder builder(pane);
    builder.addShortcut([] { g_sink += 1; });
    QuiBox body = QuiBuilder::beginVBox(builder);
    QuiBuilder::addTitle(body, "Offset");
    for (int i = 0; i < kRows; ++i) {
        QuiBox row = QuiBuilder::beginHBox(body);
        QuiBuilder::addLabel(row, "Distance");
        // Fields start at 0, 0.5, up to 9.5. The callback takes its value by reference, so the
        // clamp to zero or more changes the caller's number, as the hand-made pane does by storing
        // the clamped result.
        QuiBuilder::addDoubleEdit(row).setDecimals(3).setValue(i * 0.5).onEditingFinished([](double& v) {
            v = std::max(0.0, v);
            g_sink += v;
        });
        QuiBuilder::addLabel(row, "mm");
    }
    QuiGroup group(body, 2, "Passes");
    group.setSpacing(10);
    // Two columns with one label and one field per pass make 20 grid rows, matching columns 0 and
    // 1 of the hand-made grid.
    for (int i = 0; i < kCells; ++i) {
        QuiLabel(group, "Depth");
        QuiDoubleEdit(group).setValue(i).onEditingFinished([](double& v) { g_sink += v; });
    }
    body.addSpacer(20);
    // The guarded pointer turns null once the pane is destroyed, so a late click does nothing.
    // deleteLater leaves the deletion to the event loop, because deleting the pane at once would
    // destroy the button while its own signal is still being delivered.
    QPointer<QWidget> guarded(pane);
    QuiBuilder::onClicked(QuiBuilder::setAlignment(QuiBuilder::addButton(body, "Close")), [guarded] {
        if (guarded)
            guarded->deleteLater();
    });
}

// The same pane the long way: every layout, margin, tab stop and connection written out.
void BuildByHand(QWidget* pane)
{
    pane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* root = new QVBoxLayout(pane);
    root->setContentsMargins(12, 12, 12, 12);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), pane);
    // Escape fires while focus is in the pane or one of its children. The default context would
    // react anywhere in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, escape, [] { g_sink += 1; });
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    root->addLayout(body, 0);
    auto* title = new QLabel("Offset", pane);
    body->addWidget(title);
    title->setAlignment(Qt::AlignHCenter);
    title->setStyleSheet("font-size: 20px; font-weight: bold;");
    QWidget* last = nullptr;
    // Remembers the previous tab stop and links it to the new one. The first call has no
    // predecessor, so it just records the widget.
    const auto chain = [&last](QWidget* w) {
        if (last)
            QWidget::setTabOrder(last, w);
        last = w;
    };
    for (int i = 0; i < kRows; ++i) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 12, 12, 12);
        body->addLayout(row, 0);
        row->addWidget(new QLabel("Distance", pane));
        auto* edit = new QLineEdit(pane);
        row->addWidget(edit);
        chain(edit);
        // The number is held by the closure below, so it lives as long as the connection, which Qt
        // drops together with the edit. The edit is also the connection's context object, which is
        // why capturing it as a raw pointer works.
        auto value = std::make_shared<double>(i * 0.5);
        edit->setText(QString::number(*value, 'f', 3));
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, value] {
            bool ok = false;
            const double v = edit->text().toDouble(&ok);
            // Text that is not a number is ignored, and leaving the field with its value unchanged
            // runs nothing. Typing -2 in a field holding 1.5 stores 0 and rewrites the text as
            // 0.000.
            if (ok && v != *value) {
                *value = std::max(0.0, v);
                g_sink += *value;
                edit->setText(QString::number(*value, 'f', 3));
            }
        });
        row->addWidget(new QLabel("mm", pane));
    }
    auto* box = new QGroupBox("Passes", pane);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(12, 12, 12, 12);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    body->addWidget(box);
    grid->setSpacing(10);
    QWidget* lastCell = nullptr;
    for (int i = 0; i < kCells; ++i) {
        auto* label = new QLabel("Depth", box);
        grid->addWidget(label, i, 0);
        // The first row has no earlier field to follow. After that the order runs field, next
        // label, next field within the group.
        if (lastCell)
            QWidget::setTabOrder(lastCell, label);
        auto* edit = new QLineEdit(box);
        grid->addWidget(edit, i, 1);
        QWidget::setTabOrder(label, edit);
        lastCell = edit;
        // The group's fields show two decimals and take negative numbers as typed: row 7 starts as
        // 7.00.
        auto value = std::make_shared<double>(i);
        edit->setText(QString::number(*value, 'f', 2));
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, value] {
            bool ok = false;
            const double v = edit->text().toDouble(&ok);
            if (ok && v != *value) {
                *value = v;
                g_sink += v;
                edit->setText(QString::number(*value, 'f', 2));
            }
        });
    }
    body->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));
    auto* close = new QPushButton("Close", pane);
    close->setFocusPolicy(Qt::StrongFocus);
    body->addWidget(close);
    chain(close);
    // The button must already be in the layout, because setAlignment looks the widget up among the
    // layout's items and changes nothing if it is not found.
    body->setAlignment(close, Qt::AlignHCenter);
    QPointer<QWidget> guarded(pane);
    QObject::connect(close, &QPushButton::clicked, close, [guarded] {
        if (guarded)
            guarded->deleteLater();
    });
}

// The build function is a template argument, so both panes run through exactly the same loop.
template <void (*Build)(QWidget*)> void BM_Pane(benchmark::State& state)
{
    // Qt aborts when a widget is constructed before the application exists.
    App();
    for (auto _ : state) {
        // The pane is destroyed at the end of each iteration, so the measured time covers tearing
        // down the widget tree as well as building it. The child search below is also inside the
        // timing, for both panes.
        auto pane = std::make_unique<QWidget>();
        Build(pane.get());
        benchmark::DoNotOptimize(pane->findChildren<QLineEdit*>().size());
    }
    state.counters["fields"] = kRows + kCells;
}

} // namespace

BENCHMARK_TEMPLATE(BM_Pane, BuildWithBuilder)
    ->Name("pane40/builder")
    ->Iterations(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Pane, BuildByHand)
    ->Name("pane40/by_hand")
    ->Iterations(1000)
    ->Unit(benchmark::kMillisecond);
