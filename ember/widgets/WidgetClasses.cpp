/*
 * Holds the list of widget classes that can be created by name, and registers each by calling its
 * static registerClass.
 */
#include "ember/widgets/WidgetClasses.h"

#include "ember/widgets/Button.h"
#include "ember/widgets/CheckBox.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/ListView.h"
#include "ember/widgets/LoadingBar.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/PageView.h"
#include "ember/widgets/Slider.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextAtlas.h"
#include "ember/widgets/TextBMFont.h"
#include "ember/widgets/TextField.h"

namespace ember {
namespace ui {

// A new widget class needs its include and a line here; one missing from this list is not
// registered by this call. The calls take no arguments and return nothing that is checked.
void registerWidgetClasses() {
    Button::registerClass();
    CheckBox::registerClass();
    ImageView::registerClass();
    Text::registerClass();
    TextBMFont::registerClass();
    TextAtlas::registerClass();
    LoadingBar::registerClass();
    Slider::registerClass();
    TextField::registerClass();
    Layout::registerClass();
    ScrollView::registerClass();
    ListView::registerClass();
    PageView::registerClass();
}

} // namespace ui
} // namespace ember
