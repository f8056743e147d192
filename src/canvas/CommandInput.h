#pragma once
// What the design view hands the running command before its own handling. The command classes
// stand above the canvas, so the view sees them only through this interface.

#include <Qt>

struct CADMouseEvent;

struct CADKeyEvent
{
    enum Kind
    {
        Press = 0,
        Other = 1
    };
    int kind = Press;
    int key = 0;
    // Qt's Shift, Control and Alt bits only.
    int modifiers = Qt::NoModifier;
};

class CommandInput
{
public:
    virtual ~CommandInput() = default;
    // True when the command consumed the event.
    virtual bool handleMouseEvent(CADMouseEvent& event) = 0;
    virtual bool handleKeyPress(CADKeyEvent event) = 0;
};
