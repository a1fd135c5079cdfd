#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"

namespace studio {

LayoutXmlConverter* LayoutXmlConverter::getInstance()
{
    static LayoutXmlConverter converter;
    return &converter;
}

}  // namespace studio
