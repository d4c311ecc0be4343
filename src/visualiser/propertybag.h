#pragma once

#include <map>
#include <string>
#include <utility>

namespace tarvo {

// Persisted properties of a control, stored with the window that holds it: text values
// by name, each with a default that is implied when the name is absent.
class PropertyBag {
public:
    virtual ~PropertyBag() = default;
    // The stored text of `name`, or `defaultValue` when nothing is stored.
    virtual std::string ReadProperty(const std::string& name,
                                     const std::string& defaultValue) const = 0;
    // Stores `value` under `name`; a value equal to `defaultValue` is not stored (the
    // entry is removed), so the default is implied on the next read.
    virtual void WriteProperty(const std::string& name, const std::string& value,
                               const std::string& defaultValue) = 0;
};

// A property bag held in memory, for a window whose layout is built in code.
class MapPropertyBag : public PropertyBag {
public:
    MapPropertyBag() = default;
    explicit MapPropertyBag(std::map<std::string, std::string> values)
        : values_(std::move(values)) {}

    std::string ReadProperty(const std::string& name,
                             const std::string& defaultValue) const override {
        auto it = values_.find(name);
        return it == values_.end() ? defaultValue : it->second;
    }
    void WriteProperty(const std::string& name, const std::string& value,
                       const std::string& defaultValue) override {
        if (value == defaultValue)
            values_.erase(name);
        else
            values_[name] = value;
    }
    const std::map<std::string, std::string>& values() const { return values_; }

private:
    std::map<std::string, std::string> values_;
};

}  // namespace tarvo
