// The immediate-mode dialog builder: one pass over a dialog of 50 widgets (every widget found by
// its key, updated from its variable and checked in place in its layout), against the code-built
// pane builder making the same widgets once. Goal: a pass under 2 ms.
#include "widgets/ImUi.h"
#include "widgets/QuiBuilder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QLoggingCategory>

#include <array>
#include <memory>

namespace {

// 1 title, 10 texts, 10 buttons, 10 check boxes, 10 number fields, 5 combo boxes, 4 integer
// fields: 50 widgets, the rows with their labels.
constexpr int kGroups = 10;
constexpr int kWidgets = 1 + 4 * kGroups + 5 + 4;

QApplication* App()
{
    static int argc = 1;
    static char name[] = "bench_imui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QApplication(argc, argv);
        // The builder's debug lines would measure the terminal.
        QLoggingCategory::setFilterRules("quarvel.imui.debug=false");
        return made;
    }();
    return app;
}

struct Values
{
    std::array<bool, kGroups> checks{};
    std::array<double, kGroups> depths{};
    std::array<int, 5> modes{};
    std::array<int, 4> counts{};
    int clicks = 0;
};

void Build(ImUi* ui, Values& v)
{
    static const QStringList kModes{"Rough", "Finish", "Both"};
    ui->beginVertical(true, 12);
    ui->title("Cut settings##title");
    for (int i = 0; i < kGroups; ++i) {
        const QString n = QString::number(i);
        ui->beginHorizontal(true, 0);
        ui->text("Pass " + n + "##t" + n);
        if (ui->button("Apply##b" + n))
            ++v.clicks;
        ui->checkbox("Climb##c" + n, &v.checks[static_cast<size_t>(i)]);
        ui->textInput("Depth##d" + n, &v.depths[static_cast<size_t>(i)], 0.0, 100.0);
        ui->endHorizontal();
    }
    for (int i = 0; i < 5; ++i)
        ui->combo("Mode##m" + QString::number(i), kModes, &v.modes[static_cast<size_t>(i)]);
    for (int i = 0; i < 4; ++i)
        ui->textInput("Count##n" + QString::number(i), &v.counts[static_cast<size_t>(i)], 0, 1000);
    ui->endVertical();
}

void BM_ImUiPass(benchmark::State& state)
{
    App();
    Values values;
    for (int i = 0; i < kGroups; ++i)
        values.depths[static_cast<size_t>(i)] = 0.5 * i;
    QDialog dialog;
    auto ui = std::make_unique<ImUi>(&dialog, [&values](ImUi* b) { Build(b, values); });
    dialog.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // A pass with no interaction: what every click costs twice.
        ui->onWidgetInteraction();
    }
    benchmark::DoNotOptimize(dialog.findChildren<QLineEdit*>().size());
    state.counters["widgets"] = kWidgets;
}

// The first pass creates every widget: the builder's whole set-up.
void BM_ImUiFirstPass(benchmark::State& state)
{
    App();
    Values values;
    for (auto _ : state) {
        auto dialog = std::make_unique<QDialog>();
        auto ui = std::make_unique<ImUi>(dialog.get(), [&values](ImUi* b) { Build(b, values); });
        state.PauseTiming();
        ui.reset();
        dialog.reset();
        state.ResumeTiming();
    }
    state.counters["widgets"] = kWidgets;
}

// The same widgets, layouts and handlers made once by the pane builder.
void BM_QuiBuilderOnce(benchmark::State& state)
{
    App();
    Values values;
    static const QStringList kModes{"Rough", "Finish", "Both"};
    for (auto _ : state) {
        auto pane = std::make_unique<QWidget>();
        QuiBuilder builder(pane.get());
        QuiBox body = QuiBuilder::beginVBox(builder);
        QuiBuilder::addTitle(body, "Cut settings");
        for (int i = 0; i < kGroups; ++i) {
            QuiBox row = QuiBuilder::beginHBox(body);
            QuiBuilder::addLabel(row, "Pass " + QString::number(i));
            QuiBuilder::onClicked(QuiBuilder::addButton(row, "Apply"), [&values] { ++values.clicks; });
            QuiGroup checks(row, 1, QString());
            bool* check = &values.checks[static_cast<size_t>(i)];
            QuiCheckBox(checks, "Climb").setChecked(*check).onToggled([check](bool on) { *check = on; });
            QuiBuilder::addLabel(row, "Depth");
            double* depth = &values.depths[static_cast<size_t>(i)];
            QuiBuilder::addDoubleEdit(row).setValue(*depth).onEditingFinished(
                [depth](double& d) { *depth = d; });
        }
        QuiGroup rows(body, 2, QString());
        for (int i = 0; i < 5; ++i) {
            QuiLabel(rows, "Mode");
            int* mode = &values.modes[static_cast<size_t>(i)];
            QuiCombo(rows, kModes).setCurrentIndex(*mode).onChanged([mode](int& m) { *mode = m; });
        }
        for (int i = 0; i < 4; ++i) {
            QuiLabel(rows, "Count");
            int* count = &values.counts[static_cast<size_t>(i)];
            QuiLineEdit(rows).setText(QString::number(*count)).onEditingFinished([count](QString& t) {
                *count = t.toInt();
            });
        }
        state.PauseTiming();
        pane.reset();
        state.ResumeTiming();
    }
    state.counters["widgets"] = kWidgets;
}

} // namespace

BENCHMARK(BM_ImUiPass)->Name("imui50/pass")->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImUiFirstPass)->Name("imui50/first_pass")->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuiBuilderOnce)->Name("imui50/quibuilder_once")->Iterations(200)->Unit(benchmark::kMicrosecond);
