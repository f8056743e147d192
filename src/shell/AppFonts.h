#pragma once
// The program's fonts: the user's font files, the built-in faces and the icon font that small
// widgets draw their icons with.

#include <QFont>
#include <QString>

// Adds the font file (a path or a resource path); its last family becomes the icon font's family.
// False, and nothing changed, when Qt refuses the file.
bool loadApplicationFont(const QString& path);
// A default font of the icon font's family.
QFont applicationFont();

// Every ".ttf" or ".otf" file (any letter case) in the folder and its sub-folders; returns how
// many Qt accepted.
int loadUserFonts(const QString& folder);
// The faces built into the program's resources, the icon font last.
void loadBuiltinFonts();
