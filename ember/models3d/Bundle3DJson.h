#pragma once

#include <rapidjson/document.h>

#include "ember/models3d/Bundle3D.h"

namespace ember {

// The e3t document, parsed in place in the reader's text.
struct Bundle3D::JsonDocument {
    rapidjson::Document document;
};

} // namespace ember
