// A minimal plug-in with one extern "C" factory, loaded by the dynamic-library tests.
extern "C" int CreateObject_SAMPLE(int* out) {
  if (out != nullptr) *out = 42;
  return 1;
}
