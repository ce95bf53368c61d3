// The program whose precompiled headers every suite of the tree reuses (cmake/Targets.cmake): built
// with a suite's options so that GCC accepts its headers in every suite. It does nothing.
int main() { return 0; }
