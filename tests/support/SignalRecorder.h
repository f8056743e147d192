#pragma once
// Records the signals of several objects in one ordered log of texts such as
// "beforeAddToolpath(g,t1,0)", so that a test compares a whole sequence at once. Pointer
// arguments print the label given to them with label(), numbers and texts print as themselves.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <type_traits>

namespace tsupport {

class SignalRecorder
{
public:
    SignalRecorder() : m_context(new QObject) {}

    template <class Obj, class... Args>
    void watch(const Obj* sender, void (Obj::*signal)(Args...), const QString& name)
    {
        QObject::connect(sender, signal, m_context.get(), [this, name](Args... args) {
            const QStringList parts{describe(args)...};
            m_log.append(parts.isEmpty() ? name : name + "(" + parts.join(",") + ")");
        });
    }

    void label(const void* object, const QString& name) { m_labels.insert(object, name); }

    const QStringList& log() const { return m_log; }
    // The log so far; the recorder starts a new one.
    QStringList take()
    {
        QStringList out = m_log;
        m_log.clear();
        return out;
    }
    void clear() { m_log.clear(); }

private:
    template <class T> QString describe(const T& value) const
    {
        using V = std::decay_t<T>;
        if constexpr (std::is_pointer_v<V>)
            return value ? m_labels.value(static_cast<const void*>(value), "?") : QString("null");
        else if constexpr (std::is_same_v<V, bool>)
            return value ? "true" : "false";
        else if constexpr (std::is_arithmetic_v<V>)
            return QString::number(value);
        else if constexpr (std::is_same_v<V, QString>)
            return value;
        else
            return "...";
    }

    std::unique_ptr<QObject> m_context;
    QStringList m_log;
    QHash<const void*, QString> m_labels;
};

} // namespace tsupport
