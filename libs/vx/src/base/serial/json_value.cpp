/*
 * Implements a JSON value as a type tag plus separate storage for numbers, text, members and
 * elements. The setters go through Clear and then set the tag, and the typed reads check that tag
 * before touching the storage. Children are held by unique_ptr, so each value owns its whole
 * subtree, and copying a value copies the tree beneath it. Lookups by key return a shared unset
 * value when nothing is found, while the non-const index operator and Append turn the value into
 * the container they need.
 */
#include "base/serial/json_value.h"
#include "base/require.h"

#include "base/dimension.h"
#include "base/str.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vx {

namespace {

// Conversions from a double: the floor, when it fits the target type; NaN never fits.
template <typename Int> bool FloorToInt(double real, Int& out)
{
    // Rounds toward minus infinity, not toward zero: 2.7 gives 2, but -2.5 gives -3.
    const double f = std::floor(real);
    // Both bounds are powers of two and so exact as doubles; the upper one is exclusive.
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    // For a 32-bit int this is 2147483648.0. The largest 64-bit integer has no exact double, so
    // comparing against max() would let a rounded-up value through to the cast.
    constexpr double hi = -lo;
    // Written as a negated conjunction because comparisons with NaN are false, which sends NaN to
    // the failure branch. The test must precede the cast, since casting an out-of-range double is
    // undefined behaviour.
    if (!(f >= lo && f < hi))
        return false;
    out = static_cast<Int>(f);
    return true;
}

// Gives Get something to return by reference when a key is absent. The one instance is shared by
// the callers, hence const.
const json_value& UnsetValue()
{
    static const json_value unset;
    return unset;
}

} // namespace

json_value::json_value(int v)
{
    SetInt(v);
}
json_value::json_value(std::int64_t v)
{
    SetInt64(v);
}
json_value::json_value(double v)
{
    SetDouble(v);
}
json_value::json_value(bool v)
{
    SetBool(v);
}
json_value::json_value(const std::string& v)
{
    SetString(v);
}
json_value::json_value(const std::wstring& v)
{
    SetString(v);
}
json_value::json_value(const char* v)
{
    SetString(v);
}

// The members start from their in-class defaults, so the assignment has a valid unset value to
// swap out.
json_value::json_value(const json_value& other)
{
    *this = other;
}

json_value& json_value::operator=(const json_value& other)
{
    if (this == &other)
        return *this;
    // Build the copy aside first, so that assigning a value its own child is safe.
    json_value copy;
    copy.type_ = other.type_;
    copy.int_ = other.int_;
    copy.real_ = other.real_;
    copy.text_ = other.text_;
    copy.elements_.reserve(other.elements_.size());
    // Each child is cloned through the copy constructor, which comes back here for its own
    // children. The recursion is as deep as the tree.
    for (const auto& e : other.elements_)
        copy.elements_.push_back(std::make_unique<json_value>(*e));
    for (const auto& [key, value] : other.members_)
        copy.members_.emplace(key, std::make_unique<json_value>(*value));
    // The old contents move into the local copy and are destroyed on return, after the new tree is
    // complete. If an allocation throws earlier, this value is unchanged.
    Swap(copy);
    return *this;
}

json_value::~json_value() = default;

json_value json_value::MakeArray()
{
    json_value v;
    v.SetArray();
    return v;
}

json_value json_value::MakeObject()
{
    json_value v;
    v.SetObject();
    return v;
}

json_value json_value::MakeNull()
{
    json_value v;
    v.SetNull();
    return v;
}

// Exchanges the containers without copying children, so references to child values stay valid but
// now belong to the other tree.
void json_value::Swap(json_value& other) noexcept
{
    std::swap(type_, other.type_);
    std::swap(int_, other.int_);
    std::swap(real_, other.real_);
    text_.swap(other.text_);
    members_.swap(other.members_);
    elements_.swap(other.elements_);
}

// Destroys the whole subtree, so references to children dangle afterwards. Numbers and text keep
// their old contents, which the typed reads ignore because they go by the tag.
void json_value::Clear()
{
    members_.clear();
    elements_.clear();
    type_ = kUnset;
}

