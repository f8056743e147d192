#pragma once
// Objects with a process-wide serial number and a name unique to this process.

#include <string>

namespace vx {

// "<process token>-<id in lower-case hex>". The token is random, made once per process.
std::string MakeProcessUniqueName(int id);

} // namespace vx

class Entity
{
public:
    Entity() = default;
    explicit Entity(int id) : id_(id) {}
    virtual ~Entity() = default;
    Entity(const Entity&) = default;
    Entity& operator=(const Entity&) = default;

    // The next serial number of the process, from 1; any thread may draw one.
    static int NewEntity();

    int GetId() const { return id_; }
    bool IsValid() const { return id_ != 0; }
    std::string GetUniqueName() const { return vx::MakeProcessUniqueName(id_); }

    bool operator<(const Entity& other) const
    {
        return static_cast<unsigned>(id_) < static_cast<unsigned>(other.id_);
    }
    bool operator==(const Entity& other) const { return id_ == other.id_; }

private:
    int id_ = 0; // 0: no serial number given
};
