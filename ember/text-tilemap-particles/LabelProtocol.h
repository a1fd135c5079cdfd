#pragma once

#include <string>

namespace ember {

// Nodes that hold a text string.
class LabelProtocol {
public:
    virtual ~LabelProtocol() = default;
    virtual void setString(const std::string& label) = 0;
    virtual const std::string& getString() const = 0;
};

} // namespace ember
