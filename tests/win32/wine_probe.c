/* Says whether this build's Windows programs run here at all: scripts/test
   runs it before the 32-bit tests, which need a machine that executes
   32-bit code and wine32. */
#include <stdio.h>

int main(void)
{
    printf("%d-bit Windows programs run\n", (int)(8 * sizeof(void*)));
    return 0;
}
