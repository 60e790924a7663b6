// The terminal-less backend: a virtual clock over the time of day at start.
#include "console/null_terminal.h"

#include <ctime>

#include "console/console.h"

namespace console {

NullTerminal::NullTerminal() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    start_hundredths_ = ((local.tm_hour * 60L + local.tm_min) * 60L + local.tm_sec) * 100L;
}

long NullTerminal::Hundredths() {
    return (start_hundredths_ + elapsed_ms_ / 10) % kHundredthsPerDay;
}

}  // namespace console