void json_value::SetBool(bool v)
{
    Clear();
    type_ = kBool;
    int_ = v ? 1 : 0;
}

void json_value::SetInt(int v)
{
    Clear();
    type_ = kInt;
    int_ = v;
}

void json_value::SetInt64(std::int64_t v)
{
    Clear();
    type_ = kInt64;
    int_ = v;
}

void json_value::SetDouble(double v)
{
    Clear();
    type_ = kDouble;
    real_ = v;
}

void json_value::SetString(const std::string& v)
{
    std::string copy = v; // v may be this value's own text
    Clear();
    type_ = kString;
    text_.swap(copy);
}

void json_value::SetString(const char* v)
{
    // A null pointer becomes an empty string, not a JSON null.
    SetString(std::string(v ? v : ""));
}

void json_value::SetString(const std::wstring& v)
{
    SetString(ToUTF8(v));
}

void json_value::SetString(const wchar_t* v)
{
    SetString(ToUTF8(std::wstring(v ? v : L"")));
}

// Stored as ordinary text, so the tag becomes kString and GetDimension has to parse it back.
void json_value::SetDimension(const Dimension& d)
{
    SetString(ToUTF8(d.ToStringW(-1, true)));
}

void json_value::SetArray()
{
    Clear();
    type_ = kArray;
}

void json_value::SetObject()
{
    Clear();
    type_ = kObject;
}

void json_value::SetNull()
{
    Clear();
    type_ = kNull;
}

// With convert, numbers read as true when non-zero; strings are refused even then.
bool json_value::GetBool(bool& out, bool convert) const
{
    if (type_ == kBool || (convert && (type_ == kInt || type_ == kInt64))) {
        out = int_ != 0;
        return true;
    }
    if (convert && type_ == kDouble) {
        out = real_ != 0.0; // NaN reads true
        return true;
    }
    return false;
}

bool json_value::GetInt(int& out, bool convert) const
{
    if (type_ == kInt) {
        out = static_cast<int>(int_);
        return true;
    }
    if (!convert)
        return false;
    switch (type_) {
    case kBool:
        out = static_cast<int>(int_);
        return true;
    case kInt64:
        // The check comes before the narrowing: 2147483648 is refused and out stays untouched.
        if (int_ < std::numeric_limits<int>::min() || int_ > std::numeric_limits<int>::max())
            return false;
        out = static_cast<int>(int_);
        return true;
    case kDouble:
        // Goes through the floor: a stored 3.9 reads as 3, and 1e10 fails.
        return FloorToInt(real_, out);
    case kString:
        out = static_cast<int>(static_cast<std::int32_t>(std::strtoll(text_.c_str(), nullptr, 10)));
        return true;
    default:
        return false;
    }
}

bool json_value::GetInt64(std::int64_t& out, bool convert) const
{
    if (type_ == kInt64) {
        out = int_;
        return true;
    }
    if (!convert)
        return false;
    switch (type_) {
    case kBool:
    case kInt:
        out = int_;
        return true;
    case kDouble:
        return FloorToInt(real_, out);
    case kString:
        // Reads the leading number only: "42px" gives 42 and "abc" gives 0, both reported as
        // success.
        out = std::strtoll(text_.c_str(), nullptr, 10);
        return true;
    default:
        return false;
    }
}

bool json_value::GetDouble(double& out, bool convert) const
{
    if (type_ == kDouble) {
        out = real_;
        return true;
    }
    if (!convert)
        return false;
    switch (type_) {
    case kBool:
        out = int_ != 0 ? 1.0 : 0.0;
        return true;
    case kInt:
    case kInt64:
        // Integers beyond 2^53 in magnitude may be rounded, as a double has 53 bits of precision.
        out = static_cast<double>(int_);
        return true;
    case kString:
        out = std::atof(text_.c_str());
        return true;
    default:
        return false;
    }
}

