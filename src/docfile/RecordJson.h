#pragma once
// A small strict JSON reader for the records of a document file. Qt's parser builds a whole value
// tree for every record, which was most of a load's time; this one lists the values of one record
// as spans of its text. It reads only what it can read exactly as QJsonDocument::fromJson does
// (the record's object, plain numbers, strings without escapes, valid UTF-8); for anything else
// parse() says no and the caller goes through Qt, so bad records fail the way they always did.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class RecordJson
{
public:
    enum class Kind : std::uint8_t
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object
    };

    struct Value
    {
        Kind kind = Kind::Null;
        bool flag = false;        // a Bool's value; a String with bytes beyond ASCII
        std::uint32_t count = 0;  // entries of an Array, members of an Object
        std::uint32_t end = 0;    // the index just past this value and everything inside it
        std::uint32_t length = 0; // a String's bytes
        const char* text = nullptr;
        double number = 0.0;
    };

    // False when the text (up to its first zero byte) is not an object this reader can read the
    // way Qt does; the values are then unusable.
    bool parse(const char* text, std::size_t size);

    // The record's object is value 0. An Object's members are key, value pairs after it; an
    // Array's entries follow it; next() steps over a value and whatever it holds.
    const Value& operator[](std::size_t i) const { return m_values[i]; }
    std::size_t next(std::size_t i) const { return m_values[i].end; }

    // The member's value, or -1. With a key given twice the last one counts, as with Qt.
    long member(std::size_t object, const char* key) const;
    // Entry i of an Array, or -1 (also when the value is not an Array).
    long entry(std::size_t array, std::size_t i) const;

    // The lenient readings of QJsonValue: a missing or mistyped value gives the fallback.
    QString string(long i) const;
    double number(long i, double fallback) const;
    int integer(long i, int fallback) const; // only a whole number that fits an int
    bool isKind(long i, Kind kind) const { return i >= 0 && m_values[std::size_t(i)].kind == kind; }

private:
    bool value(int depth);
    bool text(Value& v);
    bool numberText(Value& v);
    // Saved records are indented: most of their bytes are blanks.
    void skipBlanks()
    {
        const char* at = m_at;
        for (;;) {
            while (m_end - at >= 8 && std::memcmp(at, "        ", 8) == 0)
                at += 8;
            if (at == m_end || !(*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t'))
                break;
            ++at;
        }
        m_at = at;
    }

    std::vector<Value> m_values;
    const char* m_at = nullptr;
    const char* m_end = nullptr;
};
