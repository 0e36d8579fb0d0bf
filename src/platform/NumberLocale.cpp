#include "platform/NumberLocale.h"

#include <clocale>
#include <locale>

namespace platform {

void useFullStopInNumbers() {
    std::setlocale(LC_NUMERIC, "C");
    // Streams built later take the global C++ locale; keep its numbers classic as well.
    std::locale::global(std::locale(std::locale(), std::locale::classic(), std::locale::numeric));
}

} // namespace platform
