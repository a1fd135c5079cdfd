#pragma once

namespace ember {
namespace ui {
class Button;
}
} // namespace ember

// The red square with a white X that every popup of the game closes by, 120 points wide.
ember::ui::Button* makeCloseButton();
