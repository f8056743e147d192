#pragma once
// The moment the main window is first on screen, for measuring start-up. Off unless the
// environment asks for it: QUARVEL_REPORT_SHOWN makes the program print
// "quarvel shown <microseconds since the epoch> cpu-ms <the process's CPU time so far>" on
// standard output once the window's first expose has been painted, and the value "exit" also ends the program
// then, so that a harness can start it again and again.

#include <QtGlobal>

#include <functional>

class QWidget;

// Calls REPORT once, with the wall-clock time in microseconds since the epoch, after the first
// expose of WINDOW (which must be shown) has been handled. Nothing when the window has no native
// window yet.
void onFirstShown(QWidget* window, std::function<void(qint64 epochMicroseconds)> report);

// The program's use of it: nothing unless QUARVEL_REPORT_SHOWN is set.
void reportFirstShownIfAsked(QWidget* window);
