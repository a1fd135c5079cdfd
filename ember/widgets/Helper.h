#pragma once

#include <string>

#include "ember/core/Geometry.h"

namespace ember {

class Node;

namespace ui {

class Widget;

// Static utilities of the widget set.
class Helper {
public:
    // Depth first, the root first; plain nodes and what lies below them are not searched.
    static Widget* seekWidgetByName(Widget* root, const std::string& name);
    static Widget* seekActionWidgetByActionTag(Widget* root, int tag);
    // Characters, not bytes; "" for invalid UTF-8 or a start beyond the end.
    static std::string getSubStringOfUTF8String(const std::string& str, std::string::size_type start,
                                                std::string::size_type length);
    // Refreshes the layout component of every child that has one.
    static void doLayout(Node* rootNode);
    static Rect clampCapInsets(const Rect& capInsets, const Size& textureSize);
};

} // namespace ui
} // namespace ember
