/*
 * Collects font faces by trying every file of the font folders with FreeType, then serves them by
 * family name or by index. A family name is looked up in that list, then through fontconfig, then
 * replaced by the default face; the face found can be registered with Qt to build a QFont. An
 * index leads to an open FreeType face, whose glyphs are broken into polygons by the outline step
 * functions. The list, the FreeType library and the record of files registered with Qt sit in one
 * shared object behind a recursive mutex.
 */
#include "cad2d/text/FontCatalog.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <memory>
#include <mutex>

namespace {

// The catalogue opens faces at this pixel height; scale relates its line height to the size the
// outlines were once drawn at.
constexpr FT_UInt kPixelSize = 64;
constexpr double kScaleDivisor = 222638.62;
constexpr FT_ULong kProbeCharacter = 65; // "A": a face without it cannot set text

// defaultIndex points into entries and is 0 for an empty list as well, so the list must be checked
// before it is used as an index.
struct Catalog
{
    // Recursive: filling the catalogue goes through the calls that would fill it.
    std::recursive_mutex mutex;
    // Set before the scan begins, which stops the nested calls from starting another one. It stays
    // set when FreeType fails to start, so the set-up is not tried again.
    bool initialised = false;
    FT_Library library = nullptr; // never released: faces may outlive any owner we could name
    QVector<FontEntry> entries;
    int defaultIndex = 0;
    QString applicationFolder;
    QHash<QString, QStringList> qtFamilies; // font file -> the families Qt registered from it
};

Catalog& catalog()
{
    // Built on first use, so calls made while other static objects are being constructed find it
    // ready.
    static Catalog c;
    return c;
}

void ensureInitialised()
{
    initFontCatalog();
}

QByteArray absoluteFontPath(const QString& folder, const QString& fileName)
{
    // FreeType takes a plain char path, hence the conversion to the platform's file name encoding.
    return QFile::encodeName(QDir(folder).absoluteFilePath(fileName));
}

QString fromUtf8(const char* s)
{
    // FreeType may leave a face's family or style name null; such a face is listed with an empty
    // string.
    return s ? QString::fromUtf8(s) : QString();
}

// A face the catalogue lists: scalable, and able to set text.
bool admitted(FT_Face face)
{
    return (face->face_flags & FT_FACE_FLAG_SCALABLE) && FT_Get_Char_Index(face, kProbeCharacter) != 0;
}

bool isRegularStyle(const QString& style)
{
    static const QStringList regular = {QStringLiteral("Regular"), QStringLiteral("Book"),
                                        QStringLiteral("Normal"), QStringLiteral("Roman")};
    // The whole style name must match, in any letter case: "book" counts as regular, "Condensed
    // Book" does not.
    return regular.contains(style, Qt::CaseInsensitive);
}

// Qt names one family of several makers "Family [Foundry]"; both halves, the foundry possibly empty.
std::pair<QString, QString> splitFoundry(const QString& name)
{
    // "Serif [Maker]" gives "Serif" and "Maker", and "Serif []" gives "Serif" with an empty
    // foundry. A name that is nothing but a bracket stays whole, because some text must precede
    // the bracket. With two brackets the last one is the foundry.
    static const QRegularExpression withFoundry(QStringLiteral("^(.*\\S)\\s*\\[([^\\]]*)\\]\\s*$"));
    const QRegularExpressionMatch m = withFoundry.match(name);
    if (m.hasMatch())
        return {m.captured(1), m.captured(2)};
    return {name.trimmed(), QString()};
}

struct PatternDeleter
{
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter
{
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

QString patternString(FcPattern* pattern, const char* object)
{
    // The string belongs to the pattern and is copied into the QString, so it must not be freed
    // here. Only the first value is read when the pattern holds several.
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch)
        return QString();
    return fromUtf8(reinterpret_cast<const char*>(value));
}

// The platform's best face for the name that the catalogue would admit. Its order is fontconfig's,
// as fc-match gives it: aliases such as "Helvetica" and "Arial" lead to the faces configured for
// them, and an unknown name to the platform's sans-serif face.
bool platformMatch(const QString& family, const QString& foundry, FontEntry& face)
{
    // Called with the catalogue's mutex held. The face argument is written only when a usable face
    // was found.
    Catalog& c = catalog();
    if (!c.library)
        return false;
    const PatternPtr pattern(FcPatternCreate());
    if (!pattern)
        return false;
    // fontconfig copies strings into the pattern, so the temporary UTF-8 bytes may die at the end
    // of the statement.
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    if (!foundry.isEmpty())
        FcPatternAddString(pattern.get(), FC_FOUNDRY,
                           reinterpret_cast<const FcChar8*>(foundry.toUtf8().constData()));
    // Both substitutions have to precede the sort: the first applies the configured aliases, the
    // second fills in properties the request left open.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // Trimming is off, so the list keeps fonts that add no new characters. The loop below needs
    // them as further choices when the better ones are not admitted.
    const std::unique_ptr<FcFontSet, FontSetDeleter> sorted(
        FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    if (!sorted)
        return false;
    for (int i = 0; i < sorted->nfont; ++i) {
        FcPattern* candidate = sorted->fonts[i];
        const QString path = patternString(candidate, FC_FILE);
        int index = 0;
        if (path.isEmpty() || FcPatternGetInteger(candidate, FC_INDEX, 0, &index) != FcResultMatch)
            continue;
        // An index of 131073 (0x20001), for instance, opens face 1.
        FT_Face ft = nullptr;
        // The upper bits of a variable font's index name an instance; the file's face is the lower.
        const FT_Long faceIndex = index & 0xFFFF;
        if (FT_New_Face(c.library, QFile::encodeName(path).constData(), faceIndex, &ft) != 0)
            continue;
        const bool ok = admitted(ft);
        // The names belong to the FreeType face and have to be copied before it is closed. Taking
        // them from FreeType rather than fontconfig keeps them in line with the catalogue's own
        // entries.
        if (ok) {
            const QFileInfo info(path);
            face = FontEntry{info.absolutePath(), info.fileName(), static_cast<int>(faceIndex),
                             fromUtf8(ft->family_name), fromUtf8(ft->style_name)};
        }
        FT_Done_Face(ft);
        if (ok)
            return true;
    }
    return false;
}

// The maker fontconfig reads from the face, which is the foundry Qt's font database files it under.
QString faceFoundry(const FontEntry& face)
{
    // The result is empty when fontconfig cannot read the file; fontForFamily then leaves the
    // family name without a foundry.
    const QByteArray file = QFile::encodeName(fontFilePath(face));
    int count = 0;
    const PatternPtr pattern(
        FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.constData()), face.faceIndex, nullptr, &count));
    return pattern ? patternString(pattern.get(), FC_FOUNDRY) : QString();
}

void appendPoint(OutlineDecomposition& d, double x, double y)
{
    // Gives a point that arrives before any move a polygon to go into. The division turns 26.6
    // units into pixels, so 96 becomes 1.5.
    if (d.polygons->isEmpty())
        d.polygons->append(QPolygonF());
    d.polygons->last().append(QPointF(x / 64.0, y / 64.0));
}

FontPoint fromFt(const FT_Vector* v)
{
    return FontPoint{static_cast<long>(v->x), static_cast<long>(v->y)};
}

// This and the next three adapt FreeType's callback signatures to the outline steps. The user
// pointer is the OutlineDecomposition handed to FT_Outline_Decompose, and a non-zero result would
// stop the decomposition.
int ftMoveTo(const FT_Vector* to, void* user)
{
    return outlineMoveTo(fromFt(to), *static_cast<OutlineDecomposition*>(user));
}

int ftLineTo(const FT_Vector* to, void* user)
{
    return outlineLineTo(fromFt(to), *static_cast<OutlineDecomposition*>(user));
}

int ftConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    return outlineConicTo(fromFt(control), fromFt(to), *static_cast<OutlineDecomposition*>(user));
}

int ftCubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
{
    return outlineCubicTo(fromFt(control1), fromFt(control2), fromFt(to),
                          *static_cast<OutlineDecomposition*>(user));
}

} // namespace

void setApplicationFontsFolder(const QString& folder)
{
    Catalog& c = catalog();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    // Only the setting changes here. Once the catalogue is filled, its entries stay as they are,
    // though a later scanFontFolders call does see the new folder.
    c.applicationFolder = folder;
}

QStringList fontCatalogFolders()
{
    // This order matters for equal matches: when both folders hold a regular face of one family,
    // resolveFontFamily takes the platform's, which was scanned first.
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    Catalog& c = catalog();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    if (!c.applicationFolder.isEmpty())
        folders.append(c.applicationFolder);
    return folders;
}

int initFontCatalog()
{
    Catalog& c = catalog();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    if (c.initialised)
        return 0;
    c.initialised = true;
    const FT_Error error = FT_Init_FreeType(&c.library);
    if (error != 0)
        c.library = nullptr; // every file then fails to open and the catalogue stays empty
    // Gathered in a local list and moved into the catalogue once complete. The default index has
    // to be computed before the move empties the list.
    QVector<FontEntry> entries;
    scanFontFolders(entries);
    c.defaultIndex = preferredFontIndex(entries);
    c.entries = std::move(entries);
    return error;
}

