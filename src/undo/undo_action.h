#pragma once
// One step the user can take back: an entry applies (redo) and reverts (undo) itself against the
// design document. Entries are shared: the stack, a composite and the code that built one may all
// hold the same entry.

#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class CADDoc;

class undo_action
{
public:
    explicit undo_action(QString name) : name(std::move(name)) {}
    virtual ~undo_action();
    virtual bool redo(CADDoc* doc) = 0;
    virtual bool undo(CADDoc* doc) = 0;
    // Whether the step is applied in the document at present.
    virtual bool alreadyExecuted() const;

    const QString name;
    // Kind of step, for code that looks at the top of the stack. Compared by address only: it must
    // point to one static text, and equal letters elsewhere are a different tag.
    const char* tag = nullptr;
};

using UndoActionPtr = std::shared_ptr<undo_action>;
// A shared pointer holds no pointer into itself, so the lists may grow by copying bytes; with a
// million entries the element-wise moves otherwise dominate pushing.
Q_DECLARE_TYPEINFO(UndoActionPtr, Q_MOVABLE_TYPE);
using UndoActionList = QVector<UndoActionPtr>;

// The tag every checkpoint carries; its address is what identifies a checkpoint.
extern const char undoCheckpointTag[];

class undo_checkpoint : public undo_action
{
public:
    undo_checkpoint();
    bool redo(CADDoc*) override { return true; }
    bool undo(CADDoc*) override { return true; }
    bool alreadyExecuted() const override { return true; }
};

// An entry made of two closures. The executed flag guards them, so neither closure ever runs twice
// in a row; a call in the wrong state answers false and runs nothing.
class undo_redo_func : public undo_action
{
public:
    using Closure = std::function<bool(CADDoc*)>;

    undo_redo_func(QString name, Closure redo, Closure undo, bool executed);
    bool redo(CADDoc* doc) override;
    bool undo(CADDoc* doc) override;
    bool alreadyExecuted() const override { return executed; }

    Closure redoClosure;
    Closure undoClosure;
    bool executed;
};

// Two entries as one step. Undo runs the first before the second, in the same order as redo; the
// members' own guards decide what actually runs.
class mua2 : public undo_action
{
public:
    mua2(QString name, UndoActionPtr first, UndoActionPtr second);
    bool redo(CADDoc* doc) override;
    bool undo(CADDoc* doc) override;
    bool alreadyExecuted() const override;

    const UndoActionPtr first;
    const UndoActionPtr second;
};

// Builders. Each returns a new entry with a null tag; both closures must be given.
UndoActionPtr CreateUndoRedoBool(QString name, std::function<bool(CADDoc*)> redo,
                                 std::function<bool(CADDoc*)> undo);
// For a change its creator has already made: pushing it applies nothing.
UndoActionPtr CreateUndoRedoAlreadyExecuted(QString name, std::function<bool(CADDoc*)> redo,
                                            std::function<bool(CADDoc*)> undo);
UndoActionPtr CreateUndoRedoVoid(QString name, std::function<void(CADDoc*)> redo,
                                 std::function<void(CADDoc*)> undo);
UndoActionPtr CreateUndoRedoAlreadyExecutedVoid(QString name, std::function<void(CADDoc*)> redo,
                                                std::function<void(CADDoc*)> undo);
// The closures do not take the document.
UndoActionPtr CreateUndoRedo(QString name, std::function<void()> redo, std::function<void()> undo);

// Members redo first to last and undo last to first; every member runs even after one answered
// false. Built executed when every member is applied now (so an empty list is executed).
UndoActionPtr CreateUndo(QString name, UndoActionList members);
UndoActionPtr CreateUndo(QString name, UndoActionPtr first, UndoActionPtr second);
