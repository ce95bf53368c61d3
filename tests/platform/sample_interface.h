// The two kinds of plug-in interface the loader owns, as the sample plug-in implements them: one
// deleted through its virtual destructor, one without a destructor slot and freed by the library.
#pragma once

class SampleObject {
 public:
  virtual ~SampleObject() = default;
  virtual int Value() = 0;
};

class SampleNoDestructor {
 public:
  virtual int Value() = 0;

 protected:
  ~SampleNoDestructor() = default;
};

extern "C" {
// Objects of the plug-in still alive.
using SampleLiveObjects_Fn = int (*)();
}