void scanFontFolders(QVector<FontEntry>& entries)
{
    scanFontFolders(fontCatalogFolders(), entries);
}

void scanFontFolders(const QStringList& folders, QVector<FontEntry>& entries)
{
    // Returns at once when the scan is part of the set-up. For an outside caller it first creates
    // the FreeType library that addFontFile needs.
    ensureInitialised();
    for (const QString& folder : folders) {
        // A default QDir: every entry, sorted by name without regard to case.
        for (const QString& name : QDir(folder).entryList()) {
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            // File names are not filtered by extension; whether FreeType can open the file
            // decides.
            addFontFile(folder, name, entries);
        }
    }
}

bool addFontFile(const QString& folder, const QString& fileName, QVector<FontEntry>& entries)
{
    ensureInitialised();
    Catalog& c = catalog();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    if (!c.library)
        return true;
    const QByteArray file = absoluteFontPath(folder, fileName);
    const QString absoluteFolder = QDir(folder).absolutePath();
    // The real count is known only from an opened face. If face 0 reports 3 faces, the loop goes
    // on to 1 and 2; if face 0 does not open, it ends there. A later face that fails is skipped
    // without losing those after it.
    FT_Long faceCount = 1;
    for (FT_Long i = 0; i < faceCount; ++i) {
        FT_Face face = nullptr;
        if (FT_New_Face(c.library, file.constData(), i, &face) != 0)
            continue;
        if (face->num_faces >= 2)
            faceCount = face->num_faces;
        if (admitted(face))
            entries.append(FontEntry{absoluteFolder, fileName, static_cast<int>(i),
                                     fromUtf8(face->family_name), fromUtf8(face->style_name)});
        FT_Done_Face(face);
    }
    return true;
}

int preferredFontIndex(const QVector<FontEntry>& entries)
{
    static const QStringList preferred = {QStringLiteral("Helvetica"), QStringLiteral("Verdana"),
                                          QStringLiteral("Tahoma"), QStringLiteral("Arial"),
                                          QStringLiteral("Arial Unicode MS")};
    // The order of the entries decides, not that of the preferred names: an "Arial" listed before
    // a "Helvetica" wins. An empty list also gives 0.
    for (int i = 0; i < entries.size(); ++i)
        if (preferred.contains(entries[i].family, Qt::CaseSensitive))
            return i;
    return 0;
}

bool resolveFontFamily(const QString& family, FontEntry& face)
{
    ensureInitialised();
    Catalog& c = catalog();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    // The foundry plays no part in the catalogue lookup and only guides the platform match.
    const auto [name, foundry] = splitFoundry(family);
    int found = -1;
    for (int i = 0; i < c.entries.size(); ++i) {
        const FontEntry& e = c.entries[i];
        if (e.family.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The first match is remembered until a regular style replaces it. Styles Bold, Italic,
        // Regular give the third entry; Bold and Italic alone give Bold.
        if (found < 0)
            found = i;
        if (isRegularStyle(e.style)) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        face = c.entries[found];
        return true;
    }
    // An empty name skips the platform match and goes straight to the default face.
    if (!name.isEmpty() && platformMatch(name, foundry, face))
        return true;
    // Guards the access below, as the default index is 0 even when there are no entries.
    if (c.entries.isEmpty())
        return false;
    face = c.entries[c.defaultIndex];
    return true;
}

QString fontFilePath(const FontEntry& face)
{
    return QDir(face.folder).absoluteFilePath(face.fileName);
}

QFont fontForFamily(const QString& family, int pointSize)
{
    // Prepared first as the answer for both failure cases, already at the requested size.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(pointSize);
    FontEntry face;
    if (!resolveFontFamily(family, face))
        return font;
    const QString path = fontFilePath(face);
    Catalog& c = catalog();
    QStringList families;
    {
        // The lock covers just the lookup and the registration. A file Qt refuses is stored with
        // an empty family list, so it is not tried again on the next call.
        std::lock_guard<std::recursive_mutex> lock(c.mutex);
        // Registered once: Qt would list the file again on every call.
        auto it = c.qtFamilies.find(path);
        if (it == c.qtFamilies.end())
            it = c.qtFamilies.insert(
                path, QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(path)));
        families = it.value();
    }
    if (families.isEmpty())
        return font;
    // One file can register several families. The one FreeType names for this face is preferred,
    // and the first serves when the two libraries disagree on the name.
    QString name = families.first();
    for (const QString& f : families)
        if (f.compare(face.family, Qt::CaseInsensitive) == 0)
            name = f;
    // Other files of the family, another maker's or another format of the same design, would
    // otherwise serve as well: the foundry picks this file's.
    const QString foundry = faceFoundry(face);
    // The bracketed form is used only if Qt lists it; otherwise the plain family name stays.
    const QString withFoundry = name + QLatin1String(" [") + foundry + QLatin1Char(']');
    if (!foundry.isEmpty() && QFontDatabase().families().contains(withFoundry, Qt::CaseInsensitive))
        name = withFoundry;
    QFont resolved(name, pointSize);
    QFontDatabase db;
    // Qt answers -1 for a style name it does not know under this family, in which case the font
    // gets normal weight.
    const int weight = db.weight(name, face.style);
    resolved.setWeight(weight >= 0 ? weight : QFont::Normal);
    resolved.setStyle(db.italic(name, face.style) ? QFont::StyleItalic : QFont::StyleNormal);
    return resolved;
}

