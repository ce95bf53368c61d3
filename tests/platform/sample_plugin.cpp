// A minimal plug-in, loaded by the dynamic-library tests: a plain factory, factories of the two
// interface kinds (one that fails after making its object), a destroy function and a live count.
#include <set>

#include "sample_interface.h"

namespace {

// Every live object, so that one a test leaves alone on purpose is still reachable (no leak report);
// never destroyed, since the leak check runs after the static destructors.
std::set<const void*>& g_live = *new std::set<const void*>;

class Object final : public SampleObject {
 public:
  Object() { g_live.insert(this); }
  ~Object() override { g_live.erase(this); }
  int Value() override { return 7; }
};

class NoDestructor final : public SampleNoDestructor {
 public:
  NoDestructor() { g_live.insert(this); }
  ~NoDestructor() { g_live.erase(this); }
  int Value() override { return 8; }
};

}  // namespace

extern "C" int CreateObject_SAMPLE(int* out) {
  if (out != nullptr) *out = 42;
  return 1;
}

extern "C" int CreateObject_SAMPLEOBJECT(SampleObject** out) {
  *out = new Object;
  return 1;
}

// Makes its object and still reports failure: the loader must free it.
extern "C" int CreateObject_SAMPLEFAILS(SampleObject** out) {
  *out = new Object;
  return 0;
}

extern "C" int CreateObject_SAMPLENODESTRUCTOR(SampleNoDestructor** out) {
  *out = new NoDestructor;
  return 1;
}

extern "C" void DestroyObject_SAMPLENODESTRUCTOR(SampleNoDestructor* p) {
  delete static_cast<NoDestructor*>(p);
}

extern "C" int SampleLiveObjects() { return static_cast<int>(g_live.size()); }
