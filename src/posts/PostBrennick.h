#pragma once
// The post-processor of the maker's own machines, written in C++ rather than as a script: every
// document save streams its toolpaths through one of these and stores the text it collects.
//
// The dialect: header comments with the stock, safe-Z moves in machine coordinates (G53), modal
// G/X/Y/Z/F words, "M6T<n>" tool changes preceded by a "TOOL/MILL" comment, no arcs. The maker's
// tarvik.post and mollen.post scripts write the same text for file export.
//
// Everything arriving is converted from the input unit to millimetres at once; the words convert
// to inches when the output is not metric. The post never fails; it holds no locks and is driven
// by one thread at a time.

#include "machining/Output.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CPostBrennick : public COutput
{
public:
    // One G-code word letter: formats a value and suppresses it when the text repeats.
    class Word
    {
    public:
        Word() = default;
        Word(const char* prefix, int decimals, bool isLength, bool metric);
        // Prefix and number, or an empty view when that equals the last text written. The view
        // stays valid until this word is used again.
        std::string_view Text(double value);
        // The next Text is written whatever its value.
        void Reset() { m_last.clear(); }

    private:
        std::string m_prefix;
        int m_decimals = 0;
        bool m_isLength = false;
        bool m_metric = true;
        std::string m_last;
        std::string m_scratch;
    };

    CPostBrennick();

    void setOutputMetric(int metric) { m_metric = metric == 1; }
    bool GetOutputMetric() const { return m_metric; }
    // 1 millimetres, 0 inches: the unit of whatever arrives through the move stream.
    void setInputUnits(int unit) { m_inputUnits = unit; }
    void setStockBox(const Point& minimum, const Point& maximum);
    void setSourceFilename(const std::string& text);
    void SetHome(const Point& home);
    void appendLog(const std::string& text);

    const std::string& GetOutputText() const { return m_outputText; }
    const std::string& GetLogText() const { return m_logText; }
    // The post has no failed state; this is here so that callers can treat every post alike.
    const std::string& GetErrorText() const { return m_errorText; }
    const Point& GetBoundsMin() const { return m_boundsMin; }
    const Point& GetBoundsMax() const { return m_boundsMax; }

    // The value with its decimals, fixed-point, never a minus sign on a value that rounds to zero.
    // An exact binary tie rounds to the even digit.
    static void AppendNumber(std::string& out, double value, int decimals);
    static std::string Number(double value, int decimals);

    void Retract() override;
    void Plunge(double z) override;
    void Rapid(const Point& target) override;
    void RapidXY(const Point& target) override;
    void RapidZ(double z) override;
    void Linear(const Point& target) override;
    void ArcXY(const Point& centre, const Point& start, const Point& end, bool counterClockwise) override;
    void RotateFullTurn() override {}
    void SetSpindleSpeed(int) override {}
    bool QueryFlag() override { return false; }
    void SetPlungeRate(double rate) override;
    void SetRapidRate(double) override {}
    void SetFeedrate(double rate) override;
    void SetRetractHeight(double z) override;
    double GetRetractHeight() override { return m_retractHeight; }
    bool SetTool(std::shared_ptr<const CTool> tool) override;
    bool Comment(const char* text) override;
    using COutput::Comment;
    void SetBounds(const Point& minimum, const Point& maximum) override;
    bool SetStock(const vx::Transform3d& placement, std::shared_ptr<const CStock> stock) override;
    bool Begin() override;
    bool IsPostProcessor() override { return true; }

    // Opens the output (text collected in memory) and empties the text and the log.
    virtual void Reset();
    // Stops the spindle if it runs and ends the program.
    virtual bool Close();

private:
    void setUpWords();
    double toMM(double value) const;
    Point toMM(const Point& p) const;
    // Header and tool-comment lengths: 2 decimals in mm, 3 in inches.
    void appendLength(std::string& out, double mm) const;
    void writeLine(std::string_view line);
    void writeComment(std::string_view text);
    void safeZ();
    // Motion word, then the X, Y and (when given) Z words, then the feed word (when given);
    // nothing when no axis word changes.
    void moveLine(int motion, double x, double y, std::optional<double> z, std::optional<double> feed);
    void xyRapid(double x, double y);
    void rapid(const Point& p);
    void linear(const Point& p, double feed);
    void plunge(double z);

    Word m_x, m_y, m_z, m_f, m_s, m_t, m_g;
    int m_lastToolNumber = -1;
    bool m_atSafeZ = false;
    bool m_spindleOn = false;
    Point m_stockMin, m_stockMax;
    Point m_boundsMin, m_boundsMax;
    std::string m_sourceFilename;
    bool m_outputOpen = false;
    double m_retractHeight = 0.0;
    double m_feedRate = 0.0;
    double m_plungeRate = 0.0;
    int m_inputUnits = 1;
    bool m_metric = true;
    std::shared_ptr<const CTool> m_previousTool;
    Point m_position;
    std::string m_outputText;
    std::string m_logText;
    std::string m_errorText;
    // Scratch for one line, kept to avoid an allocation per move.
    std::string m_line;
};
