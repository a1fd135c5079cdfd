#pragma once

namespace ember {
namespace ui {

// Registers every widget class with the object factory under its class name, so that layout
// files can create widgets by name. Call once when the program starts; calling again is harmless.
void registerWidgetClasses();

} // namespace ui
} // namespace ember
