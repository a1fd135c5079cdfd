/*
 * Finds widgets in a tree, cuts UTF-8 text by characters, refreshes the layout components of a
 * node's children and limits cap insets to a texture.
 */
#include "ember/widgets/Helper.h"

#include "ember/core/StringUtils.h"
#include "ember/scene/Node.h"
#include "ember/widgets/LayoutComponent.h"
#include "ember/widgets/Widget.h"

namespace ember {
namespace ui {

namespace {

// A plain node turns into null in the cast and ends that branch at the first test. With several
// matches, the first in child order wins.
template <class Match>
Widget* seekWidget(Widget* root, const Match& matches) {
    if (!root) return nullptr;
    if (matches(root)) return root;
    for (Node* child : root->getChildren()) {
        if (Widget* found = seekWidget(dynamic_cast<Widget*>(child), matches)) return found;
    }
    return nullptr;
}

} // namespace

Widget* Helper::seekWidgetByName(Widget* root, const std::string& name) {
    return seekWidget(root, [&name](Widget* widget) { return widget->getName() == name; });
}

Widget* Helper::seekActionWidgetByActionTag(Widget* root, int tag) {
    return seekWidget(root, [tag](Widget* widget) { return widget->getActionTag() == tag; });
}

std::string Helper::getSubStringOfUTF8String(const std::string& str, std::string::size_type start,
                                             std::string::size_type length) {
    std::u32string text;
    // The start is tested first because substr throws when it lies beyond the end; a start equal
    // to the length gives an empty string. A length that runs too far is cut by substr.
    if (!StringUtils::utf8ToUtf32(str, text) || text.size() < start) return "";
    std::string result;
    if (!StringUtils::utf32ToUtf8(text.substr(start, length), result)) return "";
    return result;
}

void Helper::doLayout(Node* rootNode) {
    if (!rootNode) return;
    for (Node* child : rootNode->getChildren()) {
        auto* component = dynamic_cast<LayoutComponent*>(child->getComponent(LayoutComponent::COMPONENT_NAME));
        if (component && child->getParent()) component->refreshLayout();
    }
}

// Width and height are treated separately. Insets 20 wide on a texture 10 wide become x = 5 and
// width 1; on a texture of width 0 both become 0.
Rect Helper::clampCapInsets(const Rect& capInsets, const Size& textureSize) {
    Rect clamped = capInsets;
    if (textureSize.width < capInsets.size.width) {
        clamped.origin.x = textureSize.width / 2.f;
        clamped.size.width = textureSize.width > 0.f ? 1.f : 0.f;
    }
    if (textureSize.height < capInsets.size.height) {
        clamped.origin.y = textureSize.height / 2.f;
        clamped.size.height = textureSize.height > 0.f ? 1.f : 0.f;
    }
    return clamped;
}

} // namespace ui
} // namespace ember
