// A disk32.dll that lacks the ReadDisk32 export, for the test of that failure.
extern "C" int SomethingElse() { return 0; }
