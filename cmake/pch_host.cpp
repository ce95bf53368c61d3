// The program (and library) whose precompiled standard headers the tree's libraries and programs
// reuse (cmake/Targets.cmake). It does nothing.
int main() { return 0; }