QStringList fontDisplayNames()
{
    ensureInitialised();
    QStringList names;
    // Names keep the order of the entries, so a position in this list is also the index for
    // openFontFace.
    for (const FontEntry& e : catalog().entries)
        names.append(e.family + QLatin1String(" - ") + e.style);
    return names;
}

int fontCount()
{
    // Gives 0 until some other call, such as fontDisplayNames or openFontFace, has filled the
    // catalogue.
    return catalog().entries.size();
}

QString fontFamilyAt(int i)
{
    return catalog().entries[i].family;
}

QString fontStyleAt(int i)
{
    return catalog().entries[i].style;
}

int defaultFontIndex()
{
    return catalog().defaultIndex;
}

void releaseFontFace(FontFaceHandle& face)
{
    // The handle is taken by reference and cleared, so a second release does nothing.
    if (face)
        FT_Done_Face(face);
    face = nullptr;
}

bool openFontFace(int index, FontFace& f)
{
    ensureInitialised();
    // The old face is closed before the index is checked, so a refused index also leaves the
    // caller without an open face.
    releaseFontFace(f.face);
    Catalog& c = catalog();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    if (index < 0 || index >= c.entries.size() || !c.library)
        return false;
    const FontEntry& e = c.entries[index];
    FT_Face face = nullptr;
    if (FT_New_Face(c.library, absoluteFontPath(e.folder, e.fileName).constData(), e.faceIndex, &face) != 0)
        return false;
    // A width of 0 means the same as the height. On failure the new face is closed here, because
    // the caller has not received it yet.
    if (FT_Set_Pixel_Sizes(face, 0, kPixelSize) != 0) {
        FT_Done_Face(face);
        return false;
    }
    // From here the caller owns the face and gives it back through releaseFontFace.
    f.face = face;
    const FT_Size_Metrics& m = face->size->metrics;
    // Turns font units into 26.6 pixels: an ascender of 1900 in a 2048-unit em gives 3800, or
    // 59.375 pixels. The value is used only in the debug output.
    const double scaledAscender = FT_MulFix(face->ascender, m.y_scale);
    // The line height is in 26.6 units as well: 75 pixels are 4800, for a scale of about 0.0216.
    f.scale = static_cast<double>(m.height) / kScaleDivisor;
    qDebug() << face->ascender / 64.0;
    qDebug() << "Scaled Ascender" << scaledAscender << (scaledAscender != 0.0 ? 3708.0 / scaledAscender : 0.0)
             << face->bbox.yMax;
    qDebug() << "Font Scale: " << f.scale << m.height;
    return true;
}

