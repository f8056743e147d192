/*
 * Declares a value that can be null, a boolean, a number, text, an array or an object, with one
 * tag saying which of its storage fields is current. Callers build trees with the setters, the
 * index operator and Append, and read them back through the Get methods, which report a type
 * mismatch by returning false. A parent owns its children, and raw pointers passed to SetMember or
 * Append become its property.
 */
#pragma once
// The core's own dynamic JSON value. Objects keep their members in byte-wise key order, so
// whatever order they were filled in, they are written the same way.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Declared outside vx because the type is global; inside the namespace it would name a different
// class.
class Dimension;

namespace vx {

class json_value
{
public:
    enum Type : int
    {
        kNull = 0,
        kBool = 1,
        kInt = 2,
        kInt64 = 3,
        kDouble = 4,
        kString = 5,
        kArray = 6,
        kObject = 7,
        // Holds nothing yet, as distinct from an explicit JSON null: IsSet is true for kNull and
        // false here.
        kUnset = 8,
    };

    json_value() = default;
    json_value(int v);
    json_value(std::int64_t v);
    json_value(double v);
    json_value(bool v);
    json_value(const std::string& v);
    json_value(const std::wstring& v);
    // Without it a string literal would pick the bool constructor.
    json_value(const char* v);
    // Declaring the copy operations suppresses the implicit moves, so std::move on a value still
    // copies the whole tree. Use Swap to hand over contents cheaply.
    json_value(const json_value& other);
    json_value& operator=(const json_value& other);
    ~json_value();

    static json_value MakeArray();
    static json_value MakeObject();
    static json_value MakeNull();

    void Swap(json_value& other) noexcept;
    void Clear();

    int GetType() const { return type_; }

    // Setters: each clears the value first.
    void SetBool(bool v);
    void SetInt(int v);
    void SetInt64(std::int64_t v);
    void SetDouble(double v);
    void SetString(const std::string& v);
    void SetString(const char* v);
    void SetString(const std::wstring& v);
    void SetString(const wchar_t* v);
    void SetDimension(const Dimension& d);
    void SetArray();
    void SetObject();
    void SetNull();

    bool IsBool() const { return type_ == kBool; }
    bool IsInt() const { return type_ == kInt; }
    bool IsInt64() const { return type_ == kInt64; }
    bool IsDouble() const { return type_ == kDouble; }
    bool IsString() const { return type_ == kString; }
    bool IsArray() const { return type_ == kArray; }
    bool IsObject() const { return type_ == kObject; }
    bool IsNull() const { return type_ == kNull; }
    bool IsSet() const { return type_ != kUnset; }

    // Typed reads: true and the output written when the value can be read; without convert
    // only the exact type is read.
    bool GetBool(bool& out, bool convert = false) const;
    // The exact type is the stored tag, not the size of the number: a 5 set by SetInt64 is read
    // here only with convert.
    bool GetInt(int& out, bool convert = false) const;
    bool GetInt64(std::int64_t& out, bool convert = false) const;
    bool GetDouble(double& out, bool convert = false) const;
    bool GetString(std::string& out, bool convert = false) const;
    bool GetString(std::wstring& out, bool convert = false) const;
    bool GetDimension(Dimension& out) const;

    // Objects.
    json_value& operator[](const char* key);
    json_value& operator[](const std::string& key);
    const json_value& Get(const char* key) const;
    const json_value& Get(const std::string& key) const;
    bool HasMember(const std::string& key) const;
    bool RemoveMember(const std::string& key);
    // Takes ownership of owned, which must come from new; a member already under that key is
    // deleted.
    void SetMember(const std::string& key, json_value* owned);
    std::size_t MemberCount() const;
    std::string MemberName(std::size_t index) const;

    // Arrays.
    std::size_t Size() const;
    json_value& At(std::size_t index);
    const json_value& At(std::size_t index) const;
    void Append(const json_value& v);
    // Takes ownership of owned, unlike the reference overload, which stores a copy.
    void Append(json_value* owned);
    void Append(int v);
    void Append(const std::string& v);
    void Append(double v);
    void Append(bool v);
    void Append(const char* v); // not Append(bool)
    void RemoveAt(std::size_t index);
    void Reserve(std::size_t count);

    // Text.
    bool Write(std::string& out) const;
    bool WritePretty(std::string& out) const;
    bool WritePretty(std::string& out, int depth) const;
    bool Parse(const std::string& text);
    bool Parse(const std::string& text, std::wstring& error);
    bool Parse(const std::wstring& text, std::wstring& error);

private:
    void BecomeArray();
    bool WriteText(std::string& out, int depth, bool pretty) const;

    int type_ = kUnset;
    // Shared by kBool (as 0 or 1), kInt and kInt64.
    std::int64_t int_ = 0;
    double real_ = 0.0;
    // UTF-8 when set from wide strings, which are converted on the way in and out.
    std::string text_;
    // Held by pointer, so a child's address does not change as siblings are added, here and in
    // elements_.
    std::map<std::string, std::unique_ptr<json_value>> members_;
    std::vector<std::unique_ptr<json_value>> elements_;
};

} // namespace vx
