#pragma once
// A catalogue of the scalable font faces in the platform's font folders and the application's own
// fonts folder, read with FreeType, and glyph outlines of faces opened from it. Text shapes take
// their outlines from Qt (GlyphOutline.h); this catalogue stands beside them.
//
// The catalogue is process-wide and filled once, by the first call that needs it. It is meant for one
// thread at a time. It never changes the process's working directory: faces are opened by absolute
// path.

#include "cad2d/text/GlyphOutline.h"

#include <QFont>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <string>
#include <vector>

struct FT_FaceRec_; // FreeType's face record; only FontCatalog.cpp sees the library itself
using FontFaceHandle = FT_FaceRec_*;

struct FontEntry
{
    QString folder;   // absolute folder the file was found in
    QString fileName; // the file's name inside that folder
    int faceIndex = 0;
    QString family;
    QString style;
};

struct FontFace
{
    FontFaceHandle face = nullptr; // empty when no face is open
    double scale = 0.0;
};

// A point of a FreeType outline in 26.6 fixed point.
struct FontPoint
{
    long x = 0;
    long y = 0;
};

// One outline decomposition: the polygons being filled and its own pen position.
struct OutlineDecomposition
{
    QVector<QPolygonF>* polygons = nullptr;
    FontPoint current;
};

// The application's fonts folder, scanned after the platform's; set it before the first catalogue
// call.
void setApplicationFontsFolder(const QString& folder);
// The platform's font locations followed by the application's fonts folder (when set).
QStringList fontCatalogFolders();

// FreeType's error from creating its library; 0 when the catalogue was already set up.
int initFontCatalog();
// Fills entries from fontCatalogFolders(). Sub-folders are not entered.
void scanFontFolders(QVector<FontEntry>& entries);
void scanFontFolders(const QStringList& folders, QVector<FontEntry>& entries);
// Appends every scalable face of the file that has a glyph for "A"; a file FreeType cannot open adds
// nothing. Always true.
bool addFontFile(const QString& folder, const QString& fileName, QVector<FontEntry>& entries);
// The first entry of a preferred family, or 0.
int preferredFontIndex(const QVector<FontEntry>& entries);

// The face a family name stands for, by the one rule that new texts and their tests share: the
// catalogue's own face of that family (any letter case; a regular style before the others), else the
// first face the platform's font matching (fontconfig) gives for the name that the catalogue would
// admit and Qt can read, else the catalogue's default face. False when there is no face at all.
bool resolveFontFamily(const QString& family, FontEntry& face);
// The absolute path of the face's file.
QString fontFilePath(const FontEntry& face);
// A font of the face the family resolves to, at the point size: the face's file is registered with
// Qt, so the font names a family Qt holds, and its weight and slant are the face's. Asking Qt by the
// name alone gives its application font for a name it does not hold (an alias such as "Helvetica"),
// and the first style it lists, a condensed one for instance, for a name it does. The general system
// font when nothing resolves or Qt refuses the file.
QFont fontForFamily(const QString& family, int pointSize);

// "family - style" for each catalogue entry.
QStringList fontDisplayNames();
// Accessors of the filled catalogue; they do not fill it. Callers keep i below fontCount().
int fontCount();
QString fontFamilyAt(int i);
QString fontStyleAt(int i);
int defaultFontIndex();

// Closes the face held in face, then opens catalogue entry index at a pixel height of 64. False (and
// no face) for an index outside the catalogue or a file FreeType cannot open.
bool openFontFace(int index, FontFace& face);
void releaseFontFace(FontFaceHandle& face);

// Decomposes the glyph of code into polygons, moved right by dx (26.6). Returns the advance in 26.6,
// or 0 with error set on failure.
long loadGlyphOutline(FontFaceHandle face, char32_t code, long dx, QVector<QPolygonF>& out,
                      std::string& error);
// One entry per character in the face's pixel units, y up; a failed character gives an empty entry.
std::vector<GlyphOutline> textGlyphOutlines(const std::u32string& text, const FontFace& face);

// The steps of a decomposition; points are stored divided by 64. Curves become ten points each, and
// a cubic repeats its start point first.
int outlineMoveTo(const FontPoint& to, OutlineDecomposition& d);
int outlineLineTo(const FontPoint& to, OutlineDecomposition& d);
int outlineConicTo(const FontPoint& control, const FontPoint& to, OutlineDecomposition& d);
int outlineCubicTo(const FontPoint& control1, const FontPoint& control2, const FontPoint& to,
                   OutlineDecomposition& d);
