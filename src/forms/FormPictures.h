#pragma once
// The pictures of the forms' picture buttons live in a resource of the forms library; a form that
// shows them registers it first.

class QAbstractButton;
class QString;

// Registers the pictures under ":/qml/images/"; calling it again does no harm.
void initFormPictures();

// A checkable picture button: no text, the image as the border image, and a white background
// behind it while it is checked or hovered.
void setToggleIconButton(QAbstractButton* button, const QString& imagePath);
