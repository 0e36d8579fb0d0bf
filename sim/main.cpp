// tessaline-devsim: a simulated field device on a pseudo-terminal.
#include <cstdio>

int main() {
    std::fprintf(stderr, "tessaline-devsim: not built yet\n");
    return 1;
}
