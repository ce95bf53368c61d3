// A plug-in that loads but exports none of the factories the printer object looks for.
extern "C" __attribute__((visibility("default"))) int NoFactoryHere() { return 0; }
