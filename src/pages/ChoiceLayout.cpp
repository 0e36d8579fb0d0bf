/*
 * Computes choice-button rectangles and frame sizes from fixed pixel widths; the button count
 * alone decides width and rows, except for PULSEFREQ.
 */
#include "pages/ChoiceLayout.h"

namespace {

constexpr int ButtonHeight = 17;

} // namespace

ChoiceLayout::Box ChoiceLayout::ChoiceButtonBox(const std::string& id, int i, int count) {
    // Up to 6 buttons are 102 wide, 7 to 15 are 94 wide, and more than 15 are 76 wide.
    int width = count < 7 ? 102 : 94;
    if (count > 15)
        width = 76;
    int half = (count + 1) / 2;
    // Up to 8 buttons sit in one row. More are split into two rows, with the first half, rounded
    // up, on top: 9 gives 5 above and 4 below.
    if (count <= 8 || (id != "PULSEFREQ" && i < half))
        return {i * width + 6, 20, width, ButtonHeight};
    if (id == "PULSEFREQ") {
        int row = i < 6 ? 0 : (i < 12 ? 1 : 2);
        // The three rows start at 20, 41 and 64 pixels.
        const int tops[] = {20, static_cast<int>(1.5 * ButtonHeight + 16),
                            static_cast<int>(2.85 * ButtonHeight + 16)};
        return {(i - row * 6) * 84 + 6, tops[row], 84, ButtonHeight};
    }
    return {(i - half) * width + 6, static_cast<int>(1.5 * ButtonHeight + 16), width, ButtonHeight};
}

ChoiceLayout::Box ChoiceLayout::ChoiceFrameSize(int count) {
    if (count <= 4)
        return {0, 0, 375, 50};
    if (count <= 8)
        return {0, 0, 750, 50};
    return {0, 0, 750, 65};
}
