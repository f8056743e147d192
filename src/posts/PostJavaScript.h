#pragma once
// A post-processor that runs a user-chosen .post script: every move, comment and tool change of
// the stream becomes a call of a named JavaScript function, and the script prints G-code through
// writeLn. The script's whole reach is writeLn and log: it gets no file, module or process access.
//
// Everything the script sees is in millimetres; it converts to inches itself when outputMetric is
// false. Once a callback fails the post stays failed (error text non-empty) until the next loadPost.
// A script that runs too long in one entry or writes too much is stopped and fails the same way.
// One thread uses a post at a time; it holds no locks.

#include "machining/Output.h"
#include "posts/PostScriptHeap.h"
#include "posts/PostScriptLimits.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// The engine's context type, declared here so that only the .cpp includes the engine's header.
struct duk_hthread;

class CPostJavaScript : public COutput
{
public:
    CPostJavaScript();
    ~CPostJavaScript() override;
    CPostJavaScript(const CPostJavaScript&) = delete;
    CPostJavaScript& operator=(const CPostJavaScript&) = delete;

    // Evaluates the script whole. A path beginning with ":" names a compiled-in resource.
    bool loadPost(const std::wstring& path);

    // Header globals of the loaded script; "Error Loading Post" and "ERROR: ..." after a failed load.
    const std::string& GetDescription() const { return m_description; }
    const std::string& GetNotes() const { return m_notes; }
    const std::string& GetExtension() const { return m_extension; }
    const std::string& GetVendor() const { return m_vendor; }

    // 1 millimetres, 0 inches. The output unit takes effect at the next Reset.
    void setOutputUnits(int unit) { m_outputUnits = unit; }
    int GetOutputUnits() const { return m_outputUnits; }
    void setInputUnits(int unit) { m_inputUnits = unit; }

    // Sanitises the text in place, then stores it in the global sourceFilename.
    void setSourceFilename(std::string& text);
    void setStockGlobals(const Point& minimum, const Point& maximum);
    void SetHome(const Point& home);

    const std::string& GetOutputText() const { return m_outputText; }
    const std::string& GetErrorText() const { return m_errorText; }
    const std::string& GetLogText() const { return m_logText; }

    // The time and output limits of the script; tests shorten them and give their own clock.
    PostScriptLimits& limits() { return m_limits; }

    const std::wstring& GetOutputPath() const { return m_outputPath; }
    void SetOutputPath(const std::wstring& path) { m_outputPath = path; }
    void SetOutputFolder(const std::wstring& folder) { m_outputFolder = folder; }
    const std::wstring& GetOutputFolder() const { return m_outputFolder; }

    // Appends text without a line break (and to the output file when one is open).
    void write(const std::string& text);
    // The sinks of the host functions writeLn and log.
    void writeLn(std::string_view text);
    void log(const std::string& text);

    // Same tool: one object, or the same number and diameters within 1e-8 mm. False when either is
    // empty.
    static bool SameTool(const std::shared_ptr<const CTool>& a, const std::shared_ptr<const CTool>& b);

    // Protected calls of a global function; false without calling when the post has failed.
    bool callFunction(const char* name);
    bool callFunction(const char* name, const std::string& text);
    bool callFunction(const char* name, int value);
    bool callFunction(const char* name, double a, double b);
    bool callFunction(const char* name, double a, double b, double c);
    bool callFunction(const char* name, double a, double b, double c, double d);

    // Replaces every byte but ASCII letters, digits, space, "-", "." and ":" by ".".
    static void Sanitise(std::string& text);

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

    // Reset, then lines go to this file instead of the output text.
    virtual bool OpenOutput(const std::wstring& path);
    // Output open, text collected in memory; the error text is kept.
    virtual void Reset();
    // onClose, onTerminate; false when the post had failed or either of them failed.
    virtual bool Close();

private:
    bool failed() const { return !m_errorText.empty(); }
    bool canStream() const { return m_ctx && !failed() && m_outputOpen; }
    double toMM(double value) const;
    Point toMM(const Point& p) const;
    template <class PushArgs> bool call(const char* name, int argCount, const PushArgs& pushArgs);
    // The global function on the stack (or undefined) is called with the arguments pushed.
    template <class PushArgs> bool callFetched(int argCount, const PushArgs& pushArgs);
    // onRapid or onLinear with the first argCount of x, y, z, feed: the move callbacks.
    bool callMove(bool rapid, int argCount, double x, double y, double z = 0.0, double feed = 0.0);
    // To the output text, with a line break when lineEnd.
    void appendOutput(std::string_view text, bool lineEnd);
    // Evaluates a source text; on failure the error's text goes to `error`.
    bool eval(const std::string& source, std::string& error);
    std::string takeError();
    void setGlobalNumber(const char* name, double value);
    void setGlobalString(const char* name, const std::string& value);
    void setGlobalBool(const char* name, bool value);
    // Pops the value on top into the global; a setter the script put there runs protected.
    void putGlobal(const char* name);
    // Fails the post when the entry just ended was stopped; true when it was.
    bool failIfStopped();
    // prefix + MinX .. MaxZ.
    void setBoxGlobals(const std::string& prefix, const Point& lo, const Point& hi);
    void readHeader();

    // The engine's memory functions, handed the heap's user data (the limits' hook).
    static void* engineAllocate(void* hook, std::size_t size);
    static void* engineReallocate(void* hook, void* block, std::size_t size);
    static void engineRelease(void* hook, void* block);

    PostScriptLimits m_limits; // before the engine, which holds a pointer to it
    PostScriptHeap m_heap;     // the engine's memory, released after it
    duk_hthread* m_ctx = nullptr;
    std::string m_errorText;
    bool m_outputOpen = false;
    std::FILE* m_file = nullptr;
    std::string m_outputText;
    std::string m_logText;
    std::string m_description;
    std::string m_notes;
    std::string m_extension;
    std::string m_vendor;
    int m_inputUnits = 1;
    int m_outputUnits = 1;
    double m_retractHeight = 0.0;
    double m_feedRate = 0.0;
    double m_plungeRate = 0.0;
    Point m_position;
    std::shared_ptr<const CTool> m_previousTool;
    std::wstring m_outputPath;
    std::wstring m_outputFolder;
};
