#pragma once
// The DXF reader behind opening and importing a DXF file as design elements. It reads an ASCII DXF
// file into shape records grouped by layer, every curve flattened into a polyline in drawing units;
// the caller applies `unitScale`. It shares nothing with the import library's own DXF reader, which
// keeps arcs, colours and block insertions for the import commands.

#include "geom/Primitives.h"
#include "geom/polyline/Polyline.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class DxfReader
{
public:
    struct GroupPair
    {
        int code = 0;
        // Line of the pair's code line, counting from 1.
        int line = 0;
        // atof of the value when the code is 70 or lies in 10..51, else 0.
        double value = 0.0;
        // The value line without its surrounding blanks, a view into the text being read.
        std::string_view text;

        // Whether a pair of this code has its number read with it.
        static bool readsNumber(int code) { return code == 70 || (code >= 10 && code <= 51); }
        // atof of the value, whatever the code.
        double number() const { return readsNumber(code) ? value : numberOf(text); }
    };

    // The pairs of the whole file, read front to back. Each is let go as it is taken, so the
    // pairs already read give their memory to the shapes made from them.
    class PairQueue
    {
    public:
        bool empty() const { return m_pairs.empty(); }
        std::size_t size() const { return m_pairs.size(); }
        const GroupPair& front() const { return m_pairs.front(); }
        const GroupPair& operator[](std::size_t i) const { return m_pairs[i]; }
        GroupPair take()
        {
            const GroupPair pair = m_pairs.front();
            m_pairs.pop_front();
            return pair;
        }
        void add(const GroupPair& pair) { m_pairs.push_back(pair); }

    private:
        std::deque<GroupPair> m_pairs;
    };

    // An entity's pairs up to (not including) the next "0" pair, valid until the next entity is
    // collected.
    struct PairRange
    {
        const GroupPair* first = nullptr;
        const GroupPair* last = nullptr;
        const GroupPair* begin() const { return first; }
        const GroupPair* end() const { return last; }
    };

    // One layer's shapes, or one block's (then `name`, `handle`, `basePoint` and `line` are set).
    struct Layer
    {
        std::string name;
        std::string handle;
        std::string layer;
        std::vector<Point> points;
        std::vector<CPolyline> polylines;
        Point basePoint;
        int line = 0;

        // Moves the other record's shapes to the end of this one's.
        void append(Layer&& other);
    };

    // Past this many points an arc is drawn with fewer, longer chords: a radius of 1e12 drawing
    // units would otherwise ask for hundreds of millions of points at the loaders' tolerance.
    static constexpr double kMaxArcPoints = 1000000.0;

    std::vector<std::wstring> errors;
    std::vector<Layer> blocks;
    std::vector<Layer> layers;
    double tolerance = 0.001;
    double unitScale = 1.0;
    bool unitsKnown = false;

    DxfReader() = default;

    void setTolerance(double value) { tolerance = value; }
    // Applied to every polyline as it is made, before the next entity is read: a caller that keeps
    // fewer points than the flattening makes then never holds them all at once.
    void setPolylineStep(std::function<void(CPolyline&)> step) { m_polylineStep = std::move(step); }
    // True when the file could be opened, whatever it held.
    bool read(const std::wstring& path);
    // The same reading over text already in memory (the whole file's bytes).
    void readText(const std::string& text);

private:
    class LineScanner;

    void readPairs(const std::string& text, PairQueue& queue);
    void readHeader(const PairQueue& queue);
    void readSections(PairQueue& queue);
    bool readEntities(PairQueue& queue);
    bool readBlocks(PairQueue& queue);

    // The C library's atof of a value, whatever the locale.
    static double numberOf(std::string_view text);
    static long findValue(const PairQueue& queue, std::string_view text);
    GroupPair popPair(PairQueue& queue);
    std::size_t consumeSection(PairQueue& queue);
    PairRange collectEntity(PairQueue& queue);
    // The line an error of the entity just read is reported with: the next pair's, or the last
    // pair's when the file ends there.
    int lineAfter(const PairQueue& queue) const;

    Layer& layerNamed(const std::string& name);
    void addToLayer(Layer&& shapes);
    void addError(const std::wstring& message, int line);

    bool readLineEntity(PairQueue& queue, Layer& shapes);
    bool readCircle(PairQueue& queue, Layer& shapes);
    bool readArc(PairQueue& queue, Layer& shapes);
    bool readEllipse(PairQueue& queue, Layer& shapes);
    bool readPoint(PairQueue& queue, Layer& shapes);
    bool readSpline(PairQueue& queue, Layer& shapes);
    bool readPolyline(PairQueue& queue, Layer& shapes);
    bool readInsert(PairQueue& queue);

    // The polyline after the caller's step, appended to the record's polylines.
    void keepPolyline(Layer& shapes, CPolyline&& polyline) const;
    // Appends the arc's inside points; `after` counts the points the caller adds after its end
    // vertex, so that they find room too.
    void addBulgeArc(CPolyline& polyline, double x1, double y1, double x2, double y2, double z, double bulge,
                     std::size_t after) const;
    static void splineBasis(const std::vector<double>& knots, int degree, std::size_t controlCount, double t,
                            std::vector<double>& basis);
    static bool splinePoint(const std::vector<double>& knots, int degree, const std::vector<double>& xs,
                            const std::vector<double>& ys, const std::vector<double>& weights, double t,
                            std::vector<double>& basis, Point& out);

    // Reads the entity of this kind (its "0" pair already taken) into shapes; false when it was
    // incomplete. An entity holding a number that is not finite adds nothing and is counted.
    bool readEntity(const GroupPair& start, PairQueue& queue, Layer& shapes);
    void reportInvalidNumbers();

    // Entities of a kind the reader does not draw, by kind in the order of their first appearance.
    struct Skipped
    {
        std::string kind;
        int count = 0;
        int line = 0; // of the first
    };
    void skipEntity(std::string_view kind, int line);
    // One message per skipped kind, naming it, so that a drawing of such entities alone does not
    // come back as an empty error list.
    void reportSkipped();

    std::function<void(CPolyline&)> m_polylineStep;
    std::vector<Skipped> m_skipped;
    std::unordered_map<std::string, std::size_t> m_layerIndex;
    int m_lastLine = 0;
    // Set by popPair when a number of the entity being read is infinite or not a number.
    bool m_invalidNumber = false;
    int m_invalidEntities = 0;
    int m_firstInvalidLine = 0;
    // The pairs of the entity being read; kept to spare an allocation per entity.
    std::vector<GroupPair> m_entity;
};
