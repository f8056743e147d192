#pragma once
// Helpers of the link tests: waiting on the event loop with a bound, and a Python peer that runs
// beside the test while the event loop turns.

#include "conditionwait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace linkstest {

// Turns the event loop until pred holds or ms passed; never a fixed sleep. The limit is generous:
// a Python peer importing its modules on a loaded two-core machine took over 20 s to be ready.
inline bool WaitUntil(const std::function<bool()>& pred, int ms = tsupport::kConditionWaitMs)
{
    return tsupport::WaitUntil(pred, ms);
}

// /usr/bin/python3 -c script args..., its standard output gathered by the event loop.
class PythonPeer
{
public:
    PythonPeer(const std::string& script, const std::vector<std::string>& args = {})
    {
        QStringList all{QStringLiteral("-c"), QString::fromStdString(script)};
        for (const auto& a : args)
            all << QString::fromStdString(a);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_out += m_process.readAllStandardOutput().toStdString(); });
        m_process.start(QStringLiteral("/usr/bin/python3"), all);
    }
    ~PythonPeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    std::vector<std::string> lines() const
    {
        std::vector<std::string> result;
        std::string::size_type start = 0, end;
        while ((end = m_out.find('\n', start)) != std::string::npos) {
            result.push_back(m_out.substr(start, end - start));
            start = end + 1;
        }
        return result;
    }
    bool hasLine(const std::string& line) const
    {
        for (const auto& l : lines())
            if (l == line)
                return true;
        return false;
    }
    // Waits for the end; true when the peer exited with 0.
    bool finish()
    {
        const bool ended = WaitUntil([this] { return m_process.state() == QProcess::NotRunning; });
        m_out += m_process.readAllStandardOutput().toStdString();
        return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    std::string errors() { return m_process.readAllStandardError().toStdString(); }

private:
    QProcess m_process;
    std::string m_out;
};

} // namespace linkstest
