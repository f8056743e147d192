// The undo stack against Qt's QUndoStack doing the same work: a million entries pushed, undone
// and redone, and a checkpoint folded over 100k entries (a macro around as many commands on the
// Qt side). Each iteration builds and destroys its whole history.
#include "undo/UndoStack.h"

#include <QUndoCommand>
#include <QUndoStack>

#include <benchmark/benchmark.h>

namespace {

constexpr int kEntries = 1000000;
constexpr int kFolded = 100000;

class CountCommand : public QUndoCommand
{
public:
    explicit CountCommand(long* value, QUndoCommand* parent = nullptr)
        : QUndoCommand(QStringLiteral("Step"), parent), m_value(value)
    {}
    void redo() override { ++*m_value; }
    void undo() override { --*m_value; }

private:
    long* m_value;
};

// The form most document actions use: closures that take the document and answer.
UndoActionPtr countEntry(long* value)
{
    return CreateUndoRedoBool(
        QStringLiteral("Step"),
        [value](CADDoc*) {
            ++*value;
            return true;
        },
        [value](CADDoc*) {
            --*value;
            return true;
        });
}

// Closures without arguments, each wrapped once more by the builder.
UndoActionPtr countEntryVoid(long* value)
{
    return CreateUndoRedo(
        QStringLiteral("Step"), [value] { ++*value; }, [value] { --*value; });
}

template <UndoActionPtr (*Make)(long*)> void BM_UndoStackPushUndoRedo(benchmark::State& state)
{
    long value = 0;
    for (auto _ : state) {
        UndoStack stack(nullptr);
        for (int i = 0; i < kEntries; ++i)
            stack.push(Make(&value));
        while (stack.undo()) {
        }
        while (stack.redo()) {
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
// Fixed iteration counts: the first pass pays the page faults of a fresh heap on both sides.
BENCHMARK_TEMPLATE(BM_UndoStackPushUndoRedo, countEntry)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_TEMPLATE(BM_UndoStackPushUndoRedo, countEntryVoid)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_QUndoStackPushUndoRedo(benchmark::State& state)
{
    long value = 0;
    for (auto _ : state) {
        QUndoStack stack;
        for (int i = 0; i < kEntries; ++i)
            stack.push(new CountCommand(&value));
        while (stack.canUndo())
            stack.undo();
        while (stack.canRedo())
            stack.redo();
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_QUndoStackPushUndoRedo)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UndoStackCollapse(benchmark::State& state)
{
    long value = 0;
    for (auto _ : state) {
        UndoStack stack(nullptr);
        stack.pushCheckpoint();
        for (int i = 0; i < kFolded; ++i)
            stack.push(countEntry(&value));
        stack.collapseToCheckpoint(QStringLiteral("Folded"));
        stack.undo();
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * kFolded);
}
BENCHMARK(BM_UndoStackCollapse)->Unit(benchmark::kMillisecond);

void BM_QUndoStackMacro(benchmark::State& state)
{
    long value = 0;
    for (auto _ : state) {
        QUndoStack stack;
        stack.beginMacro(QStringLiteral("Folded"));
        for (int i = 0; i < kFolded; ++i)
            stack.push(new CountCommand(&value));
        stack.endMacro();
        stack.undo();
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * kFolded);
}
BENCHMARK(BM_QUndoStackMacro)->Unit(benchmark::kMillisecond);

// The fold alone, the pushes outside the timing.
void BM_UndoStackCollapseOnly(benchmark::State& state)
{
    long value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto stack = std::make_unique<UndoStack>(nullptr);
        stack->pushCheckpoint();
        for (int i = 0; i < kFolded; ++i)
            stack->push(countEntry(&value));
        state.ResumeTiming();
        stack->collapseToCheckpoint(QStringLiteral("Folded"));
        benchmark::DoNotOptimize(stack->undoList().size());
        state.PauseTiming();
        stack.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFolded);
}
BENCHMARK(BM_UndoStackCollapseOnly)->Unit(benchmark::kMillisecond);

} // namespace
