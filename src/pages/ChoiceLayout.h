#pragma once

#include <string>

// Where a page places the choice buttons of a parameter and how large their frame is.
class ChoiceLayout {
public:
    struct Box {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
    };
    // Place of choice button i of count in its frame (height 17 as the buttons have). The pulse
    // frequencies take three rows of six.
    static Box ChoiceButtonBox(const std::string& id, int i, int count);
    // Size of a frame holding count choice buttons (left and top unused).
    static Box ChoiceFrameSize(int count);
};
