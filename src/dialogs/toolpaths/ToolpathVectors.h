#pragma once
// The vectors row of the modal toolpath dialogs: the read-out of what the toolpath works on,
// "Change Vectors" and "Select Current Vectors". The dialogs work on their own copy of the
// selection and give it to the toolpath only when accepted.

class CADDoc;
class QLabel;
class QWidget;
struct ToolpathSelection;

// The read-out; "Select Current Vectors" applies only to vectors chosen one by one, not by layer.
void showToolpathVectors(QLabel* label, QWidget* selectCurrent, const CADDoc* doc,
                         const ToolpathSelection& selection);
// Asks for closed vectors; on a choice the selection is replaced and shown again and true is
// returned. A cancelled question changes nothing.
bool changeToolpathVectors(QWidget* parent, CADDoc* doc, ToolpathSelection& selection, QLabel* label,
                           QWidget* selectCurrent);
// The elements of the selection that still exist become the document's selection; when none is
// found the document's selection is left alone.
void selectToolpathVectors(CADDoc* doc, const ToolpathSelection& selection);
