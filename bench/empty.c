/* The floor for any statically linked program here: the C library's own
   start-up and exit, and nothing else. */
int main(void) { return 0; }
