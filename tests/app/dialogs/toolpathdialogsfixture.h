#pragma once
// What the tests of the modal toolpath dialogs share: real toolpaths of a document, a recorder
// that names each setter's effect in the order the toolpath's change signals report it, the tool
// dialog and the vector prompt answered by code, and typing into a field by its name.

#include "dialogs/toolpaths/SelectionPrompt.h"
#include "dialogs/toolpaths/ToolpathEditToolDialog.h"

#include "dialogsfixture.h"
#include "scopedhook.h"

#include "toolpaths/IToolpath.h"
#include "toolpaths/ToolSettings.h"
#include "tools/qvTool.h"

#include <doctest/doctest.h>

#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tpdialogs {

// Names each field of the toolpath that changed, at the change signal that first shows it.
// Fields are read through functions; a setter that changes nothing leaves no entry.
class ChangeLog
{
public:
    using Read = std::function<QString()>;

    ChangeLog(IToolpath* toolpath, std::vector<std::pair<QString, Read>> fields)
        : m_fields(std::move(fields)), m_context(new QObject)
    {
        for (const auto& field : m_fields)
            m_last << field.second();
        auto note = [this] {
            ++signalCount;
            for (size_t i = 0; i < m_fields.size(); ++i) {
                const QString now = m_fields[i].second();
                if (now != m_last[static_cast<int>(i)]) {
                    m_last[static_cast<int>(i)] = now;
                    changes << m_fields[i].first;
                }
            }
        };
        QObject::connect(toolpath, &IToolpath::toolpathChanged, m_context.get(), note);
        QObject::connect(toolpath, &IToolpath::toolpathValidChanged, m_context.get(), note);
        QObject::connect(toolpath, &IToolpath::toolpathDocumentChanged, m_context.get(), note);
    }

    QStringList changes;
    int signalCount = 0;

private:
    std::vector<std::pair<QString, Read>> m_fields;
    QStringList m_last;
    std::unique_ptr<QObject> m_context;
};

inline QString text(const ToolSettings& settings)
{
    QJsonObject object;
    settings.writeJson(object);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) +
           settings.tool.description();
}

inline QString text(const ToolpathSelection& selection)
{
    return selection.elementIds.join(',') + "|" + selection.layerNames.join(',');
}

inline QString text(double value)
{
    return QString::number(value, 'g', 17);
}

inline qvTool endMill(double diameter, int number = 7)
{
    qvTool tool;
    tool.setType(qvTool::EndMill);
    tool.setNumber(number);
    tool.setDiameter(diameter);
    tool.setSlotFeedrate(1500.0);
    tool.setPlungerate(300.0);
    tool.setSlotRpm(18000);
    tool.setSlotDepth(1.5);
    return tool;
}

// includedAngle in degrees, as a tool catalogue gives it.
inline qvTool veeCutter(double includedAngle, int number = 3)
{
    qvTool tool;
    tool.setType(qvTool::Vee);
    tool.setNumber(number);
    tool.setDiameter(12.7);
    tool.setAngle(includedAngle / 2.0);
    tool.setSlotFeedrate(900.0);
    tool.setPlungerate(250.0);
    tool.setSlotRpm(16000);
    tool.setSlotDepth(0.8);
    return tool;
}

// The tool dialog answered: picks the tool (when given) through its browser, then OK or Cancel.
struct ToolChoice
{
    ToolChoice(std::shared_ptr<qvTool> tool, bool accept)
        : modal([this, accept](QDialog* dialog) {
              auto* tools = qobject_cast<ToolpathEditToolDialog*>(dialog);
              REQUIRE(tools != nullptr);
              if (chosen)
                  tools->selectToolButton()->click();
              tools->done(accept ? QDialog::Accepted : QDialog::Rejected);
              return tools->result();
          }),
          chosen(std::move(tool)), browser(ToolpathEditToolDialog::setToolBrowser, [this](QWidget*, CADDoc*) {
              return chosen ? std::make_shared<qvTool>(*chosen) : nullptr;
          })
    {}
    ToolChoice(const ToolChoice&) = delete;
    ToolChoice& operator=(const ToolChoice&) = delete;

    dialogtests::ModalAnswers modal;
    std::shared_ptr<qvTool> chosen;
    tsupport::ScopedHook<ToolpathEditToolDialog::ToolBrowser> browser;
};

// The vector prompt answered with a fixed choice, or cancelled when none is given.
struct VectorChoice
{
    explicit VectorChoice(bool answer, ToolpathSelection choice = {})
        : choice(std::move(choice)),
          prompt(setSelectionPrompt, [this, answer](QWidget*, CADDoc*, ToolpathSelection& out, bool closed) {
              closedOnly << closed;
              if (answer)
                  out = this->choice;
              return answer;
          })
    {}
    VectorChoice(const VectorChoice&) = delete;
    VectorChoice& operator=(const VectorChoice&) = delete;

    ToolpathSelection choice;
    QList<bool> closedOnly;
    tsupport::ScopedHook<SelectionPrompt> prompt;
};

inline QLineEdit* field(QWidget* dialog, const char* name)
{
    auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    REQUIRE_MESSAGE(edit != nullptr, name);
    return edit;
}

inline void type(QWidget* dialog, const char* name, const QString& value)
{
    QLineEdit* edit = field(dialog, name);
    edit->setText(value);
    edit->setModified(true);
}

template <class T> T* child(QWidget* dialog, const char* name)
{
    auto* widget = dialog->findChild<T*>(QString::fromLatin1(name));
    REQUIRE_MESSAGE(widget != nullptr, name);
    return widget;
}

inline void click(QWidget* dialog, const char* name)
{
    child<QPushButton>(dialog, name)->click();
}

} // namespace tpdialogs
