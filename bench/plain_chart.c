/* The comparison program: the same chart through the C library's stdio. */
#include <stdio.h>

int main(void) {
    for (int n = 0; n < 255; ++n) {
        printf("%d ", n);
        printf("= %c", n);
        printf("\n");
    }
    return 0;
}
