#pragma once

namespace platform {

// Number texts of the tool always use a full stop: the C library's numeric conventions go back to
// "C" whatever the user's locale (a GUI toolkit takes the locale from the environment at start-up).
void useFullStopInNumbers();

} // namespace platform