long loadGlyphOutline(FontFaceHandle face, char32_t code, long dx, QVector<QPolygonF>& out,
                      std::string& error)
{
    // A missing face and a character the face lacks both end in index 0, and the missing-glyph box
    // is not drawn.
    const FT_UInt glyph = face ? FT_Get_Char_Index(face, code) : 0;
    if (glyph == 0) {
        error = "FT_Get_Char_Index: 0";
        return 0;
    }
    // Embedded bitmaps are ruled out, since a glyph loaded as a bitmap would have no outline to
    // decompose.
    if (const FT_Error n = FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP); n != 0) {
        error = "FT_Load_Glyph: " + std::to_string(n);
        return 0;
    }
    // The copy shares the slot's points, so the slot's outline moves too.
    FT_Outline outline = face->glyph->outline;
    // Loading the next glyph refills the slot, so shifts do not add up from one call to the next.
    FT_Outline_Translate(&outline, dx, 0);
    FT_Outline_Funcs funcs{};
    funcs.move_to = ftMoveTo;
    funcs.line_to = ftLineTo;
    funcs.conic_to = ftConicTo;
    funcs.cubic_to = ftCubicTo;
    // With shift and delta at 0 the callbacks receive the coordinates unchanged in 26.6 units.
    funcs.shift = 0;
    funcs.delta = 0;
    // A fresh pen for each glyph, while the polygons are added to whatever out already holds.
    // Several glyphs can therefore share one list, each with its own dx.
    OutlineDecomposition d;
    d.polygons = &out;
    if (const FT_Error n = FT_Outline_Decompose(&outline, &funcs, &d); n != 0) {
        error = "FT_Outline_Decompose: " + std::to_string(n);
        return 0;
    }
    return static_cast<long>(face->glyph->advance.x);
}

std::vector<GlyphOutline> textGlyphOutlines(const std::u32string& text, const FontFace& face)
{
    ensureInitialised();
    std::vector<GlyphOutline> out;
    out.reserve(text.size());
    for (char32_t code : text) {
        GlyphOutline g;
        std::string error;
        // Glyphs are not shifted along the line, so each outline starts from its own origin and
        // the advance is there for placing the next. A failed character keeps its place in the
        // result with an advance of 0.
        const long advance = loadGlyphOutline(face.face, code, 0, g.polygons, error);
        if (!error.empty())
            g.polygons.clear(); // a decomposition that failed half-way leaves nothing usable
        else if (!g.polygons.isEmpty() && g.polygons.last().isEmpty())
            g.polygons.removeLast();
        g.advance = static_cast<double>(advance) / 64.0;
        out.push_back(std::move(g));
    }
    return out;
}

int outlineMoveTo(const FontPoint& to, OutlineDecomposition& d)
{
    // Each contour gets its own polygon. FreeType leads a contour back to its start, so no closing
    // point is added here.
    d.polygons->append(QPolygonF());
    appendPoint(d, to.x, to.y);
    // The pen stays in 26.6 units while the polygons hold pixels; the curve steps need it in the
    // same units as their control points.
    d.current = to;
    return 0;
}

int outlineLineTo(const FontPoint& to, OutlineDecomposition& d)
{
    appendPoint(d, to.x, to.y);
    d.current = to;
    return 0;
}

int outlineConicTo(const FontPoint& control, const FontPoint& to, OutlineDecomposition& d)
{
    const FontPoint from = d.current;
    // Starts at 1 because the start point is already in the polygon. From 0 over control 64 to
    // 128, step 5 gives 32 + 32 = 64, stored as 1.0; step 10 lands exactly on the end point.
    for (int k = 1; k <= 10; ++k) {
        const float tf = static_cast<float>(k) / 10.0f;
        const double t = tf, u = 1.0 - t;
        // The middle term is computed in single precision and the outer two in double, so changing
        // either type can alter the last digits of the points.
        const float mid = 2.0f * tf * (1.0f - tf);
        const double x =
            u * u * from.x + static_cast<double>(mid * static_cast<float>(control.x)) + t * t * to.x;
        const double y =
            u * u * from.y + static_cast<double>(mid * static_cast<float>(control.y)) + t * t * to.y;
        appendPoint(d, x, y);
    }
    d.current = to;
    return 0;
}

int outlineCubicTo(const FontPoint& control1, const FontPoint& control2, const FontPoint& to,
                   OutlineDecomposition& d)
{
    const FontPoint from = d.current;
    // The curve thus adds eleven points, and its first edge has no length when the pen's point was
    // just stored.
    appendPoint(d, from.x, from.y);
    for (int k = 1; k <= 10; ++k) {
        // From 0 with controls 0 and 64 to 64, step 5 gives 24 + 8 = 32, stored as 0.5.
        const double t = static_cast<float>(k) / 10.0f, u = 1.0 - t;
        const double x =
            u * u * u * from.x + 3 * u * u * t * control1.x + 3 * u * t * t * control2.x + t * t * t * to.x;
        const double y =
            u * u * u * from.y + 3 * u * u * t * control1.y + 3 * u * t * t * control2.y + t * t * t * to.y;
        appendPoint(d, x, y);
    }
    d.current = to;
    return 0;
}
