#pragma once
// The pictures of the dialogs live in a resource of the dialogs library, under ":/qml/images/"
// beside the forms' own; a dialog that shows them registers it first.

// Calling it again does no harm.
void initDialogPictures();
