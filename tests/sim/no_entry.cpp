// A shared library that loads but has no entry point.
extern "C" int not_the_entry_point(void) { return 0; }