// The convert flag is ignored: numbers and booleans are not turned into text.
bool json_value::GetString(std::string& out, bool) const
{
    if (type_ != kString)
        return false;
    out = text_;
    return true;
}

bool json_value::GetString(std::wstring& out, bool) const
{
    if (type_ != kString)
        return false;
    out = ToWide(text_);
    return true;
}

bool json_value::GetDimension(Dimension& out) const
{
    if (type_ != kString)
        return false;
    return out.FromString(ToWide(text_), false);
}

json_value& json_value::operator[](const char* key)
{
    return (*this)[std::string(key)];
}

// Looking up a key this way creates it as an unset member if absent; use Get or HasMember to test
// without changing the object.
json_value& json_value::operator[](const std::string& key)
{
    // A value of another type loses its contents here, so indexing into an array empties it first.
    if (type_ != kObject)
        SetObject();
    auto& slot = members_[key];
    if (!slot)
        slot = std::make_unique<json_value>();
    // The child lives on the heap, so this reference survives later insertions of other keys,
    // until the member is removed or replaced or the value cleared.
    return *slot;
}

const json_value& json_value::Get(const char* key) const
{
    return Get(std::string(key));
}

// Never inserts. Because a missing key yields an unset value with no members, lookups can be
// chained: Get("a").Get("b") is fine when "a" is absent.
const json_value& json_value::Get(const std::string& key) const
{
    auto it = members_.find(key);
    return it == members_.end() ? UnsetValue() : *it->second;
}

bool json_value::HasMember(const std::string& key) const
{
    return members_.count(key) != 0;
}

bool json_value::RemoveMember(const std::string& key)
{
    return members_.erase(key) != 0;
}

void json_value::SetMember(const std::string& key, json_value* owned)
{
    members_[key].reset(owned);
}

std::size_t json_value::MemberCount() const
{
    return type_ == kObject ? members_.size() : 0;
}

// The index follows key order, not insertion order: after adding "b" and then "a", index 0 is "a".
// Each call walks the map from the start, and an index past the end gives an empty string.
std::string json_value::MemberName(std::size_t index) const
{
    if (index >= MemberCount())
        return {};
    return std::next(members_.begin(), static_cast<std::ptrdiff_t>(index))->first;
}

std::size_t json_value::Size() const
{
    return type_ == kArray ? elements_.size() : 0;
}

json_value& json_value::At(std::size_t index)
{
    VX_REQUIRE(index < elements_.size(), "array index out of range");
    return *elements_[index];
}

const json_value& json_value::At(std::size_t index) const
{
    VX_REQUIRE(index < elements_.size(), "array index out of range");
    return *elements_[index];
}

// Keeps the elements of an existing array; another type is cleared and becomes an empty array.
void json_value::BecomeArray()
{
    if (type_ != kArray)
        SetArray();
}

void json_value::Append(const json_value& v)
{
    // The copy must come before BecomeArray, which may clear this value and destroy v with it.
    auto copy = std::make_unique<json_value>(v); // v may live inside this value
    BecomeArray();
    elements_.push_back(std::move(copy));
}

void json_value::Append(json_value* owned)
{
    // Takes ownership at once, so the value is freed if growing the vector throws.
    std::unique_ptr<json_value> holder(owned);
    BecomeArray();
    elements_.push_back(std::move(holder));
}

void json_value::Append(int v)
{
    // The pointer selects the owning overload, which avoids a second deep copy.
    Append(new json_value(v));
}
void json_value::Append(const std::string& v)
{
    Append(new json_value(v));
}
void json_value::Append(double v)
{
    Append(new json_value(v));
}
void json_value::Append(bool v)
{
    Append(new json_value(v));
}
void json_value::Append(const char* v)
{
    Append(new json_value(v));
}

void json_value::RemoveAt(std::size_t index)
{
    VX_REQUIRE(index < elements_.size(), "array index out of range");
    // Later elements move down by one, so a loop that removes while counting up must not advance
    // after a removal.
    elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(index));
}

void json_value::Reserve(std::size_t count)
{
    // Changes neither type nor Size.
    elements_.reserve(count);
}

} // namespace vx
