#pragma once
// A dialog described by one build function that runs again after every interaction (a pass).
// The widgets stay ordinary Qt widgets, found again by a key made from their label and depth:
// a pass creates what is new, updates everything from the caller's variables, lays it out in
// call order and destroys what it did not touch. Input comes back through bound variables,
// which a widget writes when the user changes it, and through return values (a button answers
// true in the pass its click starts, false in the follow-up pass).
//
// Changes a pass makes to its own widgets are not interactions: they run with the widget's
// signals blocked, so a refilled combo box keeps the user's choice and no pass asks for another.
// An error of the build function leaves a pass started by the constructor to its caller; one
// started by a widget is logged (Qt cannot carry it through its signal delivery) and the next
// interaction runs a pass again. GUI thread only; destroy the ImUi before its dialog.

#include <QImage>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QButtonGroup;
class QLayout;

Q_DECLARE_LOGGING_CATEGORY(lcImUi)

class ImUi : public QObject
{
    Q_OBJECT
public:
    using BuildFunction = std::function<void(ImUi*)>;

    struct WidgetEntry
    {
        // Guarded: a row's label and control go with their container.
        QPointer<QWidget> widget;
        bool seen = false;
        std::function<void()> writeBack;
        // Text inputs for strings: the bound string when the field was last in step with it, and
        // whether the user has committed since the last pass.
        QString lastText;
        bool committed = false;
    };

    // Runs the first pass before returning; its error reaches the caller.
    ImUi(QWidget* dialog, BuildFunction buildFunction);
    ~ImUi() override;
    ImUi(const ImUi&) = delete;
    ImUi& operator=(const ImUi&) = delete;

    // Layout containers in the current layout; a disabled one greys out what it holds.
    void beginVertical(bool enabled, int margin);
    void beginHorizontal(bool enabled, int margin);
    // Close the innermost open layout, whatever its kind.
    void endVertical();
    void endHorizontal();

    // Ends the dialog: no pass runs after this one, the widgets fall silent and the dialog closes.
    void beginUpdate();
    // Leaves every widget alive without layouts; the next pass lays everything out again.
    void resetLayouts();

    // Widget operations. A label "Text##id" shows Text and is keyed on id; without "##" the whole
    // label is both. Bound variables may be null and must outlive the ImUi.
    void title(const QString& label);
    void text(const QString& label);
    void image(const QImage& image);
    void spacer(int height);
    void expandingSpacer(bool vertical, int size);
    bool button(const QString& label);
    void checkbox(const QString& label, bool* value);
    // Every group at one depth shares one container: the later call's buttons replace the
    // earlier's.
    void radio(const QStringList& options, int* index);
    void combo(const QString& label, const QStringList& items, int* index);
    void slider(const QString& label, int* value, int minimum, int maximum);
    void textInput(const QString& label, int* value, int minimum, int maximum);
    // Six significant digits, in the field and in the bound value.
    void textInput(const QString& label, double* value, double minimum, double maximum);
    // With commitOnFinish the string takes the text on Return or leaving the field, and the call
    // answers true in the pass that starts; otherwise the string follows every change.
    bool textInput(const QString& label, QString* value, bool commitOnFinish);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The display text and the id of a label.
    static std::pair<QString, std::string> parseLabel(const QString& label);
    // prefix_depth_id.
    std::string makeKey(const std::string& prefix, const std::string& id) const;

    // What the passes left, for callers that inspect the dialog.
    QWidget* widget(const std::string& key) const;
    QWidget* container(const std::string& key) const;
    std::vector<std::string> widgetKeys() const;
    std::vector<std::string> containerKeys() const;
    std::vector<QWidget*> tabOrder() const;
    bool isClosed() const { return m_closed; }
    bool isPassRunning() const { return m_passRunning; }

    // Follow-up passes that one interaction may chain before the chain is cut with a warning.
    static constexpr int kMaxFollowUps = 1000;

public slots:
    // Connected to the change signals of the widgets: records the interaction and runs a pass.
    void onWidgetInteraction();

private:
    void runPass();
    // One pass; true when it recorded an interaction and wants a follow-up.
    bool runOnePass();
    // The sender's entry becomes active and writes back, then a pass runs; errors are logged.
    void interact(QObject* source);
    void beginLayout(bool vertical, bool enabled, int margin);

    QWidget* getOrCreate(const std::string& key, const std::function<QWidget*()>& factory);
    // The widget under the key when it is a Widget; otherwise a new one from the factory.
    template <class Widget> Widget* obtain(const std::string& key, const std::function<Widget*()>& factory);
    void addToLayout(QWidget* widget, const std::string& key);
    void markSeen(const std::string& key);
    void registerTabWidget(QWidget* widget);
    // Label, control and their container under key_label, key and key_container.
    void layOutRow(const std::string& key, QWidget* label, QWidget* control);
    QWidget* rowContainer(const std::string& key);

    // Puts the widget at the layout's next place of this pass, moving it only when it is elsewhere.
    void place(QLayout* layout, QWidget* widget);
    void takeOut(QWidget* widget);
    // Destroys now, unless a signal of the widget or of one of its children is being delivered.
    void destroyWidget(QWidget* widget);
    bool isDelivering(QWidget* widget) const;

    QPointer<QWidget> m_dialog;
    BuildFunction m_buildFunction;
    std::map<std::string, WidgetEntry> m_entries;
    std::map<std::string, QPointer<QWidget>> m_containers;
    int m_layoutCounter = 0;
    std::string m_lastKey;
    std::vector<QPointer<QLayout>> m_layoutStack;
    int m_depth = 0;
    bool m_passRunning = false;
    std::string m_activeKey;
    std::vector<QPointer<QWidget>> m_tabOrder;
    bool m_adjustScheduled = false;
    bool m_closed = false;

    bool m_tearingDown = false;
    // Where the next widget goes in each layout touched by this pass.
    std::vector<std::pair<QLayout*, int>> m_cursors;
    // The dialog's own layout and how many of its items were there before ours.
    QPointer<QLayout> m_dialogLayout;
    int m_dialogLayoutBase = 0;
    // Objects whose signal is being delivered to this ImUi, innermost last.
    std::vector<QPointer<QObject>> m_delivering;
};
