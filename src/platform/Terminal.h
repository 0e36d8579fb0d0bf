#pragma once

// Whether the program's standard error goes to a terminal (where a progress line may overwrite
// itself) rather than to a file or a pipe.
namespace platform {

bool standardErrorIsTerminal();

} // namespace platform
